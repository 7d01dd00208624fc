// Runs one loopback page in a WebKitGTK window and prints what the page
// reports. Tests and benchmarks use it to measure or look at the page in
// the engine the program ships with:
//
//   nomari_page_runner [--timeout SECONDS] [--size WIDTHxHEIGHT]
//                      [--snapshot FILE.png] URL
//
// Prints the page's report on stdout and exits 0; on any failure prints why
// on stderr and exits 1 (2 for a wrong command line).

#include "page_runner.hpp"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string_view>

namespace {

constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

constexpr char const* usage
    = "usage: nomari_page_runner [--timeout SECONDS] [--size WIDTHxHEIGHT] [--snapshot FILE.png] URL\n"
      "URL must be plain http on loopback (127.0.0.1, localhost or [::1]).\n";

bool parse_number(std::string_view text, int& number)
{
    auto const* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, number);
    return error == std::errc {} && stop == end && number > 0;
}

bool parse_size(std::string_view text, int& width, int& height)
{
    auto const cross = text.find('x');
    return cross != std::string_view::npos && parse_number(text.substr(0, cross), width)
        && parse_number(text.substr(cross + 1), height);
}

// The runner is for pages served by the test or benchmark itself.
bool is_loopback_url(std::string_view url)
{
    for (std::string_view host : { "http://127.0.0.1", "http://localhost", "http://[::1]" }) {
        if (url.starts_with(host) && (url.size() == host.size() || url[host.size()] == ':' || url[host.size()] == '/'))
            return true;
    }
    return false;
}

}

int main(int argc, char** argv)
{
    nomari::test::PageRunRequest request;
    for (int index = 1; index < argc; ++index) {
        std::string_view const argument = argv[index];
        bool const has_value = index + 1 < argc;
        if (argument == "--timeout" && has_value) {
            int seconds = 0;
            if (!parse_number(argv[++index], seconds)) {
                std::cerr << usage;
                return exit_usage;
            }
            request.timeout = std::chrono::seconds(seconds);
        } else if (argument == "--size" && has_value) {
            if (!parse_size(argv[++index], request.width, request.height)) {
                std::cerr << usage;
                return exit_usage;
            }
        } else if (argument == "--snapshot" && has_value) {
            request.snapshot_path = argv[++index];
        } else if (!argument.starts_with("--") && request.url.empty()) {
            request.url = argument;
        } else {
            std::cerr << usage;
            return exit_usage;
        }
    }
    if (!is_loopback_url(request.url)) {
        std::cerr << usage;
        return exit_usage;
    }

    auto report = nomari::test::run_page(request);
    if (!report) {
        std::cerr << "nomari_page_runner: " << report.error().text << '\n';
        return exit_failure;
    }
    std::cout << report.value() << '\n' << std::flush;
    return std::cout ? 0 : exit_failure;
}
