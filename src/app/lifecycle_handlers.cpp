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
    if (platform::Window* window = shell.window("main"))
        bring_forward(*window);
}

void bring_forward(platform::Window& window)
{
    auto shown = window.show();
    (void)shown;
    auto focused = window.focus();
    (void)focused;
}

std::unique_ptr<platform::SystemEventWatcher> relay_system_events(platform::Shell& shell)
{
    return platform::SystemEventWatcher::start([&shell](platform::SystemEvent const& event) {
        platform::Window* window = shell.window("main");
        if (!window)
            return;
        switch (event.kind) {
        case platform::SystemEventKind::Woke:
            window->send_page_event("wake", nlohmann::json::object());
            break;
        case platform::SystemEventKind::NetworkChanged:
            window->send_page_event("network", { { "available", event.network_available } });
            break;
        }
    });
}

std::unique_ptr<platform::ColorSchemeWatcher> follow_color_scheme(platform::Shell& shell)
{
    return platform::ColorSchemeWatcher::start([&shell](platform::ColorScheme scheme) {
        platform::Window* window = shell.window("main");
        if (!window)
            return;
        window->show_color_scheme(scheme);
        window->send_page_event("color-scheme", { { "scheme", platform::color_scheme_name(scheme) } });
    });
}

}
