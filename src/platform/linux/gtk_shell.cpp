#include "platform/linux/freedesktop_notifier.hpp"
#include "platform/linux/glib_handles.hpp"
#include "platform/linux/gobject_ptr.hpp"
#include "platform/linux/gtk_app_menu.hpp"
#include "platform/linux/gtk_color_scheme.hpp"
#include "platform/linux/gtk_spell_checking.hpp"
#include "platform/linux/gtk_steady_caret.hpp"
#include "platform/linux/gtk_web_view.hpp"
#include "platform/linux/main_loop_handoff.hpp"
#include "platform/linux/web_storage_shutdown.hpp"
#include "platform/linux/x11_window_icon.hpp"
#include "platform/shell.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <utility>
#include <webkit/webkit.h>

namespace nomari::platform {

namespace gtk {

// How long the end of the process waits for WebKit to write the page's web
// storage: its network process usually ends within a few tenths of a second
// of the view closing; one that hangs must not keep the process alive.
constexpr std::chrono::milliseconds storage_write_bound { 2000 };

// The signals that end the program as Quit does: the desktop's at the end
// of the session (SIGTERM), a terminal's interrupt and hang-up.
constexpr std::array<int, 3> ending_signals { SIGTERM, SIGINT, SIGHUP };

// The page's own background in each scheme (its --bg), shown by the web
// view until the page paints, so that a dark desktop sees no light flash.
constexpr GdkRGBA light_page_background { 0xf5 / 255.0F, 0xf5 / 255.0F, 0xf7 / 255.0F, 1.0F };
constexpr GdkRGBA dark_page_background { 0x14 / 255.0F, 0x14 / 255.0F, 0x17 / 255.0F, 1.0F };

void paint_web_view_background(WebKitWebView* web_view, ColorScheme scheme)
{
    auto const* colour = scheme == ColorScheme::Dark ? &dark_page_background : &light_page_background;
    webkit_web_view_set_background_color(web_view, colour);
}

class GtkAppWindow final : public Window {
public:
    GtkAppWindow(std::string label, GtkWindow* window, WebKitWebView* web_view, WebViewSetup const& web_view_setup)
        : m_label(std::move(label))
        , m_window(window)
        , m_web_view(web_view)
        , m_web_view_setup(web_view_setup)
    {
    }
    std::string const& label() const override { return m_label; }
    void show() override { gtk_widget_set_visible(GTK_WIDGET(m_window), TRUE); }
    void hide() override { gtk_widget_set_visible(GTK_WIDGET(m_window), FALSE); }
    void focus() override { gtk_window_present(m_window); }
    bool is_shown_and_active() const override
    {
        return gtk_widget_get_visible(GTK_WIDGET(m_window)) != FALSE && gtk_window_is_active(m_window) != FALSE;
    }
    void send_page_event(std::string const& name, nlohmann::json data) override
    {
        if (!data.is_object())
            data = nlohmann::json::object();
        data["name"] = name;
        auto const detail = data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        gtk::send_page_event(m_web_view, m_web_view_setup, detail);
    }
    void show_color_scheme(ColorScheme scheme) override
    {
        paint_web_view_background(m_web_view, scheme);
        // GTK 4's default theme draws the menu bar dark when asked for its
        // dark variant; a theme without one simply stays as it is.
        if (GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(m_window)))
            g_object_set(settings, "gtk-application-prefer-dark-theme", scheme == ColorScheme::Dark, nullptr);
    }
    void copy_text(std::string const& text) override
    {
        gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(m_window)), text.c_str());
    }

private:
    std::string m_label;
    GtkWindow* m_window;
    WebKitWebView* m_web_view;
    WebViewSetup const& m_web_view_setup;
};

class GtkShell final : public Shell {
public:
    explicit GtkShell(ShellSettings settings)
        : m_settings(std::move(settings))
    {
        m_web_view_setup.window_label = m_settings.window.label;
        m_web_view_setup.page_origin = m_settings.page_origin;
        m_web_view_setup.allowed_origins = m_settings.extra_allowed_origins;
        m_web_view_setup.storage_name = m_settings.storage_name;
        m_web_view_setup.developer_tools = m_settings.window.developer_tools;
        m_web_view_setup.scheme_handler = &m_settings.scheme_handler;
        m_web_view_setup.command_handler = &m_settings.command_handler;
    }

