#pragma once

#include "platform/desktop_notifier.hpp"

#include <functional>
#include <gio/gio.h>
#include <memory>
#include <string>

namespace nomari::platform::gtk {

// How the program names itself to the notification server.
struct NotifierIdentity {
    // Shown by servers beside the notice.
    std::string app_name;
    // The desktop entry's name without ".desktop", from which servers take
    // the icon and group the program's notices.
    std::string desktop_entry;
};

// Creates the notifier that speaks org.freedesktop.Notifications on the
// session bus `bus` (null when there is none: the notifier then posts
// nothing). A notice's body is shown as written whether or not the server
// reads markup. `on_activated` gets the activation target of a notice the
// user has clicked, on the loop's thread. Calls still under way when the
// notifier goes are cancelled and never touch it.
std::unique_ptr<DesktopNotifier> create_freedesktop_notifier(GDBusConnection* bus, NotifierIdentity identity,
    std::function<void(std::string const& target)> on_activated);

}
