#include "update/update_url.hpp"

#include "net/curl_handles.hpp"
#include "util/ipv4_literal.hpp"

#include <curl/curl.h>

#include <optional>

namespace nomari::update {

namespace {

struct UrlParts {
    std::string scheme;
    std::string host;
};

std::optional<UrlParts> split_url(std::string_view text)
{
    net::CurlUrl url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    auto scheme = net::url_part(url.get(), CURLUPART_SCHEME);
    auto host = net::url_part(url.get(), CURLUPART_HOST);
    if (!scheme || !host || host->empty())
        return std::nullopt;
    return UrlParts { *scheme, *host };
}

// 127.0.0.0/8 as libcurl leaves a valid IPv4 literal. libcurl rewrites
// every other form of an address ("127.1", "0x7f.0.0.1") into the dotted
// decimal one, and leaves what is not an address ("127.0.0.374",
// "127.0.0.08") as a name that the resolver would look up in DNS.
bool is_ipv4_loopback(std::string_view host)
{
    auto const address = parse_dotted_decimal_ipv4(host);
    return address && (*address)[0] == 127;
}

bool is_loopback_host(std::string const& host)
{
    return host == "localhost" || host == "[::1]" || is_ipv4_loopback(host);
}

}

bool is_absolute_url(std::string_view url)
{
    // curl would guess a scheme for "example.com/x"; an absolute URL names one.
    return url.find("://") != std::string_view::npos && split_url(url).has_value();
}

Result<void> require_secure_url(std::string_view url, PlainLoopback plain_loopback)
{
    if (!is_absolute_url(url))
        return Error { "not an absolute URL: " + std::string(url) };
    auto parts = *split_url(url);
    if (parts.scheme == "https")
        return {};
    if (parts.scheme == "http" && plain_loopback == PlainLoopback::Accepted && is_loopback_host(parts.host))
        return {};
    return Error { "the update address must use https: " + std::string(url) };
}

}
