/*
 * Rewrites each workspace entry of the account reply into a record with fixed member names, using
 * a default wherever a member is absent or not a string. normalize_workspaces walks the array,
 * normalize_entry builds each record, and reduced_role folds every role into owner, admin or
 * member.
 */
#include "service/normalize_workspaces.hpp"

#include "service/json_members.hpp"

#include <optional>

namespace nomari::service {

namespace {

// Only the letters A to Z change; bytes outside ASCII, such as UTF-8 sequences, pass through
// untouched.
std::string ascii_lower(std::string text)
{
    for (char& character : text) {
        if (character >= 'A' && character <= 'Z')
            character = static_cast<char>(character - 'A' + 'a');
    }
    return text;
}

bool is_elevated_role(std::string const& role)
{
    return role == "owner" || role == "admin";
}

std::string reduced_role(nlohmann::json const& entry)
{
    // The first listed member that is a string wins. An entry with role "Guest" and org_role
    // "admin" gives "guest", which becomes "member". A missing role also becomes "member".
    auto role = ascii_lower(
        first_string_member(entry, { "role", "member_role", "my_role", "orgRole", "org_role" }).value_or("member"));
    return is_elevated_role(role) ? role : "member";
}

std::optional<nlohmann::json> normalize_entry(nlohmann::json const& entry, std::string const& active_workspace_id,
    std::optional<std::string> const& active_role)
{
    auto id = first_string_member(entry, { "id", "org_id" }).value_or("");
    if (id.empty())
        return std::nullopt;

    auto role = reduced_role(entry);
    // The active role is compared as the service wrote it: "Owner" does not promote.
    if (id == active_workspace_id && role == "member" && active_role && is_elevated_role(*active_role))
        role = *active_role;

    // A missing or non-string department becomes JSON null, not an empty string.
    auto department = string_at(entry, { "department" });
    return nlohmann::json {
        { "id", id },
        { "name", first_string_member(entry, { "name", "org_name" }).value_or("워크스페이스") },
        { "role", role },
        { "department", department ? nlohmann::json(*department) : nlohmann::json(nullptr) },
        { "plan", string_at(entry, { "plan" }).value_or("free") },
        { "planStatus", first_string_member(entry, { "planStatus", "plan_status" }).value_or("none") },
        { "agentStatus", first_string_member(entry, { "agentStatus", "agent_status" }).value_or("none") },
    };
}

}

nlohmann::json normalize_workspaces(nlohmann::json const& account_reply, std::string const& active_workspace_id)
{
    auto records = nlohmann::json::array();
    auto const* entries = member_at(account_reply, { "workspaces" });
    if (entries == nullptr || !entries->is_array())
        return records;

    // Read once and shared by all entries, but only the entry whose id matches the active id uses
    // it.
    auto active_role = string_at(account_reply, { "active", "role" });
    for (auto const& entry : *entries) {
        if (auto record = normalize_entry(entry, active_workspace_id, active_role))
            records.push_back(std::move(*record));
    }
    return records;
}

}
