#pragma once

#include "service/http_client.hpp"
#include "util/result.hpp"

#include <nlohmann/json.hpp>
#include <string>

namespace nomari::service {

// Where service requests go. `test_ca_file` is a seam for tests only: the
// program leaves it empty and every request uses the system trust store.
// `limits` keeps its defaults in the program; tests shorten it.
struct ServiceSettings {
    std::string origin;
    std::string test_ca_file;
    RequestLimits limits;
};

// GET /api/me, answered as the page's AccountInfo object.
Result<nlohmann::json> get_account(ServiceSettings const& settings, std::string const& jwt);

// POST /api/auth/worker-token: the opaque token the page puts into the worker URL.
Result<std::string> get_worker_token(ServiceSettings const& settings, std::string const& jwt,
    std::string const& org_id);

// POST /api/workspaces: the new workspace's id.
Result<std::string> create_workspace(ServiceSettings const& settings, std::string const& jwt, std::string const& name);

// GET /api/me with `jwt` as bearer token: the reply exactly as the service
// sent it. Shared by get_account and the sign-in.
Result<nlohmann::json> fetch_account_reply(ServiceSettings const& settings, std::string const& jwt);

// A request to `path` under the service origin with the settings' trust and
// limits.
Result<nlohmann::json> send_service_request(ServiceSettings const& settings, HttpMethod method, std::string const& path,
    std::optional<std::string> bearer_token, std::optional<nlohmann::json> body);

}
