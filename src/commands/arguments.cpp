#include "commands/arguments.hpp"

namespace nomari::commands {

Result<std::string> extract_string_argument(nlohmann::json const& arguments, std::string_view command,
    std::string_view name)
{
    std::string const prefix = "invalid args `" + std::string(name) + "` for command `" + std::string(command) + "`: ";
    if (!arguments.is_object())
        return Error { prefix + "the arguments are not an object" };
    auto const member = arguments.find(name);
    if (member == arguments.end())
        return Error { prefix + "command " + std::string(command) + " missing required key " + std::string(name) };
    if (!member->is_string())
        return Error { prefix + "expected a string, found " + std::string(member->type_name()) };
    return member->get<std::string>();
}

}
