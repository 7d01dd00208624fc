#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace nomari::service {

// Turns the account reply's `workspaces` entries, whose member names vary
// between camel case, snake case and older names, into records with fixed
// members: id, name, role (owner, admin or member), department, plan,
// planStatus, agentStatus. Entries without a non-empty string id are dropped;
// the order is kept. The active workspace's "member" role is raised to the
// reply's `active`.`role` when that is exactly "owner" or "admin".
// Returns a JSON array; not an array of workspaces gives an empty one.
nlohmann::json normalize_workspaces(nlohmann::json const& account_reply, std::string const& active_workspace_id);

}
