// The system's colour scheme on Linux: the settings portal's color-scheme
// on the session bus, with GTK's own dark-theme preference where the portal
// is absent or says nothing.

#include "platform/linux/gtk_color_scheme.hpp"

#include "platform/linux/glib_handles.hpp"
#include "platform/linux/gobject_ptr.hpp"

#include <gtk/gtk.h>
#include <optional>
#include <utility>
#include <vector>

namespace nomari::platform {

namespace gtk {

bool theme_name_is_dark(std::string_view theme_name)
{
    constexpr std::string_view suffix = "dark";
    if (theme_name.size() < suffix.size() + 2)
        return false;
    auto const separator = theme_name[theme_name.size() - suffix.size() - 1];
    if (separator != '-' && separator != ':')
        return false;
    auto const tail = theme_name.substr(theme_name.size() - suffix.size());
    return g_ascii_strncasecmp(tail.data(), suffix.data(), suffix.size()) == 0;
}

ColorScheme effective_color_scheme(PortalPreference portal, bool toolkit_prefers_dark)
{
    switch (portal) {
    case PortalPreference::Dark:
        return ColorScheme::Dark;
    case PortalPreference::Light:
        return ColorScheme::Light;
    case PortalPreference::None:
        break;
    }
    return toolkit_prefers_dark ? ColorScheme::Dark : ColorScheme::Light;
}

namespace {

bool theme_name_property_is_dark(GtkSettings* settings)
{
    char* raw_name = nullptr;
    g_object_get(settings, "gtk-theme-name", &raw_name, nullptr);
    GStringPtr const theme_name(raw_name);
    return theme_name && theme_name_is_dark(theme_name.get());
}

bool prefer_dark_property(GtkSettings* settings)
{
    gboolean prefer_dark = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
    return prefer_dark != FALSE;
}

}

ColorScheme toolkit_color_scheme()
{
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings)
        return ColorScheme::Light;
    return prefer_dark_property(settings) || theme_name_property_is_dark(settings) ? ColorScheme::Dark
                                                                                   : ColorScheme::Light;
}

namespace {

class GtkColorSchemeWatcher final : public ColorSchemeWatcher {
public:
    explicit GtkColorSchemeWatcher(ColorSchemeHandler on_change)
        : m_on_change(std::move(on_change))
        , m_cancellable(GObjectPtr<GCancellable>::adopt(g_cancellable_new()))
    {
        if (GtkSettings* settings = gtk_settings_get_default()) {
            // The application's dark-theme preference is read once, now: the
            // window sets it afterwards to draw its own chrome in the scheme
            // it shows, and must not then hear its own setting back. The
            // theme's name is the desktop's, and is followed.
            m_toolkit_prefers_dark = prefer_dark_property(settings);
            m_theme_is_dark = theme_name_property_is_dark(settings);
            m_theme_changed.reset(settings,
                g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_theme_changed), this));
        }
        // Asynchronously: a session bus that is slow to answer must not
        // hold up the window.
        g_bus_get(G_BUS_TYPE_SESSION, m_cancellable.get(), on_session_bus, this);
    }

    GtkColorSchemeWatcher(GtkColorSchemeWatcher const&) = delete;
    GtkColorSchemeWatcher& operator=(GtkColorSchemeWatcher const&) = delete;
    ~GtkColorSchemeWatcher() override { g_cancellable_cancel(m_cancellable.get()); }

    void when_known(ColorSchemeHandler answer) override
    {
        if (m_reported)
            answer(*m_reported);
        else
            m_waiting.push_back(std::move(answer));
    }

private:
    static void on_session_bus(GObject*, GAsyncResult* result, gpointer user_data)
    {
        ErrorSlot error;
        auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, error.out()));
        if (!bus) {
            if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
                return;
            // No session bus, so no portal: the toolkit alone decides.
            static_cast<GtkColorSchemeWatcher*>(user_data)->portal_said(PortalPreference::None);
            return;
        }
        auto* self = static_cast<GtkColorSchemeWatcher*>(user_data);
        self->m_portal.emplace(bus.get(), [self](PortalPreference preference) { self->portal_said(preference); });
    }

    static void on_theme_changed(GtkSettings* settings, GParamSpec*, gpointer user_data)
    {
        auto* self = static_cast<GtkColorSchemeWatcher*>(user_data);
        self->m_theme_is_dark = theme_name_property_is_dark(settings);
        // Before the portal's first answer the scheme is not known yet; the
        // answer takes the new theme into account.
        if (self->m_reported)
            self->settle();
    }

    void portal_said(PortalPreference preference)
    {
        m_portal_preference = preference;
        settle();
    }

    void settle()
    {
        auto const scheme = effective_color_scheme(m_portal_preference, m_toolkit_prefers_dark || m_theme_is_dark);
        if (m_reported == scheme)
            return;
        m_reported = scheme;
        m_on_change(scheme);
        for (auto& answer : std::exchange(m_waiting, {}))
            answer(scheme);
    }

    ColorSchemeHandler m_on_change;
    GObjectPtr<GCancellable> m_cancellable;
    std::optional<PortalColorScheme> m_portal;
    SignalConnection m_theme_changed;
    PortalPreference m_portal_preference { PortalPreference::None };
    bool m_toolkit_prefers_dark { false };
    bool m_theme_is_dark { false };
    std::optional<ColorScheme> m_reported;
    std::vector<ColorSchemeHandler> m_waiting;
};

}

}

std::unique_ptr<ColorSchemeWatcher> ColorSchemeWatcher::start(ColorSchemeHandler on_change)
{
    return std::make_unique<gtk::GtkColorSchemeWatcher>(std::move(on_change));
}

}
