#include "platform/linux/web_storage_shutdown.hpp"

#include "platform/linux/child_process.hpp"
#include "platform/linux/glib_handles.hpp"

#include <glib-unix.h>

namespace nomari::platform::gtk {

namespace {

constexpr char const* network_process_executable = "WebKitNetworkProcess";

// Runs the default main context until the watched process ends or the
// bound passes, whichever comes first.
bool wait_for_end(linux_proc::ProcessHandle const& process, std::chrono::milliseconds bound)
{
    struct Wait {
        bool ended { false };
        bool timed_out { false };
    } wait;
    SourceId end_watch;
    end_watch.reset(g_unix_fd_add(
        process.fd(), G_IO_IN,
        [](int, GIOCondition, gpointer data) -> gboolean {
            static_cast<Wait*>(data)->ended = true;
            return G_SOURCE_CONTINUE;
        },
        &wait));
    SourceId deadline;
    deadline.reset(g_timeout_add(
        static_cast<guint>(bound.count()),
        [](gpointer data) -> gboolean {
            static_cast<Wait*>(data)->timed_out = true;
            return G_SOURCE_CONTINUE;
        },
        &wait));
    while (!wait.ended && !wait.timed_out)
        g_main_context_iteration(nullptr, TRUE);
    return wait.ended;
}

}

StorageShutdown close_window_keeping_storage(GtkWindow* window, std::chrono::milliseconds bound)
{
    // Looked up while the view still holds it, so that its end is seen
    // however soon it comes.
    auto const pid = linux_proc::find_child_process(network_process_executable);
    auto process = pid ? linux_proc::ProcessHandle::open_child(*pid) : linux_proc::ProcessHandle {};
    if (window)
        gtk_window_destroy(window);
    if (process.empty())
        return StorageShutdown::NothingRunning;
    return wait_for_end(process, bound) ? StorageShutdown::Written : StorageShutdown::TimedOut;
}

}
