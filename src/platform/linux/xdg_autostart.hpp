#pragma once

#include "util/result.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace nomari::platform::xdg {

// The value of an Exec key that runs `program` with `option`: the program
// quoted as the Desktop Entry format asks, then escaped as a string
// value. Fails for a path no Exec line can hold (a newline, a NUL).
Result<std::string> exec_value(std::filesystem::path const& program, std::string_view option);

// Whether the text of an autostart entry asks for a start: a desktop that
// honours the entry starts the program unless `Hidden` is true or GNOME's
// `X-GNOME-Autostart-enabled` is false in its [Desktop Entry] group.
bool entry_starts_program(std::string_view entry_text);

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
std::filesystem::path user_config_home();

}
