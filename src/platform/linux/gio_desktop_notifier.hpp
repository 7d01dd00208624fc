#pragma once

#include "platform/desktop_notifier.hpp"

#include <functional>
#include <gio/gio.h>
#include <memory>
#include <string>

namespace nomari::platform::gtk {

// Creates the notifier of a registered application: GNotification, which
// reaches the desktop through whichever backend GLib picks (the portal,
// org.gtk.Notifications or org.freedesktop.Notifications). It adds one
// application action, through which the desktop hands an activation back;
// `on_activated` gets the notice's activation target on the loop's thread.
// The notifier removes its action when it goes, and must go before the
// application does.
std::unique_ptr<DesktopNotifier> create_gio_desktop_notifier(GApplication* application,
    std::function<void(std::string const& target)> on_activated);

}
