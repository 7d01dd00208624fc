#pragma once

// Owners for GLib registrations that are ended by an id rather than by a
// reference: a main-loop source, a signal handler, a D-Bus subscription.
// Each ends its registration when it goes away.

#include "platform/linux/gobject_ptr.hpp"

#include <gio/gio.h>

namespace nomari::platform::gtk {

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
