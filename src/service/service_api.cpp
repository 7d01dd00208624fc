/*
 * Wraps the service's endpoints. Each call joins the settings' origin and a path, sends the
 * request through send_json_request, and picks members from the JSON reply. get_account reshapes
 * the /api/me reply into the page's account object with normalized workspaces and a chosen active
 * workspace. The token and workspace calls try the success member first, then the reply's error
 * text, then a fixed message.
 */
#include "service/service_api.hpp"

#include "service/json_members.hpp"
#include "service/normalize_workspaces.hpp"

namespace nomari::service {

namespace {

// The name the page shows when the account has no workspace at all.
constexpr char const* fallback_workspace_name = "nomari";

// get_account fills an empty active_id from the first workspace before calling this, so an id that
// matches no record falls back to the first record's name. Every record's name is a string because
// normalize_workspaces always sets it.
std::string chosen_workspace_name(nlohmann::json const& workspaces, std::string const& active_id)
{
    if (workspaces.empty())
        return fallback_workspace_name;
    for (auto const& record : workspaces) {
        if (record["id"] == active_id)
            return record["name"].get<std::string>();
    }
    return workspaces.front()["name"].get<std::string>();
}

}

Result<nlohmann::json> send_service_request(ServiceSettings const& settings, HttpMethod method, std::string const& path,
    std::optional<std::string> bearer_token, std::optional<nlohmann::json> body)
{
    // No separator is added between origin and path, so each caller's path starts with a slash.
    JsonRequest request { method, settings.origin + path, std::move(bearer_token), std::move(body) };
    return send_json_request(request, RequestOptions { settings.limits, settings.test_ca_file });
}

Result<nlohmann::json> fetch_account_reply(ServiceSettings const& settings, std::string const& jwt)
{
    return send_service_request(settings, HttpMethod::Get, "/api/me", jwt, std::nullopt);
}

Result<nlohmann::json> get_account(ServiceSettings const& settings, std::string const& jwt)
{
    TRY_ASSIGN(auto reply, fetch_account_reply(settings, jwt));

    auto active_id = string_at(reply, { "activeWorkspaceId" }).value_or("");
    auto workspaces = normalize_workspaces(reply, active_id);
    // normalize_workspaces has already run with the empty id, so the fallback workspace chosen
    // here never had its role raised from the reply's active role.
    if (active_id.empty() && !workspaces.empty())
        active_id = workspaces.front()["id"].get<std::string>();
    auto ws_name = chosen_workspace_name(workspaces, active_id);
    auto const* settings_member = member_at(reply, { "settings" });

    return nlohmann::json {
        { "name", string_at(reply, { "user", "name" }).value_or("") },
        { "email", string_at(reply, { "user", "email" }).value_or("") },
        { "wsName", ws_name },
        { "activeWorkspaceId", active_id },
        { "workspaces", std::move(workspaces) },
        { "settings", settings_member ? *settings_member : nlohmann::json(nullptr) },
    };
}

Result<std::string> get_worker_token(ServiceSettings const& settings, std::string const& jwt, std::string const& org_id)
{
    TRY_ASSIGN(auto reply,
        send_service_request(settings, HttpMethod::Post, "/api/auth/worker-token", jwt,
            nlohmann::json { { "orgId", org_id } }));
    if (auto token = string_at(reply, { "token" }))
        return *token;
    if (auto error = string_at(reply, { "error" }))
        return Error { *error };
    return Error { "worker-token 발급 실패" };
}

Result<std::string> create_workspace(ServiceSettings const& settings, std::string const& jwt, std::string const& name)
{
    TRY_ASSIGN(auto reply,
        send_service_request(settings, HttpMethod::Post, "/api/workspaces", jwt, nlohmann::json { { "name", name } }));
    // A nested workspace.id is preferred over a top-level id, and either one outranks an error
    // member.
    if (auto id = string_at(reply, { "workspace", "id" }))
        return *id;
    if (auto id = string_at(reply, { "id" }))
        return *id;
    if (auto error = string_at(reply, { "error" }))
        return Error { *error };
    return Error { "워크스페이스 생성 실패" };
}

}
