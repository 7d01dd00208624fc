#pragma once

#include "util/result.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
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

// Runs `work` on a new thread with the given stack size and waits for it.
// Fails only when the thread cannot be created.
Result<void> run_on_thread_with_stack(std::size_t stack_size, std::string const& name, std::function<void()> work);

// The path of the running executable.
Result<std::filesystem::path> running_executable();

// The arguments the process was started with, the program name excepted.
std::vector<std::string> process_arguments();

// Makes large, short-lived buffers go back to the system when freed.
void keep_large_buffers_off_the_heap();

// Lets the system take back the pages wholly inside `bytes` from this
// process. Only for read-only data mapped from the executable file, which is
// read back from the file on the next access; anonymous memory would come
// back zeroed.
void release_mapped_read_only_pages(std::span<std::uint8_t const> bytes);

}
