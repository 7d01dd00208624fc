// The whole sign-in against real loopback servers: a stand-in for Google's
// authorisation endpoint that redirects the browser to the listener, a
// stand-in service, and a browser played by libcurl (in-process) or by a
// stand-in xdg-open program started from PATH.

#include "auth/google_login.hpp"
#include "auth/oauth_done_page.hpp"
#include "auth/pkce.hpp"
#include "util/percent_encoding.hpp"

#include "fake_browser.hpp"
#include "support/loopback_http_server.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <condition_variable>
#include <cstring>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

// Passed to posix_spawnp so the spawned program sees the current environment, including the
// changed PATH.
extern char** environ;

namespace nomari::auth {
namespace {

using nlohmann::json;
using test::CannedResponse;
using test::LoopbackHttpServer;
using test::RecordedRequest;

// Splits the text after the first "?" at "&" and each piece at its first "="; only values are
// percent-decoded, and a repeated key keeps its last value.
std::map<std::string, std::string> query_parameters(std::string const& target)
{
    std::map<std::string, std::string> parameters;
    auto query = target.substr(target.find('?') + 1);
    std::stringstream pieces(query);
    std::string piece;
    while (std::getline(pieces, piece, '&')) {
        auto equals = piece.find('=');
        parameters[piece.substr(0, equals)] = percent_decode(piece.substr(equals + 1));
    }
    return parameters;
}

using RedirectTarget = std::function<std::string(std::map<std::string, std::string> const& authorization_parameters)>;
using ServiceHandler = std::function<CannedResponse(RecordedRequest const&)>;

// Google's consent step, reduced to its redirect, and the service behind it.
struct SignInWorld {
    // The authorisation server answers every request with a redirect to the redirect_uri from its
    // own query plus redirect_target's ending; the default ending carries the code "4%2F0Ab-c",
    // which the exchange must send decoded as "4/0Ab-c".
    SignInWorld(ServiceHandler exchange, CannedResponse account,
        RedirectTarget redirect_target = [](auto const&) { return std::string("/?code=4%2F0Ab-c&scope=email%20profile"); })
        : authorization_server([redirect_target](RecordedRequest const& request) {
            auto parameters = query_parameters(request.target);
            return CannedResponse::redirect(parameters["redirect_uri"] + redirect_target(parameters));
        })
        , service([exchange, account](RecordedRequest const& request) {
            // The service answers only the exchange and account targets, matched exactly with any
            // query; anything else gets 404.
            if (request.target == "/api/auth/google/desktop")
                return exchange(request);
            if (request.target == "/api/me")
                return account;
            return CannedResponse::text(404, "no such endpoint");
        })
    {
    }

    GoogleLoginSettings settings(BrowserOpener opener, std::chrono::seconds wait_limit = std::chrono::seconds(300)) const
    {
        return GoogleLoginSettings { { service.origin(), {}, {} }, "client-1.apps.googleusercontent.com",
            authorization_server.origin() + "/o/oauth2/v2/auth", std::move(opener), wait_limit };
    }

    std::vector<RecordedRequest> service_requests_to(std::string const& target) const
    {
        std::vector<RecordedRequest> matching;
        for (auto const& request : service.requests()) {
            if (request.target == target)
                matching.push_back(request);
        }
        return matching;
    }

