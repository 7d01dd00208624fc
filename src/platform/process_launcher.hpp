#pragma once

#include "util/result.hpp"

#include <string>
#include <vector>

namespace nomari::platform {

enum class ProgramLookup { SearchPath, ExactPath };

// Starts a program with the given arguments (no shell), standard streams
// inherited, and returns once it has started. The child is reaped in the
// background; its outcome is not observed. Fails with the system's text.
Result<void> start_detached_process(std::string const& program, std::vector<std::string> const& arguments,
    ProgramLookup lookup);

// Starts a program (looked up on PATH when the name has no slash) with these
// arguments, the first being the program, and waits for it. The result is
// its exit status; a program killed by a signal counts as status 128 + signal.
Result<int> spawn_and_wait(std::vector<std::string> const& arguments);

// The program that opens a URL in the user's browser.
std::string url_opener_program();

}