    Result<void> run() override
    {
        m_application = GObjectPtr<GtkApplication>::adopt(
            gtk_application_new(m_settings.application_id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
        g_signal_connect(m_application.get(), "startup", G_CALLBACK(on_startup), this);
        g_signal_connect(m_application.get(), "activate", G_CALLBACK(on_activate), this);
        g_signal_connect(m_application.get(), "shutdown", G_CALLBACK(on_shutdown), this);
        m_loop_running = true;
        // No arguments: the program reads no command-line options of its own.
        int const status = g_application_run(G_APPLICATION(m_application.get()), 0, nullptr);
        // Work posted from now on has no window to reach and is dropped.
        m_loop_running = false;
        m_system_events.reset();
        m_color_scheme.reset();
        // Whatever ended the loop (Quit, a restart, a signal, a failure),
        // what the page stored is written before the process goes on to end.
        close_window_keeping_storage();
        for (auto& source : m_signal_sources)
            source.reset();
        if (status != 0)
            return Error { "the event loop ended with status " + std::to_string(status) };
        return {};
    }

    Window* window(std::string_view label) override
    {
        if (m_window && m_window->label() == label)
            return m_window.get();
        return nullptr;
    }

    void when_color_scheme_known(ColorSchemeHandler answer) override
    {
        if (m_color_scheme)
            m_color_scheme->when_known(std::move(answer));
        else
            answer(ColorScheme::Light);
    }

    DesktopNotifier* notifier() override { return m_notifier.get(); }

    Result<void> post(std::function<void()> work) override
    {
        if (!m_loop_running)
            return Error { "the event loop is not running" };
        hand_to_main_loop(std::move(work));
        return {};
    }

    void set_spell_checking(bool enabled) override
    {
        if (m_web_context)
            gtk::set_spell_checking(m_web_context.get(), enabled);
    }

    void request_exit() override
    {
        auto result = post([this] {
            if (m_application)
                g_application_quit(G_APPLICATION(m_application.get()));
        });
        (void)result;
    }

    void end_instance() override
    {
        // The window is gone with the loop, which dropped its hold on the
        // application; releasing the application gives up its name on the
        // session bus.
        m_notifier.reset();
        close_window_keeping_storage();
        m_application.reset();
    }

private:
    void close_window_keeping_storage()
    {
        if (!m_window_widget)
            return;
        m_window.reset();
        auto* window = std::exchange(m_window_widget, nullptr);
        auto outcome = gtk::close_window_keeping_storage(window, storage_write_bound);
        (void)outcome;
    }

    // Ends the loop as Quit does; the source stays for a second signal.
    static gboolean on_ending_signal(gpointer user_data)
    {
        auto* self = static_cast<GtkShell*>(user_data);
        g_application_quit(G_APPLICATION(self->m_application.get()));
        return G_SOURCE_CONTINUE;
    }

    static void on_startup(GApplication*, gpointer user_data)
    {
        auto* self = static_cast<GtkShell*>(user_data);
        // Only the primary instance starts up; a second launch hands over
        // and ends at once.
        for (std::size_t index = 0; index < ending_signals.size(); ++index)
            self->m_signal_sources[index].reset(g_unix_signal_add(ending_signals[index], on_ending_signal, self));
        install_app_menu(self->m_application.get(), self->m_settings.product_name, self->m_settings.version);
        self->m_web_context = create_app_web_context();
        register_app_scheme(self->m_web_context.get(), self->m_settings.scheme, &self->m_settings.scheme_handler);
        start_spell_checking(self->m_web_context.get());
        stop_steady_caret_redraws(gtk_settings_get_default());
        // The application is registered by now, so its session bus is known
        // (null without one).
        GApplication* application = G_APPLICATION(self->m_application.get());
        self->m_notifier = create_freedesktop_notifier(g_application_get_dbus_connection(application),
            { .app_name = self->m_settings.product_name, .desktop_entry = self->m_settings.application_id },
            [self](std::string const& target) { self->tell(shell_event::NotificationActivated { target }); });
    }

    static void on_activate(GApplication*, gpointer user_data)
    {
        auto* self = static_cast<GtkShell*>(user_data);
        if (self->m_window) {
            self->tell(shell_event::Reopen {});
            return;
        }
        self->create_main_window();
        if (self->m_window) {
            self->start_watching_the_system();
            self->tell(shell_event::Ready {});
        }
    }

    static void on_shutdown(GApplication*, gpointer user_data)
    {
        static_cast<GtkShell*>(user_data)->m_notifier.reset();
    }

    static gboolean on_close_request(GtkWindow*, gpointer user_data)
    {
        ShellEvent event = shell_event::CloseRequested {};
        static_cast<GtkShell*>(user_data)->deliver(event);
        return std::get<shell_event::CloseRequested>(event).close_prevented ? TRUE : FALSE;
    }

    // For events nobody answers.
    void tell(ShellEvent event) { deliver(event); }
    void deliver(ShellEvent& event)
    {
        if (m_settings.event_handler)
            m_settings.event_handler(*this, event);
    }

    // What the system reports from now until the loop ends reaches the
    // handler as events.
    void start_watching_the_system()
    {
        m_system_events = SystemEventWatcher::start(
            [this](SystemEvent const& event) { tell(shell_event::SystemChanged { event }); });
        m_color_scheme = ColorSchemeWatcher::start(
            [this](ColorScheme scheme) { tell(shell_event::ColorSchemeChanged { scheme }); });
    }

    void create_main_window()
    {
        auto const& window_settings = m_settings.window;
        GtkWidget* window = gtk_application_window_new(m_application.get());
        gtk_window_set_title(GTK_WINDOW(window), window_settings.title.c_str());
        gtk_window_set_default_size(GTK_WINDOW(window), window_settings.width, window_settings.height);
        gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
        gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);

        GtkWidget* web_view = create_app_web_view(m_web_context.get(), m_web_view_setup);
        // The desktop's own answer comes later, over the bus; until then the
        // toolkit's theme is the best guess of what the page will look like.
        paint_web_view_background(WEBKIT_WEB_VIEW(web_view), toolkit_color_scheme());
        gtk_window_set_child(GTK_WINDOW(window), web_view);
        install_window_actions(GTK_APPLICATION_WINDOW(window), web_view,
            [this](std::string const& id) { tell(shell_event::ShortcutChosen { id }); });
        g_signal_connect(window, "close-request", G_CALLBACK(on_close_request), this);
        if (window_settings.icon_size > 0)
            set_window_icon_when_realized(GTK_WINDOW(window), window_settings.icon_rgba, window_settings.icon_size);

        m_window = std::make_unique<GtkAppWindow>(window_settings.label, GTK_WINDOW(window), WEBKIT_WEB_VIEW(web_view),
            m_web_view_setup);
        m_window_widget = GTK_WINDOW(window);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web_view), window_settings.start_url.c_str());
        // A hidden start still loads the page, so that it signs in and
        // listens while the window waits for the user.
        if (!window_settings.start_hidden)
            gtk_window_present(GTK_WINDOW(window));
    }

    ShellSettings m_settings;
    gtk::WebViewSetup m_web_view_setup;
    GObjectPtr<GtkApplication> m_application;
    GObjectPtr<WebKitWebContext> m_web_context;
    // Declared after the application, so that it goes first.
    std::unique_ptr<DesktopNotifier> m_notifier;
    std::unique_ptr<GtkAppWindow> m_window;
    GtkWindow* m_window_widget { nullptr };
    // Created once the window exists, so that a page that asks for the
    // scheme before then is answered at once.
    std::unique_ptr<ColorSchemeWatcher> m_color_scheme;
    std::unique_ptr<SystemEventWatcher> m_system_events;
    std::array<SourceId, ending_signals.size()> m_signal_sources;
    std::atomic<bool> m_loop_running { false };
};

}

std::unique_ptr<Shell> Shell::create(ShellSettings settings)
{
    return std::make_unique<gtk::GtkShell>(std::move(settings));
}

}
