/*
 * Picks the org id and workspace name a sign-in starts with from the account reply, falling back
 * step by step rather than failing.
 */
#include "auth/starting_workspace.hpp"

#include "service/json_members.hpp"

namespace nomari::auth {

using service::member_at;
using service::string_at;

namespace {

constexpr char const* fallback_workspace_name = "nomari";

}

StartingWorkspace starting_workspace(nlohmann::json const& account_reply)
{
    auto const* workspaces = member_at(account_reply, { "workspaces" });
    bool has_entries = workspaces != nullptr && workspaces->is_array() && !workspaces->empty();

    StartingWorkspace start;
    // An `activeWorkspaceId` that is not a string counts as absent; with no active id and no
    // entries, org_id stays empty.
    if (auto active = string_at(account_reply, { "activeWorkspaceId" }))
        start.org_id = *active;
    else if (has_entries)
        start.org_id = string_at(workspaces->front(), { "id" }).value_or("");

    if (!has_entries) {
        start.ws_name = fallback_workspace_name;
        return start;
    }
    auto const* chosen = &workspaces->front();
    for (auto const& entry : *workspaces) {
        // When no entry matches, as with active id "w9" among "w1" and "w2", the first entry's
        // name is used while org_id stays "w9".
        if (string_at(entry, { "id" }) == start.org_id) {
            chosen = &entry;
            break;
        }
    }
    start.ws_name = string_at(*chosen, { "name" }).value_or(fallback_workspace_name);
    return start;
}

}
