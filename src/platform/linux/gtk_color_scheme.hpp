#pragma once

#include "platform/color_scheme.hpp"
#include "platform/linux/portal_color_scheme.hpp"

#include <string_view>

namespace nomari::platform::gtk {

// Whether a GTK theme is the dark variant by its name: "Adwaita-dark" or
// "Adwaita:dark" (any case), as GTK itself names them.
bool theme_name_is_dark(std::string_view theme_name);

// What GTK's settings alone say: its dark-theme preference or a dark theme.
ColorScheme toolkit_color_scheme();

// The desktop's preference where it states one, the toolkit's otherwise.
ColorScheme effective_color_scheme(PortalPreference portal, bool toolkit_prefers_dark);

}
