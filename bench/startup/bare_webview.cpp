// The baseline for the start-up benchmark: the least a GTK 4 program can do
// to show a WebKitGTK page. One application window of the product's size
// holding one web view, which loads an almost empty page whose only script
// asks the loopback server for the update manifest. That request is the same
// "page script is running" signal the product gives, so both programs are
// timed to the same kind of event.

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

void on_activate(GtkApplication* application, gpointer)
{
    GtkWidget* window = gtk_application_window_new(application);
    gtk_window_set_title(GTK_WINDOW(window), "bare web view");
    gtk_window_set_default_size(GTK_WINDOW(window), window_width, window_height);

    GtkWidget* view = webkit_web_view_new();
    gtk_window_set_child(GTK_WINDOW(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page_html, page_base_uri);
    gtk_window_present(GTK_WINDOW(window));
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
