#pragma once

#include <string>
#include <string_view>

namespace nomari::auth {

struct AuthorizationRequest {
    std::string_view endpoint;
    std::string_view client_id;
    std::string_view redirect_uri;
    std::string_view code_challenge;
};

// Google's consent page for this attempt. There is no `state` parameter:
// the PKCE verifier alone binds the code to the attempt.
std::string authorization_url(AuthorizationRequest const& request);

}