    LoopbackHttpServer authorization_server;
    LoopbackHttpServer service;
};

// Gives the same canned reply to every request, whatever it holds.
ServiceHandler reply_with(CannedResponse reply)
{
    return [reply](RecordedRequest const&) { return reply; };
}

// With good_account, the sign-in result takes orgId from activeWorkspaceId "w2" and wsName "Two"
// from the workspace with that id.
auto const good_exchange = R"({"jwt":"jwt-1","user":{"name":"Kim","email":"kim@example.com"}})";
auto const good_account = R"({"activeWorkspaceId":"w2","workspaces":[{"id":"w1","name":"One"},{"id":"w2","name":"Two"}]})";

// Emulates the program's open_url: starts `xdg-open URL` found on PATH
// without a shell and without waiting for it.
struct SpawnedOpener {
    // posix_spawnp searches PATH and returns its error number rather than setting errno, hence
    // strerror(error).
    Result<void> operator()(std::string const& url)
    {
        char* argv[] = { const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr };
        pid_t pid = 0;
        int error = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
        if (error != 0)
            return Error { std::strerror(error) };
        *started = pid;
        return {};
    }
    // Shared so the copy stored in the settings writes the pid where the test's own object can
    // read it afterwards.
    std::shared_ptr<pid_t> started = std::make_shared<pid_t>(0);
};

TEST(GoogleLogin, SignsInEndToEndThroughAStandInXdgOpen)
{
    SignInWorld world(reply_with(CannedResponse::json(good_exchange)), CannedResponse::json(good_account));
    test::TempDir folder;
    auto page_file = folder.path() / "page.html";
    auto header_file = folder.path() / "headers.txt";
    // A shell script named xdg-open that fetches the URL with curl, following redirects and
    // sending Japanese as the preferred language, writing the response headers and the final page
    // into the folder.
    folder.write_executable("xdg-open",
        "#!/bin/sh\nexec curl -s -L -H 'Accept-Language: ja-JP,ja;q=0.9' -D '" + header_file.string() + "' -o '"
            + page_file.string() + "' \"$1\"\n");
    std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The folder goes first in PATH so posix_spawnp finds the script before any real xdg-open;
    // PATH is restored right after the sign-in.
    setenv("PATH", (folder.path().string() + ":" + saved_path).c_str(), 1);
    SpawnedOpener opener;

    auto result = google_login(world.settings(opener));

    setenv("PATH", saved_path.c_str(), 1);
    ASSERT_NE(*opener.started, 0);
    int status = 0;
    // Waits for the script to exit, so the page and header files are complete before they are
    // read.
    waitpid(*opener.started, &status, 0);
    ASSERT_TRUE(result.ok()) << result.error().text;
    EXPECT_EQ(result.value(), json::parse(R"({"jwt":"jwt-1","orgId":"w2","name":"Kim","email":"kim@example.com","wsName":"Two"})"));

    // The consent request: parameters in their order, the challenge of the verifier that was exchanged.
    auto authorization = world.authorization_server.requests().at(0);
    EXPECT_EQ(authorization.method, "GET");
    // The parameters in a fixed order; redirect_uri is an encoded loopback address on any port,
    // and the challenge is 43 base64url characters, the unpadded SHA-256 digest that S256
    // requires.
    std::string const query_shape = "^/o/oauth2/v2/auth\\?client_id=client-1\\.apps\\.googleusercontent\\.com"
                                    "&redirect_uri=http%3A%2F%2F127\\.0\\.0\\.1%3A[0-9]+&response_type=code"
                                    "&scope=openid%20email%20profile&code_challenge=[A-Za-z0-9_-]{43}"
                                    "&code_challenge_method=S256&access_type=offline&prompt=select_account$";
    EXPECT_TRUE(std::regex_match(authorization.target, std::regex(query_shape))) << authorization.target;
    auto parameters = query_parameters(authorization.target);

    auto exchanges = world.service_requests_to("/api/auth/google/desktop");
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(exchanges[0].method, "POST");
    EXPECT_EQ(exchanges[0].header("Authorization"), std::nullopt);
    EXPECT_EQ(exchanges[0].header("Content-Type"), "application/json");
    auto body = json::parse(exchanges[0].body);
    EXPECT_EQ(body["code"], "4/0Ab-c");
    EXPECT_EQ(body["redirect_uri"], parameters["redirect_uri"]);
    EXPECT_EQ(body["code_verifier"].get<std::string>().size(), 64u);
    // The challenge of the verifier sent to the service must equal the one sent for consent, so
    // both came from the same attempt.
    EXPECT_EQ(code_challenge(body["code_verifier"].get<std::string>()), parameters["code_challenge"]);
    // nlohmann's default object keeps keys sorted, so this fixes the exact bytes sent: compact
    // JSON with code, code_verifier and redirect_uri in that order.
    EXPECT_EQ(exchanges[0].body, json({ { "code", body["code"] }, { "code_verifier", body["code_verifier"] }, { "redirect_uri", body["redirect_uri"] } }).dump());

    auto accounts = world.service_requests_to("/api/me");
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].method, "GET");
    // The account request is the only one carrying the session token, as a Bearer credential.
    EXPECT_EQ(accounts[0].header("Authorization"), "Bearer jwt-1");

