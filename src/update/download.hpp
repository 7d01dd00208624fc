#pragma once

#include "update/update_url.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nomari::update {

struct HttpGetRequest {
    std::string url;
    std::string accept;
    std::string user_agent;
    PlainLoopback plain_loopback { PlainLoopback::Refused };
};

// Told about a successful (2xx) response's body as it arrives.
struct BodyObserver {
    // Once, with the first piece; the Content-Length header as an unsigned
    // number, or nothing when it is missing or not one.
    std::function<void(std::optional<std::uint64_t> content_length)> on_started;
    std::function<void(std::size_t piece_length)> on_piece;
};

struct HttpGetResponse {
    long status { 0 };
    std::vector<std::uint8_t> body;
};

// One GET with a fresh curl handle: redirects followed, only https (or
// plain http where accepted) allowed, no time limit. A response outside
// 200–299 is returned as a status with no body, and the observer hears
// nothing of it.
Result<HttpGetResponse> http_get(HttpGetRequest const& request, BodyObserver const& observer = {});

}
