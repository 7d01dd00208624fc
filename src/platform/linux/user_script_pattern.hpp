#pragma once

#include <string>

namespace nomari::platform::gtk {

// The pattern under which WebKit injects a user script into the pages of an
// origin ("scheme://host[:port]"). WebKit matches a pattern's host against a
// URL's host without its port, so a pattern naming a port never matches: the
// port is dropped here and left to the navigation policy and the bridge's
// own origin check.
std::string user_script_pattern(std::string const& origin);

}
