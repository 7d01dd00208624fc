#pragma once

#include <chrono>
#include <future>
#include <optional>
#include <string>

namespace nomari::auth {

// Waits up to `limit` for the listener to deliver, on the calling thread:
// the sign-in runs on the blocking pool, so no runtime worker is parked.
// The value is the delivered code (possibly empty), or nothing when the time
// ran out or the listener ended without delivering.
std::optional<std::string> wait_for_redirect(std::future<std::string> code_channel, std::chrono::seconds limit);

}
