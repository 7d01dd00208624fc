#include "platform/linux/child_process.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <poll.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using nomari::platform::linux_proc::find_child_process;
using nomari::platform::linux_proc::kernel_command_name;
using nomari::platform::linux_proc::parse_process_stat;
using nomari::platform::linux_proc::ProcessHandle;

TEST(ProcessStat, ReadsTheNameAndParentWhateverTheNameHolds)
{
    struct Case {
        std::string_view line;
        std::string_view name;
        pid_t parent;
    };
    Case const cases[] = {
        { "4242 (WebKitNetworkPr) S 4200 4200 17 0 -1", "WebKitNetworkPr", 4200 },
        { "7 (a b) R 1 7 7 0", "a b", 1 },
        // A name may end in ") S 9" itself: only the last ')' closes it.
        { "8 (x) S 9) S 31 8 8 0", "x) S 9", 31 },
        { "9 () Z 5 0", "", 5 },
    };
    for (auto const& each : cases) {
        auto const stat = parse_process_stat(each.line);
        ASSERT_TRUE(stat) << each.line;
        EXPECT_EQ(stat->command_name, each.name) << each.line;
        EXPECT_EQ(stat->parent, each.parent) << each.line;
    }
}

TEST(ProcessStat, RefusesLinesWithoutTheFields)
{
    std::string_view const lines[] = { "", "12", "12 (name", "12 name) S 1", "12 (name)", "12 (name) S",
        "12 (name) S x", "12 (name)S 1", ") (x" };
    for (auto const line : lines)
        EXPECT_FALSE(parse_process_stat(line)) << line;
}

TEST(ProcessStat, KernelKeepsFifteenBytesOfTheName)
{
    EXPECT_EQ(kernel_command_name("WebKitNetworkProcess"), "WebKitNetworkPr");
    EXPECT_EQ(kernel_command_name("cat"), "cat");
}

// A child that waits on a pipe until the test closes it.
struct WaitingChild {
    pid_t pid { -1 };
    int release { -1 };

    static WaitingChild start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return {};
        pid_t const pid = fork();
        if (pid == 0) {
            dup2(fds[0], STDIN_FILENO);
            close(fds[1]);
            execlp("cat", "cat", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[0]);
        return { pid, fds[1] };
    }
    void end()
    {
        if (release >= 0)
            close(release);
        release = -1;
    }
    ~WaitingChild()
    {
        end();
        if (pid > 0)
            waitpid(pid, nullptr, 0);
    }
};

TEST(ChildProcess, IsFoundByNameAndSeenToEnd)
{
    auto child = WaitingChild::start();
    ASSERT_GT(child.pid, 0);
    // The child is ours from fork on, but carries its name only after exec.
    std::optional<pid_t> found;
    for (int attempt = 0; attempt < 1000 && !found; ++attempt) {
        found = find_child_process("cat");
        if (!found)
            poll(nullptr, 0, 5);
    }
    ASSERT_EQ(found, child.pid);
    EXPECT_FALSE(find_child_process("no-such-program"));

    auto const handle = ProcessHandle::open_child(child.pid);
    ASSERT_FALSE(handle.empty());
    EXPECT_FALSE(handle.ended());

    child.end();
    pollfd watched { handle.fd(), POLLIN, 0 };
    ASSERT_EQ(poll(&watched, 1, 10000), 1) << "the handle turns readable when the child ends";
    EXPECT_TRUE(handle.ended());
}

TEST(ChildProcess, AnotherProcessIsNotOpenedAsAChild)
{
    // Our parent is running, but it is not our child.
    EXPECT_TRUE(ProcessHandle::open_child(getppid()).empty());
}

}
