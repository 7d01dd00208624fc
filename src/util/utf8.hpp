#pragma once

#include <string>
#include <string_view>

namespace nomari::util {

// The bytes as UTF-8 text, each maximal invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}
