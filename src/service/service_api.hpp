#pragma once

#include "util/result.hpp"

#include <nlohmann/json.hpp>
#include <string>

namespace nomari::service {

// Where service requests go. `test_ca_file` is a seam for tests only: the
// program leaves it empty and every request uses the system trust store.
struct ServiceSettings {
    std::string origin;
    std::string test_ca_file;
};

// GET /api/me, answered as the page's AccountInfo object.
Result<nlohmann::json> get_account(ServiceSettings const& settings, std::string const& jwt);

// POST /api/auth/worker-token: the opaque token the page puts into the worker URL.
Result<std::string> get_worker_token(ServiceSettings const& settings, std::string const& jwt, std::string const& org_id);

// POST /api/workspaces: the new workspace's id.
Result<std::string> create_workspace(ServiceSettings const& settings, std::string const& jwt, std::string const& name);

}
