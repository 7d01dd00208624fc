#pragma once

// Reading members of the service's replies, whose shape we do not control.
// A path such as {"user", "name"} is walked step by step; a missing step or
// a step that is not an object makes the member absent. Only JSON strings
// count as strings, the empty string included.

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace nomari::service {

using MemberPath = std::initializer_list<std::string_view>;

nlohmann::json const* member_at(nlohmann::json const& value, MemberPath path);

std::optional<std::string> string_at(nlohmann::json const& value, MemberPath path);

// The first of the named members of `object` that is a string.
std::optional<std::string> first_string_member(nlohmann::json const& object,
    std::initializer_list<std::string_view> names);

}
