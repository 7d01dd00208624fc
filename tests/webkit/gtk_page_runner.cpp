// The page runner on GTK 4 and WebKitGTK: one window, one web view with an
// ephemeral network session, and a script message handler named "runner"
// through which the page sends its report.

#include "page_runner.hpp"

#include "platform/linux/gobject_ptr.hpp"
#include "platform/linux/gtk_web_view.hpp"
#include "util/c_handle.hpp"

#include <gtk/gtk.h>
#include <optional>
#include <string>
#include <webkit/webkit.h>

namespace nomari::test {

namespace {

using platform::gtk::GObjectPtr;

// The name must match the "::runner" detail of the signal connected in run(), or posted messages
// reach no handler.
constexpr char const* handler_name = "runner";

using MainLoop = util::CHandle<GMainLoop, g_main_loop_unref>;
using Window = util::CHandle<GtkWindow, gtk_window_destroy>;

// Takes ownership of error: copies its message, then frees it. A null error gives "unknown error",
// so callers can pass whatever a finish call left in its out parameter.
std::string take_error_text(GError* error)
{
    std::string text = error ? error->message : "unknown error";
    if (error)
        g_error_free(error);
    return text;
}

// One run: everything it creates is released when it ends, whichever way
// the run ended.
class PageRun {
public:
    // Only creates the loop, the content manager, the ephemeral session and the context; the
    // window, the view and every signal connection are made in run(). The request is held by
    // reference, so it must outlive the PageRun.
    explicit PageRun(PageRunRequest const& request)
        : m_request(request)
        , m_loop(g_main_loop_new(nullptr, FALSE))
        , m_content(GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new()))
        , m_session(GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral()))
        , m_context(platform::gtk::create_app_web_context())
    {
    }

    // Every callback receives this object's address as user data, so copies are not allowed.
    PageRun(PageRun const&) = delete;
    PageRun& operator=(PageRun const&) = delete;

    ~PageRun()
    {
        // The source id is zero once on_timeout has fired, so a source that has already ended is
        // not removed again.
        if (m_timeout_source != 0)
            g_source_remove(m_timeout_source);
        // Disconnecting by data keeps signals emitted while the view and window are torn down from
        // reaching this object.
        g_signal_handlers_disconnect_by_data(m_content.get(), this);
        if (m_view)
            g_signal_handlers_disconnect_by_data(m_view, this);
        // The window owns the web view; destroying it ends both.
        m_window.reset();
    }

    // Connects the handler and the view, shows the window and arms the timeout, then blocks in the
    // main loop until finish() quits it. It returns whatever finish() stored.
    Result<std::string> run()
    {
        // Registered before the view is built and before the load starts, so the handler exists
        // when the page's scripts run.
        webkit_user_content_manager_register_script_message_handler(m_content.get(), handler_name, nullptr);
        g_signal_connect(m_content.get(), "script-message-received::runner", G_CALLBACK(on_message), this);

        // The context, session and content manager are passed as properties when the view is
        // created, because that is when the view takes them.
        m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context.get(), "network-session",
            m_session.get(), "user-content-manager", m_content.get(), nullptr));
        g_signal_connect(m_view, "load-changed", G_CALLBACK(on_load_changed), this);
        g_signal_connect(m_view, "load-failed", G_CALLBACK(on_load_failed), this);
        g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);

        // The view becomes the window's child, which is why the destructor only destroys the
        // window.
        m_window.reset(GTK_WINDOW(gtk_window_new()));
        gtk_window_set_title(m_window.get(), "page runner");
        gtk_window_set_default_size(m_window.get(), m_request.width, m_request.height);
        gtk_window_set_child(m_window.get(), GTK_WIDGET(m_view));
        gtk_window_present(m_window.get());

        // Armed before the load starts, so the limit covers the load, the report and any snapshot.
        // For example, a timeout of 60 gives a 60 s source.
        m_timeout_source = g_timeout_add_seconds(static_cast<guint>(m_request.timeout.count()), on_timeout, this);
        webkit_web_view_load_uri(m_view, m_request.url.c_str());
        g_main_loop_run(m_loop.get());
        return std::move(m_outcome);
    }

