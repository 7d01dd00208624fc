/*
 * Runs a program found through PATH with posix_spawnp, waits for it, and reports its exit status,
 * counting a signal as 128 plus its number.
 */
#include "platform/privileged_shell_process.hpp"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace nomari::platform {

Result<int> spawn_and_wait(std::vector<std::string> const& arguments)
{
    if (arguments.empty())
        return Error { "no program to start" };
    std::vector<char*> argv;
    for (auto const& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t child = 0;
    // posix_spawnp searches PATH only when argv[0] has no slash; its failure comes back as a
    // returned error number.
    int spawn_error = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (spawn_error != 0)
        return Error { "could not start " + arguments[0] + ": " + std::strerror(spawn_error) };
    int status = 0;
    // Retries the wait only when a signal interrupts it.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return Error { "could not wait for " + arguments[0] + ": " + std::strerror(errno) };
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A child ended by signal 15 gives 143.
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}
