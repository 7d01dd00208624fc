/*
 * Starts child processes with posix_spawn, with no shell in between. Both public calls go through
 * spawn_process, which builds the null-terminated argv and either searches PATH or takes the path
 * as given. start_detached_process returns as soon as the child is running and leaves a detached
 * thread to reap it. spawn_and_wait blocks until the child ends and turns its wait status into one
 * exit code.
 */
#include "platform/process_launcher.hpp"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace nomari::platform {

namespace {

// The outcome of one spawn attempt; pid is meaningful only when error is 0.
struct Spawned {
    pid_t pid { 0 };
    // The error number of a failed start; 0 when the child runs.
    int error { 0 };
};

// Starts `program` with `arguments` after it, standard streams inherited.
Spawned spawn_process(std::string const& program, std::vector<std::string> const& arguments, ProgramLookup lookup)
{
    // The pointers borrow the strings' buffers, so they stay valid only while program and
    // arguments live, which covers the spawn call; the two extra slots are the program name and
    // the closing null.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (auto const& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn and posix_spawnp return an error number rather than setting errno, so that
    // number is stored as is.
    int const status = lookup == ProgramLookup::SearchPath
        ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
        : posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    return { pid, status };
}

}

Result<void> start_detached_process(std::string const& program, std::vector<std::string> const& arguments,
    ProgramLookup lookup)
{
    auto const spawned = spawn_process(program, arguments, lookup);
    if (spawned.error != 0)
        return Error { std::string(std::strerror(spawned.error)) + " (os error " + std::to_string(spawned.error)
            + ")" };

    // Nobody waits for the child, so reap it when it ends to leave no zombie.
    std::thread([pid = spawned.pid] {
        int child_status = 0;
        // Retries only when a signal interrupts the wait; any other failure ends the thread
        // quietly.
        while (waitpid(pid, &child_status, 0) < 0 && errno == EINTR) { }
    }).detach();
    return {};
}

Result<int> spawn_and_wait(std::vector<std::string> const& arguments)
{
    if (arguments.empty())
        return Error { "no program to start" };
    // The first element is the program, passed again as argv[0] by spawn_process; only the
    // remaining elements are arguments.
    std::vector<std::string> const rest(arguments.begin() + 1, arguments.end());
    auto const spawned = spawn_process(arguments[0], rest, ProgramLookup::SearchPath);
    if (spawned.error != 0)
        return Error { "could not start " + arguments[0] + ": " + std::strerror(spawned.error) };

    int status = 0;
    while (waitpid(spawned.pid, &status, 0) < 0) {
        if (errno != EINTR)
            return Error { "could not wait for " + arguments[0] + ": " + std::strerror(errno) };
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A child killed by signal 9 gives 137; a status that is neither an exit nor a signal gives
    // 128.
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}
