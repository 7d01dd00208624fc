#pragma once

#include <gtk/gtk.h>
#include <string>

namespace nomari::platform::gtk {

// The standard application menu: the product menu (About, Hide, Quit),
// File (Close Window), Edit (Undo … Select All), View (Full Screen),
// Window (Minimize) and Help, with their usual shortcuts.
void install_app_menu(GtkApplication* application, std::string const& product_name, std::string const& version);

// The window-scoped actions the menu's window items call.
void install_window_actions(GtkApplicationWindow* window, GtkWidget* web_view);

}
