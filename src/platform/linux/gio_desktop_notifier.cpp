// Desktop notices through GNotification. A notice's default action is an
// application action whose target is the activation target, so activating
// the notice works as the desktop's notification service delivers it: as an
// action invoked in this process, or as ActivateAction over D-Bus.

#include "platform/linux/gio_desktop_notifier.hpp"

#include "platform/linux/glib_handles.hpp"
#include "platform/linux/gobject_ptr.hpp"

#include <utility>

namespace nomari::platform::gtk {

namespace {

constexpr char const* activation_action_name = "notification-activated";
constexpr char const* activation_detailed_action = "app.notification-activated";

bool is_utf8(std::string const& text)
{
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) != FALSE;
}

class GioDesktopNotifier final : public DesktopNotifier {
public:
    GioDesktopNotifier(GApplication* application, std::function<void(std::string const&)> on_activated)
        : m_application(GObjectPtr<GApplication>::retain(application))
        , m_on_activated(std::move(on_activated))
        , m_action(GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(activation_action_name, G_VARIANT_TYPE_STRING)))
    {
        m_activate_handler.reset(m_action.get(),
            g_signal_connect(m_action.get(), "activate", G_CALLBACK(on_activate), this));
        g_action_map_add_action(G_ACTION_MAP(m_application.get()), G_ACTION(m_action.get()));
    }

    GioDesktopNotifier(GioDesktopNotifier const&) = delete;
    GioDesktopNotifier& operator=(GioDesktopNotifier const&) = delete;

    ~GioDesktopNotifier() override
    {
        g_action_map_remove_action(G_ACTION_MAP(m_application.get()), activation_action_name);
    }

    void post(DesktopNotification const& notice) override
    {
        if (!has_session_bus())
            return;
        // GVariant strings must be UTF-8; GLib would refuse with a critical
        // warning instead of a notice.
        if (!is_utf8(notice.id) || !is_utf8(notice.title) || !is_utf8(notice.body)
            || !is_utf8(notice.activation_target))
            return;
        auto notification = GObjectPtr<GNotification>::adopt(g_notification_new(notice.title.c_str()));
        if (!notice.body.empty())
            g_notification_set_body(notification.get(), notice.body.c_str());
        g_notification_set_default_action_and_target_value(notification.get(), activation_detailed_action,
            g_variant_new_string(notice.activation_target.c_str()));
        g_application_send_notification(m_application.get(), notice.id.c_str(), notification.get());
    }

    void withdraw(std::string const& id) override
    {
        if (has_session_bus() && is_utf8(id))
            g_application_withdraw_notification(m_application.get(), id.c_str());
    }

private:
    // Every backend GLib has on Linux talks D-Bus, and without a session bus
    // it would complain with critical warnings for each notice.
    bool has_session_bus() const { return g_application_get_dbus_connection(m_application.get()) != nullptr; }

    static void on_activate(GSimpleAction*, GVariant* parameter, gpointer user_data)
    {
        // The action's parameter type is a string, which GIO checks before
        // calling; anyone on the session bus may activate it, so the target
        // is no more trusted than that.
        if (!parameter || !g_variant_is_of_type(parameter, G_VARIANT_TYPE_STRING))
            return;
        auto* self = static_cast<GioDesktopNotifier*>(user_data);
        self->m_on_activated(g_variant_get_string(parameter, nullptr));
    }

    GObjectPtr<GApplication> m_application;
    std::function<void(std::string const&)> m_on_activated;
    GObjectPtr<GSimpleAction> m_action;
    SignalConnection m_activate_handler;
};

}

std::unique_ptr<DesktopNotifier> create_gio_desktop_notifier(GApplication* application,
    std::function<void(std::string const& target)> on_activated)
{
    return std::make_unique<GioDesktopNotifier>(application, std::move(on_activated));
}

}
