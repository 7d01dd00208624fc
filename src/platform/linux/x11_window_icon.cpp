/*
 * Turns an RGBA square into the _NET_WM_ICON layout once, up front. A realize handler then writes
 * it onto the window's X11 window. The converted pixels live as long as the signal connection, and
 * its destroy notify frees them.
 */
#include "platform/linux/x11_window_icon.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>
#include <vector>

namespace nomari::platform::gtk {

namespace {

struct IconPixels {
    std::vector<unsigned long> cardinals;
};

void on_realize(GtkWidget* widget, gpointer user_data)
{
    auto const* icon = static_cast<IconPixels const*>(user_data);
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
    GdkDisplay* display = gtk_widget_get_display(widget);
    // Under Wayland, or before there is a surface, nothing is set.
    if (!surface || !GDK_IS_X11_SURFACE(surface) || !GDK_IS_X11_DISPLAY(display))
        return;
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    Window xwindow = gdk_x11_surface_get_xid(surface);
    Atom property = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_ICON");
    // With format 32, Xlib reads each element as a long, so the count is the number of longs,
    // width and height included.
    XChangeProperty(xdisplay, xwindow, property, XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<unsigned char const*>(icon->cardinals.data()), static_cast<int>(icon->cardinals.size()));
}

}

void set_window_icon_when_realized(GtkWindow* window, std::span<std::uint8_t const> rgba, int size)
{
    // A size that does not match the buffer sets no icon, for example 16 with anything but 1024
    // bytes.
    if (size <= 0 || rgba.size() != static_cast<std::size_t>(size) * size * 4)
        return;
    // _NET_WM_ICON: width, height, then one ARGB pixel per "long".
    auto* icon = new IconPixels;
    icon->cardinals.reserve(2 + static_cast<std::size_t>(size) * size);
    icon->cardinals.push_back(static_cast<unsigned long>(size));
    icon->cardinals.push_back(static_cast<unsigned long>(size));
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        // The RGBA bytes are repacked as ARGB: red 0x11, green 0x22, blue 0x33 and alpha 0xff give
        // 0xff112233.
        unsigned long const pixel = (static_cast<unsigned long>(rgba[i + 3]) << 24)
            | (static_cast<unsigned long>(rgba[i]) << 16) | (static_cast<unsigned long>(rgba[i + 1]) << 8)
            | rgba[i + 2];
        icon->cardinals.push_back(pixel);
    }
    g_signal_connect_data(
        window, "realize", G_CALLBACK(on_realize), icon,
        [](gpointer data, GClosure*) { delete static_cast<IconPixels*>(data); }, GConnectFlags {});
}

}
