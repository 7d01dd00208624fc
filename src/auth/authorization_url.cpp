/*
 * Builds the browser URL for a PKCE authorization request: the endpoint followed by fixed and
 * request-specific query parameters.
 */
#include "auth/authorization_url.hpp"

#include "util/percent_encoding.hpp"

namespace nomari::auth {

std::string authorization_url(AuthorizationRequest const& request)
{
    std::string url(request.endpoint);
    url += "?client_id=";
    url += request.client_id;
    url += "&redirect_uri=";
    // Only redirect_uri and the scope are percent-encoded; client_id and code_challenge are
    // appended as given.
    url += percent_encode(request.redirect_uri);
    url += "&response_type=code&scope=";
    url += percent_encode("openid email profile");
    url += "&code_challenge=";
    url += request.code_challenge;
    url += "&code_challenge_method=S256&access_type=offline&prompt=select_account";
    return url;
}

}
