#pragma once

#include "util/result.hpp"

#include <string>
#include <string_view>

namespace nomari::update {

// Reads an RFC 3339 date-time ("2024-05-01T10:20:30.5+09:00") and writes it
// again in one canonical form: upper-case "T", the fraction without trailing
// zeros, and "Z" for a zero offset. Anything that is not a valid date-time
// (wrong shape, day 31 of April, hour 24) is an error.
Result<std::string> normalize_rfc3339(std::string_view text);

}
