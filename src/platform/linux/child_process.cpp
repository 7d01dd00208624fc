/*
 * Finds this process's children by scanning /proc and reading each entry's stat line, and watches
 * one through a pidfd. `find_child_process` matches on the kernel's shortened command name and the
 * parent pid. `open_child` then takes a pidfd and re-checks the parent, so a pid reused in between
 * is not taken for the child.
 */
#include "platform/linux/child_process.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace nomari::platform::linux_proc {

namespace {

constexpr std::size_t kernel_command_name_length = 15;

// The returned command_name is a view into `storage`, so the caller's buffer must outlive the
// result; each call overwrites it.
std::optional<ProcessStat> read_process_stat(pid_t pid, std::string& storage)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    if (!in)
        return std::nullopt;
    storage.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return parse_process_stat(storage);
}

std::optional<pid_t> pid_of_entry(std::string_view name)
{
    pid_t pid = 0;
    auto const* end = name.data() + name.size();
    auto [stop, error] = std::from_chars(name.data(), end, pid);
    // Skips /proc entries that are not whole positive numbers, such as "self".
    if (error != std::errc {} || stop != end || pid <= 0)
        return std::nullopt;
    return pid;
}

}

std::string_view kernel_command_name(std::string_view executable_name)
{
    return executable_name.substr(0, std::min(executable_name.size(), kernel_command_name_length));
}

std::optional<ProcessStat> parse_process_stat(std::string_view stat_line)
{
    // "<pid> (<name>) <state> <ppid> ..."
    auto const open = stat_line.find('(');
    auto const close = stat_line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    std::string_view rest = stat_line.substr(close + 1);
    // The state: one character between single spaces.
    if (rest.size() < 4 || rest[0] != ' ' || rest[2] != ' ')
        return std::nullopt;
    // For "12 (a) b) S 7 0", rest is " S 7 0"; dropping three characters leaves "7 0", so the
    // parent reads 7.
    rest.remove_prefix(3);
    pid_t parent = 0;
    auto [stop, error] = std::from_chars(rest.data(), rest.data() + rest.size(), parent);
    if (error != std::errc {} || stop == rest.data())
        return std::nullopt;
    return ProcessStat { stat_line.substr(open + 1, close - open - 1), parent };
}

std::optional<pid_t> find_child_process(std::string_view executable_name)
{
    auto const wanted = kernel_command_name(executable_name);
    pid_t const self = getpid();
    std::error_code error;
    std::string storage;
    // If /proc cannot be listed, `error` is set and the loop runs zero times, giving nullopt.
    for (auto const& entry : std::filesystem::directory_iterator("/proc", error)) {
        auto const pid = pid_of_entry(entry.path().filename().native());
        if (!pid)
            continue;
        auto const stat = read_process_stat(*pid, storage);
        // The first match wins; other children with the same name are ignored.
        if (stat && stat->parent == self && stat->command_name == wanted)
            return pid;
    }
    return std::nullopt;
}

ProcessHandle ProcessHandle::open_child(pid_t pid)
{
    // Called directly: Debian 12's <sys/pidfd.h> declares pidfd_open without
    // C linkage, so a C++ program cannot link against it.
    int const fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return {};
    // Wrapping the descriptor first makes every later empty return close it.
    ProcessHandle handle(fd);
    // The number may have been taken by another process between the look-up
    // and the open; only our own child is the process that was found.
    std::string storage;
    auto const stat = read_process_stat(pid, storage);
    // A child already reaped has no stat file, so this also yields an empty handle.
    if (!stat || stat->parent != getpid())
        return {};
    return handle;
}

bool ProcessHandle::ended() const
{
    if (!m_fd.valid())
        return true;
    pollfd watched { m_fd.get(), POLLIN, 0 };
    // A zero timeout never blocks; a poll error returns -1 and reads as still running.
    return ::poll(&watched, 1, 0) == 1;
}

}
