// Desktop notices through the desktop's notification server
// (org.freedesktop.Notifications), spoken to directly over GDBus.
// GNotification's own freedesktop backend hands a body over as written and
// never asks whether the server reads it as markup; such a server would show
// a reply's "<b>" as bold, its links and images as links to local files and
// local images, and a bare "&" as broken markup. Here the server is asked for
// its capabilities first, once for each owner of its name, and the body is
// escaped exactly where the server reads markup. The summary is plain text
// on every server and goes as it is.

#include "platform/linux/freedesktop_notifier.hpp"

#include "platform/linux/glib_handles.hpp"
#include "platform/linux/gobject_ptr.hpp"
#include "platform/linux/notification_body_markup.hpp"
#include "util/utf8.hpp"

#include <cstring>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace nomari::platform::gtk {

namespace {

constexpr char const* server_name = "org.freedesktop.Notifications";
constexpr char const* server_path = "/org/freedesktop/Notifications";
constexpr char const* server_interface = "org.freedesktop.Notifications";
constexpr char const* bus_name = "org.freedesktop.DBus";
constexpr char const* bus_path = "/org/freedesktop/DBus";
constexpr char const* markup_capability = "body-markup";
// The action a server invokes when the notice itself is clicked.
constexpr char const* default_action = "default";
// The server keeps the notice as long as it keeps notices.
constexpr gint32 server_default_expiry = -1;

BodyReading body_reading_from_capabilities(GVariant* reply)
{
    if (!g_variant_is_of_type(reply, G_VARIANT_TYPE("(as)")))
        return BodyReading::PlainText;
    VariantPtr capabilities(g_variant_get_child_value(reply, 0));
    GVariantIter iter;
    g_variant_iter_init(&iter, capabilities.get());
    char const* capability = nullptr;
    while (g_variant_iter_next(&iter, "&s", &capability)) {
        if (std::strcmp(capability, markup_capability) == 0)
            return BodyReading::Markup;
    }
    return BodyReading::PlainText;
}

class FreedesktopNotifier final : public DesktopNotifier {
public:
    using ActivationHandler = std::function<void(std::string const&)>;

    FreedesktopNotifier(GDBusConnection* bus, NotifierIdentity identity, ActivationHandler on_activated)
        : m_bus(GObjectPtr<GDBusConnection>::retain(bus))
        , m_identity(std::move(identity))
        , m_on_activated(std::move(on_activated))
        , m_cancellable(GObjectPtr<GCancellable>::adopt(g_cancellable_new()))
    {
        if (!m_bus)
            return;
        // Signals are taken from the name's owner only (GDBus follows the
        // owner of a well-known sender): anyone on the bus can send one that
        // looks like the server's.
        m_owner_changes.reset(m_bus.get(),
            g_dbus_connection_signal_subscribe(m_bus.get(), bus_name, bus_name, "NameOwnerChanged", bus_path,
                server_name, G_DBUS_SIGNAL_FLAGS_NONE, on_owner_changed, this, nullptr));
        m_actions.reset(m_bus.get(),
            g_dbus_connection_signal_subscribe(m_bus.get(), server_name, server_interface, "ActionInvoked", server_path,
                nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_action_invoked, this, nullptr));
        m_closings.reset(m_bus.get(),
            g_dbus_connection_signal_subscribe(m_bus.get(), server_name, server_interface, "NotificationClosed",
                server_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_notification_closed, this, nullptr));
    }

    FreedesktopNotifier(FreedesktopNotifier const&) = delete;
    FreedesktopNotifier& operator=(FreedesktopNotifier const&) = delete;

    ~FreedesktopNotifier() override { g_cancellable_cancel(m_cancellable.get()); }

    void post(DesktopNotification const& notice) override
    {
        // GVariant strings must be UTF-8; GLib would refuse with a critical
        // warning instead of a notice.
        if (!m_bus || !is_valid_utf8(notice.id) || !is_valid_utf8(notice.title) || !is_valid_utf8(notice.body)
            || !is_valid_utf8(notice.activation_target))
            return;
        if (m_body_reading) {
            hand_over(notice);
            return;
        }
        drop_waiting(notice.id);
        m_waiting.push_back(notice);
        ask_capabilities();
    }

