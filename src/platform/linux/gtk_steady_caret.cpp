#include "platform/linux/gtk_steady_caret.hpp"

namespace nomari::platform::gtk {

namespace {

void replace_steady_caret(GtkSettings* settings)
{
    gboolean blinks = TRUE;
    g_object_get(settings, "gtk-cursor-blink", &blinks, nullptr);
    if (blinks != FALSE)
        return;
    g_object_set(settings, "gtk-cursor-blink", TRUE, "gtk-cursor-blink-time", G_MAXINT, nullptr);
}

void on_blink_changed(GtkSettings* settings, GParamSpec*, gpointer)
{
    replace_steady_caret(settings);
}

}

void stop_steady_caret_redraws(GtkSettings* settings)
{
    if (settings == nullptr)
        return;
    replace_steady_caret(settings);
    // The settings object lives as long as its display, and the handler
    // holds no data of its own, so it never needs disconnecting.
    g_signal_connect(settings, "notify::gtk-cursor-blink", G_CALLBACK(on_blink_changed), nullptr);
}

}
