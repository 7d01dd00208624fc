#pragma once

#include "platform/linux/gobject_ptr.hpp"
#include "platform/shell.hpp"

#include <gtk/gtk.h>
#include <string>
#include <webkit/webkit.h>

namespace nomari::platform::gtk {

struct WebViewSetup {
    std::string window_label;
    std::string page_origin;
    std::vector<std::string> allowed_origins;
    std::string storage_name;
    bool developer_tools { false };
    SchemeRequestHandler const* scheme_handler { nullptr };
    CommandHandler const* command_handler { nullptr };
};

// The web context of the application's views. WebKit's default context
// cannot take the memory settings it needs.
GObjectPtr<WebKitWebContext> create_app_web_context();

// Registers the application's scheme on `context`; must run once before
// the first web view loads anything.
void register_app_scheme(WebKitWebContext* context, std::string const& scheme, SchemeRequestHandler const* handler);

// A web view in `context` with persistent storage, the command bridge in its
// own script world, and navigation held to the allowed origins. The setup
// must outlive the view.
GtkWidget* create_app_web_view(WebKitWebContext* context, WebViewSetup const& setup);

// Dispatches `nomari-bridge:event` with `detail_json` as its detail on the
// document of the view's top frame, from the bridge's script world, when the
// view shows a page of an allowed origin. Returns whether it was sent.
bool send_page_event(WebKitWebView* view, WebViewSetup const& setup, std::string const& detail_json);

}
