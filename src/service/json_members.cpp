/*
 * Looks up members of parsed JSON replies by walking a path of object keys. string_at and
 * first_string_member both go through member_at, so every lookup shares its rule: a step into a
 * non-object, or a missing key, gives null.
 */
#include "service/json_members.hpp"

namespace nomari::service {

nlohmann::json const* member_at(nlohmann::json const& value, MemberPath path)
{
    nlohmann::json const* current = &value;
    for (auto step : path) {
        if (!current->is_object())
            return nullptr;
        auto found = current->find(std::string(step));
        if (found == current->end())
            return nullptr;
        current = &*found;
    }
    // An empty path returns the address of value itself.
    return current;
}

std::optional<std::string> string_at(nlohmann::json const& value, MemberPath path)
{
    auto const* member = member_at(value, path);
    if (member == nullptr || !member->is_string())
        return std::nullopt;
    return member->get<std::string>();
}

std::optional<std::string> first_string_member(nlohmann::json const& object,
    std::initializer_list<std::string_view> names)
{
    for (auto name : names) {
        if (auto text = string_at(object, { name }))
            return text;
    }
    return std::nullopt;
}

}
