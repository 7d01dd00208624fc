#pragma once

#include "platform/shell.hpp"

namespace nomari::app {

// Closing a window only hides it: the page keeps running, unreloaded.
void handle_window_event(platform::Window& window, platform::WindowEvent& event);

// Activating the running application again shows and focuses "main".
void handle_run_event(platform::Shell& shell, platform::RunEventKind event);

}
