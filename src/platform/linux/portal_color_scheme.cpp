#include "platform/linux/portal_color_scheme.hpp"

#include "platform/linux/glib_handles.hpp"

#include <cstring>
#include <utility>

namespace nomari::platform::gtk {

namespace {

constexpr char const* portal_name = "org.freedesktop.portal.Desktop";
constexpr char const* portal_path = "/org/freedesktop/portal/desktop";
constexpr char const* settings_interface = "org.freedesktop.portal.Settings";
constexpr char const* appearance_namespace = "org.freedesktop.appearance";
constexpr char const* color_scheme_key = "color-scheme";

// A portal started on demand answers within a second or two; one that does
// not answer in this time is taken as absent rather than waited on, since
// the page's first screen may be waiting for the answer.
constexpr int read_timeout_ms = 3000;

// ReadOne hands the value in one variant, Read in two; anything deeper is
// not a portal's answer.
constexpr int most_wrappings = 2;

constexpr guint32 prefer_dark = 1;
constexpr guint32 prefer_light = 2;

bool is_unknown_method(GError const* error)
{
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD))
        return true;
    // A service may answer with the interface's own error name instead.
    GStringPtr const remote(g_dbus_error_get_remote_error(error));
    return remote && std::strcmp(remote.get(), "org.freedesktop.DBus.Error.UnknownMethod") == 0;
}

}

PortalPreference portal_preference_from_value(GVariant* value)
{
    if (!value)
        return PortalPreference::None;
    VariantPtr current(g_variant_ref(value));
    for (int unwrapped = 0; g_variant_is_of_type(current.get(), G_VARIANT_TYPE_VARIANT); ++unwrapped) {
        if (unwrapped == most_wrappings)
            return PortalPreference::None;
        current.reset(g_variant_get_variant(current.get()));
    }
    if (!g_variant_is_of_type(current.get(), G_VARIANT_TYPE_UINT32))
        return PortalPreference::None;
    switch (g_variant_get_uint32(current.get())) {
    case prefer_dark:
        return PortalPreference::Dark;
    case prefer_light:
        return PortalPreference::Light;
    default:
        return PortalPreference::None;
    }
}

PortalColorScheme::PortalColorScheme(GDBusConnection* bus, Handler handler)
    : m_bus(GObjectPtr<GDBusConnection>::retain(bus))
    , m_handler(std::move(handler))
    , m_cancellable(GObjectPtr<GCancellable>::adopt(g_cancellable_new()))
{
    // Listening starts before the first read, so that a change made while
    // the read is under way is not lost.
    guint const id = g_dbus_connection_signal_subscribe(m_bus.get(), portal_name, settings_interface, "SettingChanged",
        portal_path, appearance_namespace, G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, this, nullptr);
    m_changes.reset(m_bus.get(), id);
    read(ReadMethod::ReadOne);
}

PortalColorScheme::~PortalColorScheme()
{
    g_cancellable_cancel(m_cancellable.get());
}

void PortalColorScheme::read(ReadMethod method)
{
    bool const read_one = method == ReadMethod::ReadOne;
    g_dbus_connection_call(m_bus.get(), portal_name, portal_path, settings_interface, read_one ? "ReadOne" : "Read",
        g_variant_new("(ss)", appearance_namespace, color_scheme_key), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        read_timeout_ms, m_cancellable.get(), read_one ? on_read : on_read_legacy, this);
}

void PortalColorScheme::on_read(GObject* source, GAsyncResult* result, gpointer user_data)
{
    finish_read(source, result, user_data, ReadMethod::ReadOne);
}

void PortalColorScheme::on_read_legacy(GObject* source, GAsyncResult* result, gpointer user_data)
{
    finish_read(source, result, user_data, ReadMethod::Read);
}

void PortalColorScheme::finish_read(GObject* source, GAsyncResult* result, gpointer user_data, ReadMethod method)
{
    GError* raw_error = nullptr;
    VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error));
    ErrorPtr error(raw_error);
    // Cancelled means the reader has gone: `user_data` is no longer valid.
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return;
    auto* self = static_cast<PortalColorScheme*>(user_data);
    // Portals older than ReadOne only have Read, whose value is wrapped once
    // more.
    if (error && method == ReadMethod::ReadOne && is_unknown_method(error.get())) {
        self->read(ReadMethod::Read);
        return;
    }
    if (error) {
        g_debug("no colour scheme from the settings portal: %s", error->message);
        self->report(PortalPreference::None);
        return;
    }
    VariantPtr value(g_variant_get_child_value(reply.get(), 0));
    self->report(portal_preference_from_value(value.get()));
}

void PortalColorScheme::report(PortalPreference preference)
{
    // A change announced while the first read was under way is newer than
    // the read's answer, which is then dropped.
    if (m_reported)
        return;
    m_reported = true;
    m_handler(preference);
}

void PortalColorScheme::on_setting_changed(GDBusConnection*, char const*, char const*, char const*, char const*,
    GVariant* parameters, gpointer user_data)
{
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)")))
        return;
    char const* name_space = nullptr;
    char const* key = nullptr;
    GVariant* raw_value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &name_space, &key, &raw_value);
    VariantPtr value(raw_value);
    if (std::strcmp(name_space, appearance_namespace) != 0 || std::strcmp(key, color_scheme_key) != 0)
        return;
    auto* self = static_cast<PortalColorScheme*>(user_data);
    self->m_reported = true;
    self->m_handler(portal_preference_from_value(value.get()));
}

}