private:
    // Only the first outcome counts. A later error, such as a load failure after the report or a
    // timeout during the snapshot, is ignored. Quitting the loop lets run() return.
    void finish(Result<std::string> outcome)
    {
        if (m_finished)
            return;
        m_finished = true;
        m_outcome = std::move(outcome);
        g_main_loop_quit(m_loop.get());
    }

    void fail(std::string text) { finish(Error { std::move(text) }); }

    static void on_message(WebKitUserContentManager*, JSCValue* value, gpointer data)
    {
        auto* run = static_cast<PageRun*>(data);
        // Only the first report is taken, so messages posted while a snapshot is pending are
        // dropped.
        if (run->m_finished || run->m_report)
            return;
        // The page is asked for JSON text; an object is turned into it here.
        char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
        run->m_report = std::string(text ? text : "null");
        g_free(text);
        // Without a snapshot path the report ends the run at once. Otherwise finishing waits for
        // on_snapshot, and the timeout stays armed until then.
        if (!run->m_request.snapshot_path) {
            run->finish(*run->m_report);
            return;
        }
        // The snapshot is drawn from the page as it is now, after the
        // script that posted the report has run.
        webkit_web_view_get_snapshot(run->m_view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            on_snapshot, run);
    }

    // The report is returned only after the PNG is written. If getting the texture or saving it
    // fails, an error replaces the report.
    static void on_snapshot(GObject* source, GAsyncResult* result, gpointer data)
    {
        auto* run = static_cast<PageRun*>(data);
        GError* error = nullptr;
        auto texture = GObjectPtr<GdkTexture>::adopt(
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error));
        if (!texture) {
            run->fail("no snapshot of the page: " + take_error_text(error));
            return;
        }
        if (!gdk_texture_save_to_png(texture.get(), run->m_request.snapshot_path->c_str())) {
            run->fail("cannot write the snapshot to " + *run->m_request.snapshot_path);
            return;
        }
        run->finish(*run->m_report);
    }

    // A server's error page loads like any other: its status is checked
    // once the response is in.
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
    {
        // Committed is the first load event at which the main resource has a response to check.
        if (event != WEBKIT_LOAD_COMMITTED)
            return;
        WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
        WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
        // A missing response counts as status 0 and passes. A 404 fails the run with "the page
        // answered HTTP 404: " followed by the URI.
        guint const status = response ? webkit_uri_response_get_status_code(response) : 0;
        if (status >= 400) {
            static_cast<PageRun*>(data)->fail(
                "the page answered HTTP " + std::to_string(status) + ": " + webkit_web_view_get_uri(view));
        }
    }

    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer data)
    {
        static_cast<PageRun*>(data)->fail(std::string("cannot load ") + uri + ": " + error->message);
        // Returning TRUE stops further handlers, including WebKit's own error page, once the
        // failure is recorded.
        return TRUE;
    }

    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data)
    {
        // Every reason other than the memory limit, a crash included, gets the general text.
        static_cast<PageRun*>(data)->fail(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                ? "the web process ran out of memory"
                : "the web process ended");
    }

    static gboolean on_timeout(gpointer data)
    {
        auto* run = static_cast<PageRun*>(data);
        // Cleared first, because returning G_SOURCE_REMOVE already ends the source and the
        // destructor must not remove it.
        run->m_timeout_source = 0;
        run->fail("the page sent no report within " + std::to_string(run->m_request.timeout.count()) + " s ("
            + run->m_request.url + ")");
        return G_SOURCE_REMOVE;
    }

    PageRunRequest const& m_request;
    MainLoop m_loop;
    GObjectPtr<WebKitUserContentManager> m_content;
    GObjectPtr<WebKitNetworkSession> m_session;
    GObjectPtr<WebKitWebContext> m_context;
    Window m_window;
    // Borrowed pointer; the window owns the view once it is set as the window's child.
    WebKitWebView* m_view { nullptr };
    guint m_timeout_source { 0 };
    // Set by the first message and read by on_snapshot when it finishes the run.
    std::optional<std::string> m_report;
    bool m_finished { false };
    // This is what run() returns if the loop quits without finish() storing an outcome.
    Result<std::string> m_outcome { Error { "the run did not finish" } };
};

}

Result<std::string> run_page(PageRunRequest const& request)
{
    // The check fails when no display can be opened. The message names DISPLAY or says that it is
    // unset.
    if (!gtk_init_check()) {
        char const* display = g_getenv("DISPLAY");
        return Error { std::string("cannot open the display ") + (display ? display : "(DISPLAY is not set)") };
    }
    // The run lives on this stack frame, so everything it created is released when run_page
    // returns.
    PageRun run(request);
    return run.run();
}

}
