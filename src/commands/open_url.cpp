#include "commands/open_url.hpp"

#include "commands/web_url_authority.hpp"
#include "net/curl_handles.hpp"
#include "platform/process_launcher.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

namespace nomari::commands {

namespace {

bool is_control(char c)
{
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// The scheme the text starts with, lower-cased (RFC 3986: a letter, then
// letters, digits, "+", "-" or "."; then a colon), or nothing. This is how
// an opener picks the program for a URL, so it is read from the text itself.
std::optional<std::string> leading_scheme(std::string_view text)
{
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text.front())))
        return std::nullopt;
    std::string scheme;
    for (char c : text.substr(0, colon)) {
        auto byte = static_cast<unsigned char>(c);
        if (!std::isalnum(byte) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
        scheme += static_cast<char>(std::tolower(byte));
    }
    return scheme;
}

bool same_host(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
}

// An http or https URL written with "//" after the scheme, whose host the
// browser that opens it and libcurl read alike, and that libcurl reads with
// the same scheme and that host.
Result<void> check_web_url(std::string const& url, std::string const& scheme)
{
    if (url.compare(scheme.size(), 3, "://") != 0)
        return Error { url_malformed_text };
    auto const written_host = unambiguous_web_host(std::string_view(url).substr(scheme.size() + 3));
    if (!written_host)
        return Error { url_malformed_text };
    net::CurlUrl parsed(curl_url());
    // Spaces are left for the browser to encode, as it does with typed text.
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_ALLOW_SPACE) != CURLUE_OK)
        return Error { url_malformed_text };
    auto parsed_scheme = net::url_part(parsed.get(), CURLUPART_SCHEME);
    auto host = net::url_part(parsed.get(), CURLUPART_HOST);
    if (parsed_scheme != scheme || !host || !same_host(*host, *written_host))
        return Error { url_malformed_text };
    return {};
}

}

Result<void> check_openable_url(std::string const& url)
{
    if (url.empty() || url.front() == '-' || std::any_of(url.begin(), url.end(), is_control))
        return Error { url_malformed_text };
    auto scheme = leading_scheme(url);
    if (scheme == "http" || scheme == "https")
        return check_web_url(url, *scheme);
    // A mail address has no host; libcurl parses only URLs with one. All it
    // needs is something after the colon.
    if (scheme == "mailto")
        return url.size() > scheme->size() + 1 ? Result<void> {} : Result<void> { Error { url_malformed_text } };
    return Error { url_scheme_refused_text };
}

Result<void> open_url(std::string const& url)
{
    TRY(check_openable_url(url));
    return platform::start_detached_process(platform::url_opener_program(), { url },
        platform::ProgramLookup::SearchPath);
}

}
