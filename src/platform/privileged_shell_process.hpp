#pragma once

#include "util/result.hpp"

#include <string>
#include <vector>

namespace nomari::platform {

// Starts a program (looked up on PATH when the name has no slash) with these
// arguments, the first being the program, and waits for it. The result is
// its exit status; a program killed by a signal counts as status 128 + signal.
Result<int> spawn_and_wait(std::vector<std::string> const& arguments);

}
