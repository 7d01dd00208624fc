#include "app/lifecycle_handlers.hpp"

namespace nomari::app {

void handle_window_event(platform::Window& window, platform::WindowEvent& event)
{
    if (event.kind != platform::WindowEventKind::CloseRequested)
        return;
    event.prevent_close();
    auto hidden = window.hide();
    (void)hidden;
}

void handle_run_event(platform::Shell& shell, platform::RunEventKind event)
{
    if (event != platform::RunEventKind::Reopen)
        return;
    platform::Window* window = shell.window("main");
    if (!window)
        return;
    // Both requests, in this order, even when the window is already visible.
    auto shown = window->show();
    (void)shown;
    auto focused = window->focus();
    (void)focused;
}

}
