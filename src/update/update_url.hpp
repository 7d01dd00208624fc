#pragma once

#include "util/result.hpp"

#include <string>
#include <string_view>

namespace nomari::update {

enum class PlainLoopback {
    Refused,
    // Non-release builds talk to a local update server over plain http.
    Accepted,
};

// An absolute URL with a scheme and a host.
bool is_absolute_url(std::string_view url);

// https, or plain http to 127.x.x.x, localhost or [::1] when accepted.
Result<void> require_secure_url(std::string_view url, PlainLoopback plain_loopback);

}
