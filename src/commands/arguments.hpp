#pragma once

#include "util/result.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace nomari::commands {

// The named member of a call's argument object, which must be present and a
// JSON string (the empty string included). Extra members are ignored. The
// failure names the command and the argument.
Result<std::string> extract_string_argument(nlohmann::json const& arguments, std::string_view command,
    std::string_view name);

// The same for a member that must be a JSON boolean.
Result<bool> extract_bool_argument(nlohmann::json const& arguments, std::string_view command, std::string_view name);

}
