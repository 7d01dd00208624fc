/*
 * Routes each shell event to the main window or its page. std::visit picks the branch at compile
 * time from the event's alternative. The shared path looks up the main window by its label, then
 * either acts on the window (hide, show and focus, draw in a colour scheme) or sends the page a
 * named JSON event. Notification activation leaves before that lookup, and a close request is
 * prevented before it.
 */
#include "app/lifecycle_handlers.hpp"

#include "app/reply_notices.hpp"
#include "platform/main_window_label.hpp"

#include <type_traits>

namespace nomari::app {

namespace {

void tell_page_of_system_event(platform::Window& window, platform::SystemEvent const& event)
{
    // Woke sends an empty object. NetworkChanged sends the flag, e.g. {"available": false}.
    switch (event.kind) {
    case platform::SystemEventKind::Woke:
        window.send_page_event("wake", nlohmann::json::object());
        break;
    case platform::SystemEventKind::NetworkChanged:
        window.send_page_event("network", { { "available", event.network_available } });
        break;
    }
}

void follow_color_scheme(platform::Window& window, platform::ColorScheme scheme)
{
    // The window is redrawn in the scheme first, then the page gets the scheme's name from
    // color_scheme_name.
    window.show_color_scheme(scheme);
    window.send_page_event("color-scheme", { { "scheme", platform::color_scheme_name(scheme) } });
}

}

void handle_shell_event(platform::Shell& shell, platform::ShellEvent& event)
{
    std::visit(
        [&shell](auto& happened) {
            using Event = std::decay_t<decltype(happened)>;
            // open_notified_conversation looks up and shows the window itself, so this branch
            // returns before the shared lookup.
            if constexpr (std::is_same_v<Event, platform::shell_event::NotificationActivated>) {
                open_notified_conversation(shell, happened.target);
                return;
            }
            // The close is prevented even when no main window is found below.
            if constexpr (std::is_same_v<Event, platform::shell_event::CloseRequested>)
                happened.prevent_close();
            platform::Window* window = shell.window(platform::main_window_label);
            // Without a main window, every remaining event is dropped.
            if (!window)
                return;
            if constexpr (std::is_same_v<Event, platform::shell_event::CloseRequested>) {
                window->hide();
            } else if constexpr (std::is_same_v<Event, platform::shell_event::Reopen>) {
                bring_forward(*window);
            } else if constexpr (std::is_same_v<Event, platform::shell_event::ColorSchemeChanged>) {
                follow_color_scheme(*window, happened.scheme);
            } else if constexpr (std::is_same_v<Event, platform::shell_event::SystemChanged>) {
                tell_page_of_system_event(*window, happened.event);
            } else if constexpr (std::is_same_v<Event, platform::shell_event::ShortcutChosen>) {
                // The id goes to the page unchanged. Alternatives not named in this chain do
                // nothing after the lookup.
                window->send_page_event("shortcut", { { "id", happened.id } });
            }
        },
        event);
}

void bring_forward(platform::Window& window)
{
    window.show();
    window.focus();
}

}
