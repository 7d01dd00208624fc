#include "platform/linux/gtk_steady_caret.hpp"

namespace nomari::platform::gtk {

namespace {

// A blink period long enough that the caret stays drawn for days (WebKit
// shows it for half the period) yet a third of G_MAXINT milliseconds: GTK's
// own text widgets multiply the period by up to three in an int.
constexpr int steady_blink_period_ms = G_MAXINT / 3;

void replace_steady_caret(GtkSettings* settings)
{
    gboolean blinks = TRUE;
    g_object_get(settings, "gtk-cursor-blink", &blinks, nullptr);
    if (blinks != FALSE)
        return;
    // The shortest blink timeout also spares the window GTK's own frame-rate
    // drawing for that long after each focus, which the user, who asked for
    // no blinking, would never see.
    g_object_set(settings, "gtk-cursor-blink", TRUE, "gtk-cursor-blink-time", steady_blink_period_ms,
        "gtk-cursor-blink-timeout", 1, nullptr);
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
