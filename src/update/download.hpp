#pragma once

#include "update/update_url.hpp"
#include "util/result.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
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

// What one transfer may take. The server may announce no length, so the
// size is checked as the body arrives as well as against Content-Length.
struct TransferLimits {
    std::uint64_t max_body_bytes { 0 };
    // A transfer (connecting included) that moves fewer bytes a second than
    // this for `stall_time` is abandoned: a server that stops sending would
    // otherwise hold it open for good.
    std::uint64_t stall_bytes_per_second { 0 };
    std::chrono::seconds stall_time { 0 };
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
// plain http where accepted) allowed, within `limits`. A response outside
// 200–299 is returned as a status with no body, and the observer hears
// nothing of it. A body over the size limit, a stalled transfer and a
// connection closed before the announced end each fail with their own text.
Result<HttpGetResponse> http_get(HttpGetRequest const& request, TransferLimits const& limits,
    BodyObserver const& observer = {});

// The same, with the body written to `file` (created; it must not exist) as
// it arrives instead of held in memory. The result is the status; for a
// response outside 200–299 the file stays empty. On failure the file may
// hold part of the body: the caller removes it.
Result<long> http_get_to_file(HttpGetRequest const& request, TransferLimits const& limits,
    std::filesystem::path const& file, BodyObserver const& observer = {});

}
