// The update addresses: the manifest URL the build names and every archive
// URL a manifest names. Plain http is accepted for loopback hosts only, and
// "loopback" is checked here against the system's own reading of an IPv4
// address, not against the code's.

#include "fuzz_check.hpp"
#include "net/curl_handles.hpp"
#include "update/update_url.hpp"

#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using nomari::update::PlainLoopback;

namespace {

struct Parts {
    std::string scheme;
    std::string host;
};

// The scheme and host as libcurl, which makes the requests, reads them.
std::optional<Parts> curl_parts(std::string const& url)
{
    nomari::net::CurlUrl parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    auto scheme = nomari::net::url_part(parsed.get(), CURLUPART_SCHEME);
    auto host = nomari::net::url_part(parsed.get(), CURLUPART_HOST);
    if (!scheme || !host)
        return std::nullopt;
    return Parts { *scheme, *host };
}

// A name that can only lead to this machine: "localhost", "[::1]" or an
// address in 127.0.0.0/8 that inet_pton reads as such.
bool is_loopback(std::string const& host)
{
    if (host == "localhost" || host == "[::1]")
        return true;
    in_addr address {};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const url(reinterpret_cast<char const*>(data), size);

    bool const absolute = nomari::update::is_absolute_url(url);
    auto const refused_plain = nomari::update::require_secure_url(url, PlainLoopback::Refused);
    auto const accepted_plain = nomari::update::require_secure_url(url, PlainLoopback::Accepted);

    if (accepted_plain.ok())
        FUZZ_CHECK(absolute);
    if (refused_plain.ok())
        FUZZ_CHECK(accepted_plain.ok());
    if (!accepted_plain.ok())
        return 0;

    // The check and the request must agree on what the URL names.
    auto parts = curl_parts(url.c_str());
    FUZZ_CHECK(parts.has_value());
    FUZZ_CHECK(!parts->host.empty());
    if (refused_plain.ok()) {
        FUZZ_CHECK(parts->scheme == "https");
    } else {
        FUZZ_CHECK(parts->scheme == "http");
        FUZZ_CHECK_DETAIL(is_loopback(parts->host), parts->host);
    }
    return 0;
}
