#pragma once

#include "platform/shell.hpp"

namespace nomari::app {

// The application's answer to everything the shell reports, on the loop's
// thread:
// - closing the window only hides it: the page keeps running, unreloaded;
// - starting the program again while it runs shows and focuses the window;
// - activating a desktop notice opens its conversation (reply_notices.hpp);
// - the window draws itself in the desktop's colour scheme, and its page
//   hears of each scheme, of the machine waking and of the network
//   changing, by which it keeps its worker connection (docs/bridge.md,
//   native events).
void handle_shell_event(platform::Shell& shell, platform::ShellEvent& event);

// Shows the window and asks for focus: both requests, in this order, even
// when the window is already visible.
void bring_forward(platform::Window& window);

}
