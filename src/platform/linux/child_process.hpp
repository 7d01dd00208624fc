#pragma once

// The program's own child processes as Linux shows them under /proc: found
// by their command name, and watched until they end.

#include "util/file_descriptor.hpp"

#include <chrono>
#include <optional>
#include <string_view>
#include <sys/types.h>

namespace nomari::platform::linux_proc {

// The command name the kernel keeps for a process: its executable's file
// name cut to 15 bytes ("WebKitNetworkProcess" reads "WebKitNetworkPr").
std::string_view kernel_command_name(std::string_view executable_name);

// What /proc/<pid>/stat says of a process's command name and parent. The
// name sits in parentheses and may itself hold spaces and parentheses, so
// the fields after it are read from the last ')'.
struct ProcessStat {
    std::string_view command_name;
    pid_t parent { 0 };
};
std::optional<ProcessStat> parse_process_stat(std::string_view stat_line);

// A running child of this process whose executable is `executable_name`.
std::optional<pid_t> find_child_process(std::string_view executable_name);

// A handle on one process (a pidfd) that turns readable when the process
// ends, whoever reaps it. Owns the descriptor.
class ProcessHandle {
public:
    // Opens a handle on `pid` if it is still this process's child; an empty
    // handle when it has ended already.
    static ProcessHandle open_child(pid_t pid);

    ProcessHandle() = default;

    bool empty() const { return !m_fd.valid(); }
    int fd() const { return m_fd.get(); }
    // Whether the process has ended, without waiting.
    bool ended() const;

private:
    explicit ProcessHandle(int fd)
        : m_fd(fd)
    {
    }
    util::FileDescriptor m_fd;
};

}
