/*
 * Sends the authorisation code, PKCE verifier and redirect URI to the service, then turns its
 * reply into a ServiceSession, or into an Error built from the reply's error fields.
 */
#include "auth/code_exchange.hpp"

#include "service/json_members.hpp"

namespace nomari::auth {

using service::string_at;

Result<ServiceSession> exchange_code(service::ServiceSettings const& settings, std::string const& code,
    std::string const& code_verifier, std::string const& redirect_uri)
{
    nlohmann::json body { { "code", code }, { "code_verifier", code_verifier }, { "redirect_uri", redirect_uri } };
    TRY_ASSIGN(auto reply,
        service::send_service_request(settings, service::HttpMethod::Post, "/api/auth/google/desktop", std::nullopt,
            std::move(body)));

    // A reply without a string `jwt` is a failure, whatever else it holds; a missing name or email
    // only leaves that field empty.
    auto jwt = string_at(reply, { "jwt" });
    if (!jwt) {
        auto text = string_at(reply, { "error" }).value_or("로그인 실패");
        if (auto description = string_at(reply, { "google_error_description" }))
            text += ": " + *description;
        return Error { std::move(text) };
    }
    return ServiceSession {
        std::move(*jwt),
        string_at(reply, { "user", "name" }).value_or(""),
        string_at(reply, { "user", "email" }).value_or(""),
    };
}

}
