// The baseline for the start-up benchmark: the least a GTK 4 program can do
// to show a WebKitGTK page. One application window of the product's size
// holding one web view, which loads an almost empty page whose only script
// asks the loopback server for the update manifest. That request is the same
// "page script is running" signal the product gives, so both programs are
// timed to the same kind of event.
//
// With BARE_WEBVIEW_TEXTAREA=1 in the environment the page also holds one
// focused text area, the baseline for the idle benchmark: a caret blinking
// in a web view costs what it costs, and the product is measured against
// that, not against a page with nothing to draw.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace {

constexpr char const* application_id = "com.hollyfern.nomaribench.bare";
constexpr int window_width = 1040;
constexpr int window_height = 720;

// The page lives at the server's origin, so the request needs no CORS.
constexpr char const* page_base_uri = "http://127.0.0.1:8787/";
constexpr char const* page_html
    = "<!doctype html><html><head><meta charset=\"utf-8\"><title>bare</title></head><body>"
      "<script>fetch('/desktop/latest.json').catch(() => {});</script></body></html>";
constexpr char const* textarea_page_html
    = "<!doctype html><html><head><meta charset=\"utf-8\"><title>bare</title></head><body>"
      "<textarea autofocus rows=\"3\" cols=\"60\"></textarea>"
      "<script>document.querySelector('textarea').focus();"
      "fetch('/desktop/latest.json').catch(() => {});</script></body></html>";

bool wants_textarea()
{
    char const* value = g_getenv("BARE_WEBVIEW_TEXTAREA");
    return value != nullptr && g_strcmp0(value, "1") == 0;
}

void on_activate(GtkApplication* application, gpointer)
{
    GtkWidget* window = gtk_application_window_new(application);
    gtk_window_set_title(GTK_WINDOW(window), "bare web view");
    gtk_window_set_default_size(GTK_WINDOW(window), window_width, window_height);

    GtkWidget* view = webkit_web_view_new();
    gtk_window_set_child(GTK_WINDOW(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), wants_textarea() ? textarea_page_html : page_html, page_base_uri);
    gtk_window_present(GTK_WINDOW(window));
    // The page's focus only shows a caret while the view itself has the keyboard.
    gtk_widget_grab_focus(view);
}

}

int main()
{
    GtkApplication* application = gtk_application_new(application_id, G_APPLICATION_DEFAULT_FLAGS);
    g_signal_connect(application, "activate", G_CALLBACK(on_activate), nullptr);
    int const status = g_application_run(G_APPLICATION(application), 0, nullptr);
    g_object_unref(application);
    return status;
}
