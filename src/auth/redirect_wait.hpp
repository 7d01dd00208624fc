#pragma once

#include "util/result.hpp"

#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <future>
#include <optional>
#include <string>

namespace nomari::auth {

// Waits up to `limit` for the listener to deliver, on a thread of
// `blocking_pool` so that the runtime's workers are not the ones parked.
// The value is the delivered code (possibly empty), or nothing when the time
// ran out or the listener ended without delivering. Fails only when the
// blocking work itself could not be run to its end.
Result<std::optional<std::string>> wait_for_redirect(std::future<std::string> code_channel, std::chrono::seconds limit,
    boost::asio::thread_pool& blocking_pool);

}
