#pragma once

// Ending the window in a way that keeps what its page stored.
//
// WebKit keeps the page's web storage in its network process, a child of
// this process, which writes it in transactions committed half a second
// after their first change. A process that simply exits leaves that to the
// network process, which may still be writing when the next start reads the
// database. Closing the web view and letting go of its network session
// instead makes WebKit end the network process, which commits every open
// transaction first; its end is the sign that the storage is on disk.

#include <chrono>
#include <gtk/gtk.h>

namespace nomari::platform::gtk {

enum class StorageShutdown {
    // The network process wrote the storage and ended.
    Written,
    // There was no network process to wait for.
    NothingRunning,
    // The bound passed first; the storage may be incomplete.
    TimedOut,
};

// Destroys `window` (and with it the web view, its page and the last hold
// on its network session), then runs the default main context until WebKit's
// network process has ended, for at most `bound`.
StorageShutdown close_window_keeping_storage(GtkWindow* window, std::chrono::milliseconds bound);

}
