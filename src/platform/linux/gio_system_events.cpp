// Sleep and network on Linux: logind's PrepareForSleep signal on the system
// bus, and GIO's network monitor.

#include "platform/linux/glib_handles.hpp"
#include "platform/linux/gobject_ptr.hpp"
#include "platform/system_events.hpp"

#include <gio/gio.h>
#include <utility>

namespace nomari::platform {

namespace {

using gtk::BusSubscription;
using gtk::ErrorSlot;
using gtk::GObjectPtr;
using gtk::SignalConnection;
using gtk::SourceId;

constexpr char const* logind_name = "org.freedesktop.login1";
constexpr char const* logind_path = "/org/freedesktop/login1";
constexpr char const* logind_manager_interface = "org.freedesktop.login1.Manager";
constexpr char const* prepare_for_sleep_signal = "PrepareForSleep";

// A monitor reports one change as a burst of signals (an address goes, a
// route goes, another comes); the state is read once the burst is over.
constexpr guint network_settle_ms = 500;

struct NetworkState {
    bool available { false };
    GNetworkConnectivity connectivity { G_NETWORK_CONNECTIVITY_LOCAL };
    bool operator==(NetworkState const&) const = default;
};

NetworkState read_network_state(GNetworkMonitor* monitor)
{
    return { g_network_monitor_get_network_available(monitor) != FALSE, g_network_monitor_get_connectivity(monitor) };
}

class GioSystemEventWatcher final : public SystemEventWatcher {
public:
    explicit GioSystemEventWatcher(SystemEventHandler handler)
        : m_handler(std::move(handler))
        , m_cancellable(GObjectPtr<GCancellable>::adopt(g_cancellable_new()))
    {
        // Asynchronously: a system bus that is slow to answer must not hold
        // up the window.
        g_bus_get(G_BUS_TYPE_SYSTEM, m_cancellable.get(), on_system_bus, this);

        m_network_monitor = GObjectPtr<GNetworkMonitor>::retain(g_network_monitor_get_default());
        m_last_network = read_network_state(m_network_monitor.get());
        // GLib's NetworkManager monitor only notifies its properties, without
        // network-changed; the netlink one emits network-changed, often
        // several times for one change. Any of them starts the settling.
        auto* monitor = m_network_monitor.get();
        m_network_changed.reset(monitor,
            g_signal_connect(monitor, "network-changed", G_CALLBACK(on_network_changed), this));
        m_availability_notified.reset(monitor,
            g_signal_connect(monitor, "notify::network-available", G_CALLBACK(on_network_notified), this));
        m_connectivity_notified.reset(monitor,
            g_signal_connect(monitor, "notify::connectivity", G_CALLBACK(on_network_notified), this));
    }

    GioSystemEventWatcher(GioSystemEventWatcher const&) = delete;
    GioSystemEventWatcher& operator=(GioSystemEventWatcher const&) = delete;

    // The members end the subscriptions and the settle timer; the bus
    // request still under way is cancelled and then never touches `this`.
    ~GioSystemEventWatcher() override { g_cancellable_cancel(m_cancellable.get()); }

private:
    static void on_system_bus(GObject*, GAsyncResult* result, gpointer user_data)
    {
        ErrorSlot error;
        GObjectPtr<GDBusConnection> bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, error.out()));
        if (!bus) {
            // Cancelled means the watcher has gone; any other failure means
            // there is no system bus, and so no sleep signal to wait for.
            if (!g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
                g_debug("no system bus, so no wake-up events: %s", error.get()->message);
            return;
        }
        auto* self = static_cast<GioSystemEventWatcher*>(user_data);
        // Only the owner of logind's name is heard: the bus matches the
        // sender, so another client emitting the same signal is not.
        guint const id = g_dbus_connection_signal_subscribe(bus.get(), logind_name, logind_manager_interface,
            prepare_for_sleep_signal, logind_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_prepare_for_sleep, self,
            nullptr);
        self->m_sleep_subscription.reset(bus.get(), id);
    }

    static void on_prepare_for_sleep(GDBusConnection*, char const*, char const*, char const*, char const*,
        GVariant* parameters, gpointer user_data)
    {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
            return;
        gboolean going_to_sleep = FALSE;
        g_variant_get(parameters, "(b)", &going_to_sleep);
        // True comes before sleeping, false after resuming; only the waking
        // matters to a connection.
        if (going_to_sleep)
            return;
        auto* self = static_cast<GioSystemEventWatcher*>(user_data);
        self->m_handler(SystemEvent { SystemEventKind::Woke });
    }

    static void on_network_changed(GNetworkMonitor*, gboolean, gpointer user_data) { settle_network(user_data); }
    static void on_network_notified(GObject*, GParamSpec*, gpointer user_data) { settle_network(user_data); }

    static void settle_network(gpointer user_data)
    {
        auto* self = static_cast<GioSystemEventWatcher*>(user_data);
        if (self->m_network_settle.active())
            return;
        self->m_network_settle.reset(g_timeout_add(network_settle_ms, on_network_settled, self));
    }

    static gboolean on_network_settled(gpointer user_data)
    {
        auto* self = static_cast<GioSystemEventWatcher*>(user_data);
        self->m_network_settle.forget();
        NetworkState const now = read_network_state(self->m_network_monitor.get());
        if (now != self->m_last_network) {
            self->m_last_network = now;
            self->m_handler(SystemEvent { SystemEventKind::NetworkChanged, now.available });
        }
        return G_SOURCE_REMOVE;
    }

    SystemEventHandler m_handler;
    GObjectPtr<GCancellable> m_cancellable;
    BusSubscription m_sleep_subscription;
    GObjectPtr<GNetworkMonitor> m_network_monitor;
    NetworkState m_last_network;
    SignalConnection m_network_changed;
    SignalConnection m_availability_notified;
    SignalConnection m_connectivity_notified;
    SourceId m_network_settle;
};

}

std::unique_ptr<SystemEventWatcher> SystemEventWatcher::start(SystemEventHandler handler)
{
    return std::make_unique<GioSystemEventWatcher>(std::move(handler));
}

}
