#pragma once

// Owners for GLib's values that are not GObjects (an error, a variant, a
// string, bytes) and for registrations that are ended by an id rather than
// by a reference: a main-loop source, a signal handler, a D-Bus
// subscription. Each releases what it holds when it goes away.

#include "platform/linux/gobject_ptr.hpp"
#include "util/c_handle.hpp"

#include <gio/gio.h>
#include <utility>

namespace nomari::platform::gtk {

using ErrorPtr = util::CHandle<GError, g_error_free>;
using VariantPtr = util::CHandle<GVariant, g_variant_unref>;
using BytesPtr = util::CHandle<GBytes, g_bytes_unref>;

inline void free_glib_string(char* text)
{
    g_free(text);
}
// A string GLib allocated and hands over ("transfer full").
using GStringPtr = util::CHandle<char, free_glib_string>;

// GLib's out-parameter for errors, owned for the rest of the scope.
class ErrorSlot {
public:
    ErrorSlot() = default;
    ErrorSlot(ErrorSlot const&) = delete;
    ErrorSlot& operator=(ErrorSlot const&) = delete;
    ~ErrorSlot() { take(); }

    GError** out() { return &m_raw; }
    GError const* get() const { return m_raw; }
    ErrorPtr take() { return ErrorPtr(std::exchange(m_raw, nullptr)); }

private:
    GError* m_raw { nullptr };
};

// Owns a main-loop source by its id; removing it stops its callback.
class SourceId {
public:
    SourceId() = default;
    SourceId(SourceId const&) = delete;
    SourceId& operator=(SourceId const&) = delete;
    ~SourceId() { reset(); }

    void reset(guint id = 0)
    {
        if (m_id != 0)
            g_source_remove(m_id);
        m_id = id;
    }
    // The source has run and removed itself: forget its id.
    void forget() { m_id = 0; }
    bool active() const { return m_id != 0; }

private:
    guint m_id { 0 };
};

// A handler connected to a GObject's signal, disconnected on destruction.
class SignalConnection {
public:
    SignalConnection() = default;
    SignalConnection(SignalConnection const&) = delete;
    SignalConnection& operator=(SignalConnection const&) = delete;
    ~SignalConnection() { reset(); }

    void reset(gpointer instance = nullptr, gulong id = 0)
    {
        if (m_instance && m_id != 0)
            g_signal_handler_disconnect(m_instance, m_id);
        m_instance = instance;
        m_id = id;
    }

private:
    gpointer m_instance { nullptr };
    gulong m_id { 0 };
};

// A signal subscription on a D-Bus connection, ended on destruction.
class BusSubscription {
public:
    BusSubscription() = default;
    BusSubscription(BusSubscription const&) = delete;
    BusSubscription& operator=(BusSubscription const&) = delete;
    ~BusSubscription() { reset(); }

    void reset(GDBusConnection* connection = nullptr, guint id = 0)
    {
        if (m_connection && m_id != 0)
            g_dbus_connection_signal_unsubscribe(m_connection.get(), m_id);
        m_connection = GObjectPtr<GDBusConnection>::retain(connection);
        m_id = id;
    }

private:
    GObjectPtr<GDBusConnection> m_connection;
    guint m_id { 0 };
};

}
