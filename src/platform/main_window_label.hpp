#pragma once

#include <string_view>

namespace nomari::platform {

// The label of the program's one window. Bridge calls carry the label of
// the window whose page made them, and the permission table grants the
// facilities' commands by it.
inline constexpr std::string_view main_window_label = "main";

}
