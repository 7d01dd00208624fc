/*
 * Runs one sign-in attempt in a fixed order: a fresh verifier and challenge, a loopback listener
 * whose system-chosen port forms the redirect URI, the listener's own thread, the browser, then a
 * blocking wait for the code, its exchange and the account lookup. The same redirect_uri string
 * goes to Google and to the exchange.
 */
#include "auth/google_login.hpp"

#include "auth/authorization_url.hpp"
#include "auth/code_exchange.hpp"
#include "auth/loopback_listener.hpp"
#include "auth/pkce.hpp"
#include "auth/redirect_wait.hpp"
#include "auth/starting_workspace.hpp"

#include <future>

namespace nomari::auth {

namespace {

constexpr std::size_t verifier_length = 64;
// How long the listener outlives the wait: a redirect that arrives just
// after the sign-in gave up still gets the completion page.
constexpr std::chrono::seconds listener_grace { 60 };

}

Result<nlohmann::json> google_login(GoogleLoginSettings const& settings)
{
    auto verifier = rand_string(verifier_length);
    auto challenge = code_challenge(verifier);

    TRY_ASSIGN(auto listener, LoopbackListener::open());
    // The port must be read here, while the listener is still owned; it is moved onto its thread
    // next.
    TRY_ASSIGN(auto port, listener.port());
    auto redirect_uri = "http://127.0.0.1:" + std::to_string(port);

    std::promise<std::string> code_sender;
    auto code_receiver = code_sender.get_future();
    // The listener outlives the wait by the grace period: with the default 300 s limit it stays up
    // to 360 s.
    TRY(start_listener_thread(std::move(listener), std::move(code_sender),
        settings.redirect_wait_limit + listener_grace));

    TRY(settings.open_browser(
        authorization_url({ settings.authorization_endpoint, settings.oauth_client_id, redirect_uri, challenge })));

    auto code = wait_for_redirect(std::move(code_receiver), settings.redirect_wait_limit);
    // Nothing comes back both on timeout and when the listener ended without delivering.
    if (!code)
        return Error { "로그인 시간이 초과됐습니다." };
    if (code->empty())
        return Error { "인증 코드를 받지 못했습니다." };

    TRY_ASSIGN(auto session, exchange_code(settings.service, *code, verifier, redirect_uri));
    TRY_ASSIGN(auto account_reply, service::fetch_account_reply(settings.service, session.jwt));
    auto start = starting_workspace(account_reply);

    return nlohmann::json {
        { "jwt", session.jwt },
        { "orgId", start.org_id },
        { "name", session.name },
        { "email", session.email },
        { "wsName", start.ws_name },
    };
}

}
