#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nomari {

// Writes every byte other than the unreserved characters of URLs (A-Z, a-z,
// 0-9, "-", ".", "_", "~") as "%" and two upper-case hexadecimal digits.
std::string percent_encode(std::string_view text);

// Turns each "%" followed by two hexadecimal digits (either case) into that
// byte; any other "%" stays as it is and "+" stays "+". The result is bytes,
// not necessarily UTF-8.
std::string percent_decode(std::string_view text);

}
