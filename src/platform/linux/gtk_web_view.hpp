#pragma once

#include "platform/shell.hpp"

#include <gtk/gtk.h>
#include <string>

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

// Registers the application's scheme on the default web context; must run
// once before the first web view loads anything.
void register_app_scheme(std::string const& scheme, SchemeRequestHandler const* handler);

// A web view with persistent storage, the command bridge in its own script
// world, and navigation held to the allowed origins. The setup must outlive
// the view.
GtkWidget* create_app_web_view(WebViewSetup const& setup);

}
