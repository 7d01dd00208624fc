#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nomari::commands {

// Who may call the facilities' own commands (updater, process). The
// application's commands need no entry.
struct PermissionGrant {
    std::string window_pattern;
    bool local_origin_only { true };
    std::vector<std::string> commands;
};

class PermissionTable {
public:
    explicit PermissionTable(std::vector<PermissionGrant> grants);

    bool allows(std::string_view command, std::string_view window_label, bool from_local_page) const;

private:
    std::vector<PermissionGrant> m_grants;
};

// The table the program is built with: the window "main", local page only,
// gets the commands of the updater, the process facility, the notices, the
// start at login and the spell checker.
PermissionTable default_permission_table();

// "*" matches any run of characters; everything else matches itself.
bool label_matches(std::string_view pattern, std::string_view label);

}
