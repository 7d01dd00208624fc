/*
 * Decides from a list of grants whether a window may call a permission-gated command, and builds
 * the program's default table with a single grant. Each grant pairs a window label pattern with a
 * command list and a local-origin flag.
 */
#include "commands/permission_table.hpp"

#include "commands/facility_commands.hpp"
#include "platform/main_window_label.hpp"

#include <algorithm>

namespace nomari::commands {

PermissionTable::PermissionTable(std::vector<PermissionGrant> grants)
    : m_grants(std::move(grants))
{
}

bool PermissionTable::allows(std::string_view command, std::string_view window_label, bool from_local_page) const
{
    // A call passes when any one grant matches: the page must be local unless the grant allows
    // other origins, the label must fit the pattern, and the command must be listed. An empty
    // table allows nothing.
    return std::any_of(m_grants.begin(), m_grants.end(), [&](PermissionGrant const& grant) {
        return (from_local_page || !grant.local_origin_only) && label_matches(grant.window_pattern, window_label)
            && std::find(grant.commands.begin(), grant.commands.end(), command) != grant.commands.end();
    });
}

PermissionTable default_permission_table()
{
    std::vector<std::string> commands;
    for (auto name : facility_command_names())
        commands.emplace_back(name);
    return PermissionTable({ PermissionGrant { std::string(platform::main_window_label), true, std::move(commands) } });
}

bool label_matches(std::string_view pattern, std::string_view label)
{
    if (pattern.empty())
        return label.empty();
    // A leading '*' tries every split, from consuming nothing up to the whole label, so "ma*"
    // matches both "main" and "ma".
    if (pattern.front() == '*') {
        for (std::size_t skip = 0; skip <= label.size(); ++skip) {
            if (label_matches(pattern.substr(1), label.substr(skip)))
                return true;
        }
        return false;
    }
    return !label.empty() && pattern.front() == label.front() && label_matches(pattern.substr(1), label.substr(1));
}

}
