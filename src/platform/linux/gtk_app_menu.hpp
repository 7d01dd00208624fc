#pragma once

#include <functional>
#include <gtk/gtk.h>
#include <string>

namespace nomari::platform::gtk {

// The standard application menu: the product menu (About, Settings, Hide,
// Quit), File (New Chat, Close Window), Edit (Undo … Select All, Find), View
// (text size, Full Screen), Go (conversations, the message field), Window
// (Minimize) and Help (Keyboard Shortcuts, About), with their usual
// shortcuts.
void install_app_menu(GtkApplication* application, std::string const& product_name, std::string const& version);

// Says which of the page's shortcuts the user chose from the menu.
using ShortcutChosenHandler = std::function<void(std::string const& id)>;

// The window-scoped actions the menu's window items call.
void install_window_actions(GtkApplicationWindow* window, GtkWidget* web_view, ShortcutChosenHandler on_shortcut);

}
