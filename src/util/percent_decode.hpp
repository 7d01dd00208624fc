#pragma once

#include <string>
#include <string_view>

namespace nomari::util {

// Replaces each "%" followed by two hex digits with that byte. A "%" without
// two hex digits stays as it is, and "+" is not a space.
std::string percent_decode(std::string_view text);

}
