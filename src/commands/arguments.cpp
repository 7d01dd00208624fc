/*
 * Reads typed members from a command's JSON argument object. Both extractors share find_argument's
 * checks, so every failure message begins with the same prefix naming the argument and the
 * command.
 */
#include "commands/arguments.hpp"

namespace nomari::commands {

namespace {

// The named member of the argument object, of the JSON type `expected`
// (named `expected_name` in the failure).
Result<nlohmann::json const*> find_argument(nlohmann::json const& arguments, std::string_view command,
    std::string_view name, nlohmann::json::value_t expected, std::string_view expected_name)
{
    std::string const prefix = "invalid args `" + std::string(name) + "` for command `" + std::string(command) + "`: ";
    if (!arguments.is_object())
        return Error { prefix + "the arguments are not an object" };
    auto const member = arguments.find(name);
    if (member == arguments.end())
        return Error { prefix + "command " + std::string(command) + " missing required key " + std::string(name) };
    // The type must match exactly: a string "true" is refused as a boolean, and a null member
    // fails as the wrong type, not as missing.
    if (member->type() != expected)
        return Error { prefix + "expected " + std::string(expected_name) + ", found "
            + std::string(member->type_name()) };
    // The pointer refers into `arguments`, so it stays valid only while that object lives
    // unchanged.
    return &*member;
}

}

Result<std::string> extract_string_argument(nlohmann::json const& arguments, std::string_view command,
    std::string_view name)
{
    TRY_ASSIGN(auto const* member,
        find_argument(arguments, command, name, nlohmann::json::value_t::string, "a string"));
    // The type was checked above, so this conversion cannot fail on the type.
    return member->get<std::string>();
}

Result<bool> extract_bool_argument(nlohmann::json const& arguments, std::string_view command, std::string_view name)
{
    TRY_ASSIGN(auto const* member,
        find_argument(arguments, command, name, nlohmann::json::value_t::boolean, "a boolean"));
    return member->get<bool>();
}

}
