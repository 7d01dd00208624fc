#pragma once

// A private D-Bus session bus for one test, which starts nothing on demand,
// with a connection of the test's own to it; and the programs a test runs
// on it (python3-dbusmock's stand-ins), stopped when they go away.

#include "platform/linux/glib_handles.hpp"
#include "platform/linux/gobject_ptr.hpp"
#include "support/temp_dir.hpp"
#include "util/c_handle.hpp"

#include <functional>
#include <gio/gio.h>
#include <memory>
#include <string>
#include <vector>

namespace nomari::test {

using platform::gtk::VariantPtr;

// python3-dbusmock's control interface, on every object a stand-in serves.
inline constexpr char const* dbusmock_interface = "org.freedesktop.DBus.Mock";

// The message of a GError that a GLib call handed over (frees it), or a
// general text when there is none.
std::string take_error_text(GError* error);

// Runs the default main context until `done` holds; throws after a generous
// deadline instead of hanging the test.
void run_until(std::function<bool()> const& done, char const* what);

// A program started with `bus_address` as its session bus (none if empty),
// stopped with SIGTERM and waited for when the object goes away.
class Process {
public:
    Process(std::vector<std::string> const& arguments, std::string const& bus_address, GSubprocessFlags flags);
    Process(Process const&) = delete;
    Process& operator=(Process const&) = delete;
    ~Process();
    GSubprocess* get() const { return m_process.get(); }

private:
    platform::gtk::GObjectPtr<GSubprocess> m_process;
};

class PrivateBus {
public:
    PrivateBus();

    std::string const& address() const { return m_address; }
    GDBusConnection* connection() const { return m_connection.get(); }

    // Calls a method and waits for its reply; throws on an error reply.
    VariantPtr call(char const* destination, char const* path, char const* interface, char const* method,
        GVariant* parameters) const;

    // Returns once `name` has an owner on the bus.
    void wait_for_owner(char const* name) const;

private:
    TempDir m_folder;
    std::unique_ptr<Process> m_daemon;
    std::string m_address;
    platform::gtk::GObjectPtr<GDBusConnection> m_connection;
};

}
