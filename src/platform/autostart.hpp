#pragma once

#include "util/result.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace nomari::platform {

struct AutostartSettings {
    // Names the entry: the desktop's autostart entry is "<id>.desktop".
    std::string application_id;
    std::string product_name;
    // The program the entry starts, with the option that keeps its window
    // hidden.
    std::filesystem::path executable;
    std::string hidden_option;
    // Where the user's configuration lives; empty for the desktop's own
    // ($XDG_CONFIG_HOME, or ~/.config).
    std::filesystem::path config_home;
};

// Whether the program starts with the user's desktop session. The entry is
// the program's own and nothing else is touched: turning it off removes
// only that entry.
class Autostart {
public:
    virtual ~Autostart() = default;
    // Read from the entry on disk each time, so that a change made outside
    // the program shows.
    virtual Result<bool> is_enabled() const = 0;
    virtual Result<void> set_enabled(bool enabled) = 0;
};

std::unique_ptr<Autostart> create_autostart(AutostartSettings settings);

}