    // What the browser was shown.
    std::ifstream page(page_file);
    std::stringstream page_text;
    page_text << page.rdbuf();
    // The completion page follows the browser's language, here "ja" from the script's header.
    EXPECT_EQ(page_text.str(), oauth_done_page("ja"));
    std::ifstream headers(header_file);
    std::stringstream header_text;
    header_text << headers.rdbuf();
    EXPECT_NE(header_text.str().find("HTTP/1.1 200 OK\r\n"), std::string::npos) << header_text.str();
    EXPECT_NE(header_text.str().find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos) << header_text.str();
}

TEST(GoogleLogin, ReadsTheExchangeReply)
{
    struct Case {
        char const* what;
        CannedResponse exchange;
        std::string failure; // empty: succeeds; a trailing "*" matches any ending
        std::size_t account_requests;
    };
    // No case makes an account request: a failed exchange stops before it. A string error and
    // description are joined with ": "; a description alone follows the fixed failure text; an
    // empty error gives an empty failure; members of other types are ignored; a body that is not
    // JSON fails decoding.
    Case const cases[] = {
        { "error and description", CannedResponse::json(R"({"error":"invalid_grant","google_error_description":"Bad Request"})", 400),
            "invalid_grant: Bad Request", 0 },
        { "an empty object", CannedResponse::json("{}"), "로그인 실패", 0 },
        { "only a description", CannedResponse::json(R"({"google_error_description":"x"})"), "로그인 실패: x", 0 },
        { "an empty error", CannedResponse::json(R"({"jwt":null,"error":""})"), "", 0 },
        { "members of other types", CannedResponse::json(R"({"jwt":5,"error":"e","google_error_description":7})"), "e", 0 },
        { "an HTML page", CannedResponse::text(502, "<html>Bad Gateway</html>", "text/html"), "error decoding response body: *", 0 },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.what);
        SignInWorld world(reply_with(test.exchange), CannedResponse::json(good_account));
        FakeBrowser browser;

        auto result = google_login(world.settings(browser.opener()));

        ASSERT_FALSE(result.ok());
        if (test.failure.ends_with('*'))
            EXPECT_EQ(result.error().text.rfind(test.failure.substr(0, test.failure.size() - 1), 0), 0u) << result.error().text;
        else
            EXPECT_EQ(result.error().text, test.failure);
        EXPECT_EQ(world.service_requests_to("/api/me").size(), test.account_requests);
    }
}

TEST(GoogleLogin, AnEmptySessionTokenStillSignsIn)
{
    SignInWorld world(reply_with(CannedResponse::json(R"({"jwt":"","user":{"name":3}})")),
        CannedResponse::json(R"({"workspaces":[{"id":"w1","name":"A"}]})"));
    FakeBrowser browser;

    auto result = google_login(world.settings(browser.opener()));

    ASSERT_TRUE(result.ok()) << result.error().text;
    // A numeric name and a missing email become empty strings, and without activeWorkspaceId the
    // first workspace, w1 named "A", is used.
    EXPECT_EQ(result.value(), json::parse(R"({"jwt":"","orgId":"w1","name":"","email":"","wsName":"A"})"));
    ASSERT_EQ(world.service_requests_to("/api/me").size(), 1u);
}

TEST(GoogleLogin, AnAccountReplyThatIsNotJsonDropsTheSession)
{
    SignInWorld world(reply_with(CannedResponse::json(good_exchange)), CannedResponse::text(500, "Internal Server Error"));
    FakeBrowser browser;

    auto result = google_login(world.settings(browser.opener()));

    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text.rfind("error decoding response body: ", 0), 0u) << result.error().text;
}

TEST(GoogleLogin, ARedirectWithoutACodeFailsAfterShowingTheCompletionPage)
{
    // Each lacks a usable code: an empty value, an error instead, another path, and a code with no
    // "=".
    char const* redirect_targets[] = { "/?code=", "/?error=access_denied", "/favicon.ico", "/?code&scope=email" };
    for (auto const* target : redirect_targets) {
        SCOPED_TRACE(target);
        SignInWorld world(reply_with(CannedResponse::json(good_exchange)), CannedResponse::json(good_account),
            [target](auto const&) { return std::string(target); });
        FakeBrowser browser("ko-KR,ko;q=0.9");

        auto result = google_login(world.settings(browser.opener()));

        ASSERT_FALSE(result.ok());
        // The listener still shows the completion page, in the browser's "ko" language, before the
        // sign-in fails, and the service is never called.
        EXPECT_EQ(result.error().text, "인증 코드를 받지 못했습니다.");
        EXPECT_TRUE(world.service.requests().empty());
        auto visits = browser.finished_visits();
        ASSERT_EQ(visits.size(), 1u);
        EXPECT_EQ(visits[0].status, 200);
        EXPECT_EQ(visits[0].body, oauth_done_page("ko"));
    }
}

