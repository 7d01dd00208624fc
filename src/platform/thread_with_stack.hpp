#pragma once

#include "util/result.hpp"

#include <cstddef>
#include <functional>
#include <string>

namespace nomari::platform {

// Runs `work` on a new thread with the given stack size and waits for it.
// Fails only when the thread cannot be created.
Result<void> run_on_thread_with_stack(std::size_t stack_size, std::string const& name, std::function<void()> work);

}