    void withdraw(std::string const& id) override
    {
        drop_waiting(id);
        auto entry = m_notices.find(id);
        if (entry == m_notices.end())
            return;
        if (entry->second.handing_over) {
            // Taken off once the server has numbered it.
            entry->second.withdrawn = true;
            entry->second.newer.reset();
            return;
        }
        close(entry->second.server_id);
        m_notices.erase(entry);
    }

private:
    // A notice of ours that the server shows, or is being handed.
    struct Notice {
        // The server's number for it; 0 until the server has answered.
        guint32 server_id { 0 };
        std::string activation_target;
        // A Notify call for it is under way.
        bool handing_over { false };
        // Posted while the call was under way: it replaces this one next.
        std::optional<DesktopNotification> newer;
        // Withdrawn while the call was under way.
        bool withdrawn { false };
    };

    // What a reply needs besides the notifier: which owner of the server's
    // name the call was made under, and the notice it was about.
    struct CallContext {
        FreedesktopNotifier* notifier;
        guint64 generation;
        std::string notice_id;
    };

    // Takes a reply; null when the call was cancelled, which means the
    // notifier has gone and must not be touched.
    static std::optional<std::pair<VariantPtr, ErrorPtr>> finish(GObject* source, GAsyncResult* result)
    {
        GError* raw_error = nullptr;
        VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error));
        ErrorPtr error(raw_error);
        if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
            return std::nullopt;
        return std::make_pair(std::move(reply), std::move(error));
    }

    static void on_owner_changed(GDBusConnection*, char const*, char const*, char const*, char const*,
        GVariant* parameters, gpointer user_data)
    {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)")))
            return;
        char const* name = nullptr;
        g_variant_get(parameters, "(&s&s&s)", &name, nullptr, nullptr);
        if (std::strcmp(name, server_name) != 0)
            return;
        auto* self = static_cast<FreedesktopNotifier*>(user_data);
        ++self->m_generation;
        // Another server may read bodies differently, and the notices of the
        // last one went with it; only what was waiting to replace them is
        // still to be shown.
        self->m_body_reading.reset();
        for (auto& [id, notice] : self->m_notices) {
            if (notice.newer)
                self->m_waiting.push_back(std::move(*notice.newer));
        }
        self->m_notices.clear();
        self->ask_capabilities();
    }

    // Asks the server how it reads bodies, when notices wait for that and
    // nobody has asked yet. The call starts a server the bus can start.
    void ask_capabilities()
    {
        if (m_asking || m_waiting.empty())
            return;
        m_asking = true;
        g_dbus_connection_call(m_bus.get(), server_name, server_path, server_interface, "GetCapabilities", nullptr,
            G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, m_cancellable.get(), on_capabilities,
            new CallContext { this, m_generation, {} });
    }

    static void on_capabilities(GObject* source, GAsyncResult* result, gpointer user_data)
    {
        std::unique_ptr<CallContext> context(static_cast<CallContext*>(user_data));
        auto answer = finish(source, result);
        if (!answer)
            return;
        auto* self = context->notifier;
        self->m_asking = false;
        // The answer is from a server that has gone since (or from the one a
        // bus started for the call): ask the owner there is now.
        if (context->generation != self->m_generation) {
            self->ask_capabilities();
            return;
        }
        auto& [reply, error] = *answer;
        if (error) {
            // No server, or one that cannot say how it reads: the waiting
            // notices go nowhere, and the next notice asks again.
            g_debug("no desktop notices: %s", error->message);
            self->m_waiting.clear();
            return;
        }
        self->m_body_reading = body_reading_from_capabilities(reply.get());
        auto waiting = std::exchange(self->m_waiting, {});
        for (auto const& notice : waiting)
            self->hand_over(notice);
    }

    void hand_over(DesktopNotification const& notice)
    {
        Notice& entry = m_notices[notice.id];
        if (entry.handing_over) {
            // The server's number for the notice is not known yet, and the
            // newer one must replace it rather than stand beside it.
            entry.newer = notice;
            entry.withdrawn = false;
            return;
        }
        entry.handing_over = true;
        entry.activation_target = notice.activation_target;

        GVariantBuilder actions;
        g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
        g_variant_builder_add(&actions, "s", default_action);
        g_variant_builder_add(&actions, "s", "");
        GVariantBuilder hints;
        g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
        if (!m_identity.desktop_entry.empty())
            g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                g_variant_new_string(m_identity.desktop_entry.c_str()));
        std::string const body = body_for_server(notice.body, *m_body_reading);
        g_dbus_connection_call(m_bus.get(), server_name, server_path, server_interface, "Notify",
            g_variant_new("(susssasa{sv}i)", m_identity.app_name.c_str(), entry.server_id, "", notice.title.c_str(),
                body.c_str(), &actions, &hints, server_default_expiry),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, m_cancellable.get(), on_notified,
            new CallContext { this, m_generation, notice.id });
    }

    static void on_notified(GObject* source, GAsyncResult* result, gpointer user_data)
    {
        std::unique_ptr<CallContext> context(static_cast<CallContext*>(user_data));
        auto answer = finish(source, result);
        if (!answer)
            return;
        auto* self = context->notifier;
        if (context->generation != self->m_generation)
            return;
        auto found = self->m_notices.find(context->notice_id);
        if (found == self->m_notices.end())
            return;
        Notice& entry = found->second;
        entry.handing_over = false;
        auto& [reply, error] = *answer;
        if (error)
            g_debug("a desktop notice was refused: %s", error->message);
        else
            g_variant_get(reply.get(), "(u)", &entry.server_id);
        if (entry.withdrawn) {
            self->close(entry.server_id);
            self->m_notices.erase(found);
        } else if (entry.newer) {
            DesktopNotification const newer = std::move(*entry.newer);
            entry.newer.reset();
            self->hand_over(newer);
        } else if (entry.server_id == 0) {
            self->m_notices.erase(found);
        }
    }

    void close(guint32 server_id)
    {
        if (server_id == 0)
            return;
        // Nothing is done with the answer: a notice the server no longer
        // has is as good as closed.
        g_dbus_connection_call(m_bus.get(), server_name, server_path, server_interface, "CloseNotification",
            g_variant_new("(u)", server_id), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, m_cancellable.get(), nullptr,
            nullptr);
    }

    void drop_waiting(std::string const& id)
    {
        std::erase_if(m_waiting, [&](DesktopNotification const& waiting) { return waiting.id == id; });
    }

    // The notice the server numbered `server_id`.
    std::map<std::string, Notice>::iterator notice_of(guint32 server_id)
    {
        if (server_id == 0)
            return m_notices.end();
        for (auto entry = m_notices.begin(); entry != m_notices.end(); ++entry) {
            if (entry->second.server_id == server_id)
                return entry;
        }
        return m_notices.end();
    }

    static void on_action_invoked(GDBusConnection*, char const*, char const*, char const*, char const*,
        GVariant* parameters, gpointer user_data)
    {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)")))
            return;
        guint32 server_id = 0;
        char const* action = nullptr;
        g_variant_get(parameters, "(u&s)", &server_id, &action);
        auto* self = static_cast<FreedesktopNotifier*>(user_data);
        auto entry = self->notice_of(server_id);
        if (entry == self->m_notices.end() || std::strcmp(action, default_action) != 0)
            return;
        std::string const target = entry->second.activation_target;
        // A clicked notice is done with; the server closes it.
        if (!entry->second.handing_over)
            self->m_notices.erase(entry);
        self->m_on_activated(target);
    }

    static void on_notification_closed(GDBusConnection*, char const*, char const*, char const*, char const*,
        GVariant* parameters, gpointer user_data)
    {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)")))
            return;
        guint32 server_id = 0;
        g_variant_get(parameters, "(uu)", &server_id, nullptr);
        auto* self = static_cast<FreedesktopNotifier*>(user_data);
        auto entry = self->notice_of(server_id);
        // A notice being replaced gets its number from the server's answer.
        if (entry != self->m_notices.end() && !entry->second.handing_over)
            self->m_notices.erase(entry);
    }

    GObjectPtr<GDBusConnection> m_bus;
    NotifierIdentity m_identity;
    ActivationHandler m_on_activated;
    GObjectPtr<GCancellable> m_cancellable;
    BusSubscription m_owner_changes;
    BusSubscription m_actions;
    BusSubscription m_closings;
    // Counts the owners the name has had, so that an answer given under an
    // earlier one is recognised.
    guint64 m_generation { 0 };
    // How the present owner reads bodies, once it has said.
    std::optional<BodyReading> m_body_reading;
    bool m_asking { false };
    // Posted before the server said how it reads bodies, one per id.
    std::vector<DesktopNotification> m_waiting;
    std::map<std::string, Notice> m_notices;
};

}

std::unique_ptr<DesktopNotifier> create_freedesktop_notifier(GDBusConnection* bus, NotifierIdentity identity,
    std::function<void(std::string const& target)> on_activated)
{
    return std::make_unique<FreedesktopNotifier>(bus, std::move(identity), std::move(on_activated));
}

}
