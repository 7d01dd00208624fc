#pragma once

#include "service/service_api.hpp"
#include "util/result.hpp"

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace nomari::auth {

// Hands a URL to the user's browser; fails with the system's description.
using BrowserOpener = std::function<Result<void>(std::string const& url)>;

struct GoogleLoginSettings {
    service::ServiceSettings service;
    std::string oauth_client_id;
    std::string authorization_endpoint;
    BrowserOpener open_browser;
    std::chrono::seconds redirect_wait_limit { 300 };
};

// The whole desktop sign-in: loopback listener, PKCE, browser, code exchange
// and account lookup. Resolves with the page's SignInResult object. Blocks
// the calling thread for up to `redirect_wait_limit` while the browser is
// out: call it from the blocking pool.
Result<nlohmann::json> google_login(GoogleLoginSettings const& settings);

}
