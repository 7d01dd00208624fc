#include "platform/process.hpp"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace nomari::platform {

Result<void> start_detached_process(std::string const& program, std::vector<std::string> const& arguments,
    ProgramLookup lookup)
{
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (auto const& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    int const status = lookup == ProgramLookup::SearchPath
        ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
        : posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (status != 0)
        return Error { std::string(std::strerror(status)) + " (os error " + std::to_string(status) + ")" };

    // Nobody waits for the child, so reap it when it ends to leave no zombie.
    std::thread([pid] {
        int child_status = 0;
        while (waitpid(pid, &child_status, 0) < 0 && errno == EINTR) { }
    }).detach();
    return {};
}

}
