#pragma once

// A private D-Bus session bus for one test, with or without a real Secret
// Service (gnome-keyring-daemon) on it, in a home folder of its own. The
// bus offers no activatable services, so nothing starts behind the test's
// back. Both daemons are stopped when the object goes away.

#include "platform/linux/gobject_ptr.hpp"
#include "support/temp_dir.hpp"

#include <gio/gio.h>

#include <string>
#include <vector>

namespace nomari::test {

enum class Keyring {
    // No Secret Service on the bus at all.
    Absent,
    // gnome-keyring-daemon with a login keyring unlocked by an empty
    // password; it is the default collection.
    Unlocked,
    // The same, then locked again over D-Bus.
    Locked,
};

struct ProgramOutput {
    int exit_status { -1 };
    std::string standard_output;
};

class PrivateSecretService {
public:
    explicit PrivateSecretService(Keyring keyring);
    ~PrivateSecretService();

    PrivateSecretService(PrivateSecretService const&) = delete;
    PrivateSecretService& operator=(PrivateSecretService const&) = delete;

    // Runs a program against this bus and home, and waits for it.
    ProgramOutput run(std::vector<std::string> const& arguments) const;

    // Calls a Secret Service method with gdbus; the reply in GVariant text.
    std::string call(std::string const& object_path, std::string const& method,
        std::vector<std::string> const& arguments) const;

private:
    using Process = platform::gtk::GObjectPtr<GSubprocess>;

    Process launch(std::vector<std::string> const& arguments, GSubprocessFlags flags) const;
    void start_bus();
    void start_keyring();
    void stop(Process& process);

    TempDir m_home;
    std::string m_bus_address;
    Process m_bus;
    Process m_keyring;
};

}
