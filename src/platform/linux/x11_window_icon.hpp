#pragma once

#include <cstdint>
#include <gtk/gtk.h>
#include <span>

namespace nomari::platform::gtk {

// GTK 4 only takes icons by theme name. On X11 the window's own icon can
// still be given as pixels through _NET_WM_ICON, which is what this does
// once the window has a surface; elsewhere the desktop entry's icon applies.
void set_window_icon_when_realized(GtkWindow* window, std::span<std::uint8_t const> rgba, int size);

}
