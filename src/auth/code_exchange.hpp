#pragma once

#include "service/service_api.hpp"
#include "util/result.hpp"

#include <string>

namespace nomari::auth {

// What the service tells us about the user when it accepts the code.
struct ServiceSession {
    std::string jwt;
    std::string name;
    std::string email;
};

// POST /api/auth/google/desktop without a bearer token: the service redeems
// the code with Google, proving the attempt with the verifier. Fails with
// the client's description, or with the service's `error` (else "로그인 실패")
// followed by ": " and `google_error_description` when there is one.
Result<ServiceSession> exchange_code(service::ServiceSettings const& settings, std::string const& code,
    std::string const& code_verifier, std::string const& redirect_uri);

}
