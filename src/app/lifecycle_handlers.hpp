#pragma once

#include "platform/color_scheme.hpp"
#include "platform/shell.hpp"
#include "platform/system_events.hpp"

#include <memory>

namespace nomari::app {

// Closing a window only hides it: the page keeps running, unreloaded.
void handle_window_event(platform::Window& window, platform::WindowEvent& event);

// Activating the running application again shows and focuses "main".
void handle_run_event(platform::Shell& shell, platform::RunEventKind event);

// Shows the window and asks for focus: both requests, in this order, even
// when the window is already visible, and neither failure stops the other.
void bring_forward(platform::Window& window);

// Passes the machine waking and the network changing to the page of "main",
// which keeps its worker connection by them (docs/bridge.md, native events).
// Watches until the returned watcher is destroyed; call on the loop's thread
// once the window exists.
std::unique_ptr<platform::SystemEventWatcher> relay_system_events(platform::Shell& shell);

// Has the window of "main" draw itself in the system's colour scheme and
// tells its page each time the scheme changes (docs/bridge.md, native
// events). Watches until the returned watcher is destroyed; call on the
// loop's thread once the window exists.
std::unique_ptr<platform::ColorSchemeWatcher> follow_color_scheme(platform::Shell& shell);

}
