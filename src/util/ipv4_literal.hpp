#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace nomari {

// The address written as four decimal parts, each 0 to 255 without leading
// zeros ("127.0.0.1"), the one form every reader of URLs takes for the same
// address. Nothing for any other text, shorter, octal and hexadecimal forms
// included: readers differ on those, some taking them for host names.
std::optional<std::array<std::uint8_t, 4>> parse_dotted_decimal_ipv4(std::string_view text);

}
