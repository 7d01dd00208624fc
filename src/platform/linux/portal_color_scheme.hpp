#pragma once

#include "platform/linux/glib_handles.hpp"
#include "platform/linux/gobject_ptr.hpp"

#include <functional>
#include <gio/gio.h>

namespace nomari::platform::gtk {

// What the desktop's settings portal says about the look applications should
// have (org.freedesktop.appearance color-scheme: 0, 1 or 2).
enum class PortalPreference { None, Dark, Light };

// The preference a portal's value stands for: the value may come wrapped in
// variants (the older Read method wraps it once more than ReadOne), and must
// then be an unsigned 32-bit 1 or 2 to mean anything; all else is None.
PortalPreference portal_preference_from_value(GVariant* value);

// Reads the color-scheme setting from the settings portal on `bus` and
// follows its SettingChanged signal. The handler hears exactly one first
// reading (None when there is no portal, it errs, takes too long or answers
// nonsense), then each change the portal announces. Every call is
// asynchronous; a call still under way when the reader goes is cancelled
// and never touches it.
class PortalColorScheme {
public:
    using Handler = std::function<void(PortalPreference preference)>;

    PortalColorScheme(GDBusConnection* bus, Handler handler);
    ~PortalColorScheme();

    PortalColorScheme(PortalColorScheme const&) = delete;
    PortalColorScheme& operator=(PortalColorScheme const&) = delete;

private:
    enum class ReadMethod { ReadOne, Read };

    void read(ReadMethod method);
    void report(PortalPreference preference);
    static void on_read(GObject* source, GAsyncResult* result, gpointer user_data);
    static void on_read_legacy(GObject* source, GAsyncResult* result, gpointer user_data);
    static void finish_read(GObject* source, GAsyncResult* result, gpointer user_data, ReadMethod method);
    static void on_setting_changed(GDBusConnection* bus, char const* sender, char const* path, char const* interface,
        char const* signal, GVariant* parameters, gpointer user_data);

    GObjectPtr<GDBusConnection> m_bus;
    Handler m_handler;
    GObjectPtr<GCancellable> m_cancellable;
    BusSubscription m_changes;
    bool m_reported { false };
};

}