TEST(GoogleLogin, GivesUpWhenTheRedirectDoesNotComeButStillAnswersItLater)
{
    SignInWorld world(reply_with(CannedResponse::json(good_exchange)), CannedResponse::json(good_account));
    std::string opened_url;
    auto do_nothing = [&](std::string const& url) -> Result<void> {
        opened_url = url;
        return {};
    };

    // A one-second limit; the opener only records the URL and never visits it.
    auto result = google_login(world.settings(do_nothing, std::chrono::seconds(1)));

    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text, "로그인 시간이 초과됐습니다.");
    // After the timeout the listener still answers a late visit, in no particular language,
    // without exchanging the late code.
    auto late = visit_page(query_parameters(opened_url)["redirect_uri"] + "/?code=late");
    EXPECT_EQ(late.status, 200);
    EXPECT_EQ(late.body, oauth_done_page(""));
    EXPECT_TRUE(world.service.requests().empty());
}

TEST(GoogleLogin, ABrowserThatCannotBeOpenedEndsTheCall)
{
    SignInWorld world(reply_with(CannedResponse::json(good_exchange)), CannedResponse::json(good_account));
    auto failing = [](std::string const&) -> Result<void> { return Error { "No such file or directory" }; };

    auto result = google_login(world.settings(failing));

    ASSERT_FALSE(result.ok());
    // The opener's failure text is returned unchanged.
    EXPECT_EQ(result.error().text, "No such file or directory");
}

TEST(GoogleLogin, TwoSignInsAtOnceKeepTheirOwnListenersAndVerifiers)
{
    // Each code names the challenge it was issued for; the service hands out
    // a token naming the code, so every result can be traced to its attempt.
    SignInWorld world(
        [](RecordedRequest const& request) {
            auto body = json::parse(request.body);
            // The token names the code it was exchanged for, so each result can be traced to its
            // attempt.
            return CannedResponse::json(json({ { "jwt", "jwt-for-" + body["code"].get<std::string>() } }).dump());
        },
        CannedResponse::json(good_account),
        [](auto const& parameters) { return "/?code=" + parameters.at("code_challenge"); });

    // The browser starts loading only when both consent pages were opened,
    // so that both listeners are waiting at the same time.
    std::mutex mutex;
    std::condition_variable both_opened;
    int opened = 0;
    // A barrier: each opener counts itself and waits, releasing the lock, until both are waiting,
    // so neither browser starts before both listeners exist.
    auto opener_for = [&](FakeBrowser& browser) -> BrowserOpener {
        return [&, open = browser.opener()](std::string const& url) -> Result<void> {
            std::unique_lock lock(mutex);
            ++opened;
            both_opened.notify_all();
            both_opened.wait(lock, [&] { return opened == 2; });
            return open(url);
        };
    };
    FakeBrowser first_browser;
    FakeBrowser second_browser;
    // Result<json> has no default constructor, so each starts as a placeholder failure that the
    // threads overwrite.
    Result<json> first = Error { "not run" };
    Result<json> second = Error { "not run" };
    // Both sign-ins run at once, and both threads are joined before their results are read.
    std::thread first_attempt([&] { first = google_login(world.settings(opener_for(first_browser))); });
    std::thread second_attempt([&] { second = google_login(world.settings(opener_for(second_browser))); });
    first_attempt.join();
    second_attempt.join();

    ASSERT_TRUE(first.ok()) << first.error().text;
    ASSERT_TRUE(second.ok()) << second.error().text;
    EXPECT_NE(first.value()["jwt"], second.value()["jwt"]);
    auto exchanges = world.service_requests_to("/api/auth/google/desktop");
    ASSERT_EQ(exchanges.size(), 2u);
    auto one = json::parse(exchanges[0].body);
    auto other = json::parse(exchanges[1].body);
    // Separate listeners give separate redirect addresses, and each attempt uses its own verifier.
    EXPECT_NE(one["redirect_uri"], other["redirect_uri"]);
    EXPECT_NE(one["code_verifier"], other["code_verifier"]);
    for (auto const& body : { one, other })
        EXPECT_EQ(code_challenge(body["code_verifier"].get<std::string>()), body["code"]);
}

}
}
