#include "service/service_api.hpp"

#include "support/loopback_http_server.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace nomari::service {
namespace {

using nlohmann::json;
using test::CannedResponse;
using test::LoopbackHttpServer;
using test::RecordedRequest;

// A service that answers every request with one canned reply.
struct CannedService {
    explicit CannedService(CannedResponse reply)
        : server([reply](RecordedRequest const&) { return reply; })
    {
    }
    ServiceSettings settings() const { return ServiceSettings { server.origin(), {}, {} }; }
    RecordedRequest only_request() const
    {
        auto requests = server.requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? RecordedRequest {} : requests.front();
    }
    LoopbackHttpServer server;
};

template<typename T>
std::string failure_text(Result<T> const& result)
{
    return result.ok() ? std::string("<succeeded>") : result.error().text;
}

TEST(ServiceApi, GetAccountSendsTheBearerTokenToApiMe)
{
    CannedService service(CannedResponse::json("{}"));

    ASSERT_TRUE(get_account(service.settings(), "eyJ.a b.c").ok());

    auto request = service.only_request();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/api/me");
    EXPECT_EQ(request.header("Authorization"), "Bearer eyJ.a b.c");
    EXPECT_EQ(request.header("Content-Type"), std::nullopt);
    EXPECT_EQ(request.header("User-Agent"), std::nullopt);
    EXPECT_EQ(request.body, "");
}

TEST(ServiceApi, AnEmptyTokenIsStillSentAsBearer)
{
    CannedService service(CannedResponse::json("{}"));

    ASSERT_TRUE(get_account(service.settings(), "").ok());

    // The server strips the trailing space as HTTP allows; the scheme is there.
    auto authorization = service.only_request().header("Authorization");
    ASSERT_TRUE(authorization.has_value());
    EXPECT_EQ(authorization->substr(0, 6), "Bearer");
    EXPECT_LE(authorization->size(), 7u);
}

TEST(ServiceApi, GetAccountBuildsAccountInfoFromTheReply)
{
    struct Case {
        char const* what;
        CannedResponse reply;
        json expected;
    };
    auto const ab = R"("workspaces":[{"id":"a","name":"A"},{"id":"b","name":"B"}])";
    auto account = [](json active_id, json ws_name, json workspaces, json settings = nullptr, std::string name = "", std::string email = "") {
        return json { { "name", name }, { "email", email }, { "wsName", ws_name }, { "activeWorkspaceId", active_id },
            { "workspaces", workspaces }, { "settings", settings } };
    };
    auto record = [](std::string id, std::string name, std::string role = "member") {
        return json { { "id", id }, { "name", name }, { "role", role }, { "department", nullptr }, { "plan", "free" },
            { "planStatus", "none" }, { "agentStatus", "none" } };
    };
    Case const cases[] = {
        { "a full reply",
            CannedResponse::json(std::string(R"({"user":{"name":"Kim","email":"k@x"},"activeWorkspaceId":"b","active":{"role":"admin"},"settings":{"autonomous":true},)") + ab + "}"),
            account("b", "B", json::array({ record("a", "A"), record("b", "B", "admin") }), json { { "autonomous", true } }, "Kim", "k@x") },
        { "an empty active id becomes the first workspace",
            CannedResponse::json(std::string(R"({"activeWorkspaceId":"",)") + ab + "}"),
            account("a", "A", json::array({ record("a", "A"), record("b", "B") })) },
        { "an active id naming no workspace is kept; the name is the first one's",
            CannedResponse::json(std::string(R"({"activeWorkspaceId":"z",)") + ab + "}"),
            account("z", "A", json::array({ record("a", "A"), record("b", "B") })) },
        { "a non-string active id counts as none",
            CannedResponse::json(std::string(R"({"activeWorkspaceId":5,)") + ab + "}"),
            account("a", "A", json::array({ record("a", "A"), record("b", "B") })) },
        { "settings false is passed through",
            CannedResponse::json(R"({"settings":false})"),
            account("", "nomari", json::array(), false) },
        { "non-string user members and a user that is not an object give empty texts",
            CannedResponse::json(R"({"user":{"name":1,"email":null}})"),
            account("", "nomari", json::array()) },
        { "user as a string",
            CannedResponse::json(R"({"user":"Kim","activeWorkspaceId":"q"})"),
            account("q", "nomari", json::array()) },
        { "a refusal with status 401 is read like any reply",
            CannedResponse::json(R"({"error":"unauthorized"})", 401),
            account("", "nomari", json::array()) },
        { "a reply that is a JSON array",
            CannedResponse::json("[]"),
            account("", "nomari", json::array()) },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.what);
        CannedService service(test.reply);
        auto result = get_account(service.settings(), "t");
        ASSERT_TRUE(result.ok()) << result.error().text;
        EXPECT_EQ(result.value(), test.expected);
    }
}

struct TextCase {
    char const* what;
    CannedResponse reply;
    bool succeeds;
    std::string text;
};

// The value a case expects on success, or the failure text it expects.
template<typename T>
void expect_outcome(Result<T> const& result, TextCase const& test)
{
    if (test.succeeds) {
        ASSERT_TRUE(result.ok()) << result.error().text;
        EXPECT_EQ(result.value(), test.text);
    } else {
        EXPECT_EQ(failure_text(result), test.text);
    }
}

TEST(ServiceApi, GetWorkerTokenPostsTheOrgIdAndReadsTokenOrError)
{
    TextCase const cases[] = {
        { "a token", CannedResponse::json(R"({"token":"wt-1","error":"ignored"})"), true, "wt-1" },
        { "an empty token", CannedResponse::json(R"({"token":""})"), true, "" },
        { "the service's error on a 401", CannedResponse::json(R"({"error":"unauthorized"})", 401), false, "unauthorized" },
        { "an empty error", CannedResponse::json(R"({"token":null,"error":""})"), false, "" },
        { "neither", CannedResponse::json(R"({"token":42})"), false, "worker-token 발급 실패" },
        { "an empty object", CannedResponse::json("{}"), false, "worker-token 발급 실패" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.what);
        CannedService service(test.reply);
        auto result = get_worker_token(service.settings(), "jwt-1", "org 1/é");
        ASSERT_NO_FATAL_FAILURE(expect_outcome(result, test));
        auto request = service.only_request();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/api/auth/worker-token");
        EXPECT_EQ(request.header("Authorization"), "Bearer jwt-1");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(request.body, R"({"orgId":"org 1/é"})");
    }
}

TEST(ServiceApi, CreateWorkspacePostsTheNameAndReadsIdOrError)
{
    TextCase const cases[] = {
        { "workspace.id wins over id", CannedResponse::json(R"({"workspace":{"id":"w9"},"id":"x"})"), true, "w9" },
        { "a numeric workspace.id falls back to id", CannedResponse::json(R"({"workspace":{"id":5},"id":"x"})"), true, "x" },
        { "an empty id", CannedResponse::json(R"({"id":""})"), true, "" },
        { "an empty workspace and an error", CannedResponse::json(R"({"workspace":{},"error":"quota"})", 403), false, "quota" },
        { "none of them", CannedResponse::json(R"({"workspace":"w9"})"), false, "워크스페이스 생성 실패" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.what);
        CannedService service(test.reply);
        auto result = create_workspace(service.settings(), "jwt-2", "  새 팀 ");
        ASSERT_NO_FATAL_FAILURE(expect_outcome(result, test));
        auto request = service.only_request();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/api/workspaces");
        EXPECT_EQ(request.header("Authorization"), "Bearer jwt-2");
        EXPECT_EQ(request.body, R"({"name":"  새 팀 "})");
    }
}

// Each command, run once against `settings`, reporting only its failure text.
std::vector<std::string> failures_of_all_commands(ServiceSettings const& settings)
{
    return {
        failure_text(get_account(settings, "t")),
        failure_text(get_worker_token(settings, "t", "o")),
        failure_text(create_workspace(settings, "t", "n")),
    };
}

TEST(ServiceApi, AnHtmlErrorPageFailsWithTheDecodingDescription)
{
    CannedService service(CannedResponse::text(502, "<html><body>Bad Gateway</body></html>", "text/html"));
    for (auto const& text : failures_of_all_commands(service.settings()))
        EXPECT_EQ(text.rfind("error decoding response body: ", 0), 0u) << text;
}

TEST(ServiceApi, AnEmptyBodyIsNotJson)
{
    CannedService service(CannedResponse::text(204, ""));
    for (auto const& text : failures_of_all_commands(service.settings()))
        EXPECT_EQ(text.rfind("error decoding response body: ", 0), 0u) << text;
}

TEST(ServiceApi, NoServiceFailsWithTheClientsDescription)
{
    std::string origin;
    {
        LoopbackHttpServer gone([](RecordedRequest const&) { return CannedResponse::json("{}"); });
        origin = gone.origin();
    }
    for (auto const& text : failures_of_all_commands(ServiceSettings { origin, {}, {} }))
        EXPECT_NE(text.find("onnect"), std::string::npos) << text;
}

TEST(ServiceApi, AnInterruptedReplyIsATransportFailure)
{
    auto reply = CannedResponse::json(R"({"token":"a-long-token-that-never-arrives-whole"})");
    reply.close_after_body_bytes = 5;
    CannedService service(reply);
    auto result = get_worker_token(service.settings(), "t", "o");
    EXPECT_NE(failure_text(result).find("transfer closed"), std::string::npos) << failure_text(result);
}

TEST(ServiceApi, AServiceThatNeverAnswersRunsIntoTheTimeLimit)
{
    CannedService service(CannedResponse::hold_forever());
    auto settings = service.settings();
    settings.limits.whole_request = std::chrono::milliseconds(300);

    for (auto const& text : failures_of_all_commands(settings))
        EXPECT_NE(text.find("timed out"), std::string::npos) << text;
}

TEST(ServiceApi, TheProgramsLimitsAreGenerous)
{
    ServiceSettings defaults;
    EXPECT_EQ(defaults.limits.connect, std::chrono::seconds(15));
    EXPECT_EQ(defaults.limits.whole_request, std::chrono::seconds(60));
}

TEST(ServiceApi, SpeaksTlsAndTrustsOnlyWhatItIsTold)
{
    auto identity = test::make_loopback_tls_identity();
    test::TempDir folder;
    LoopbackHttpServer server([](RecordedRequest const&) { return CannedResponse::json(R"({"token":"over-tls"})"); }, identity);
    ServiceSettings trusted { server.origin(), folder.write_file("ca.pem", identity.certificate_pem).string(), {} };
    ServiceSettings system_store { server.origin(), {}, {} };

    auto result = get_worker_token(trusted, "t", "o");
    ASSERT_TRUE(result.ok()) << result.error().text;
    EXPECT_EQ(result.value(), "over-tls");

    // The system trust store does not know the test certificate.
    auto refused = get_worker_token(system_store, "t", "o");
    EXPECT_NE(failure_text(refused).find("certificate"), std::string::npos) << failure_text(refused);
    EXPECT_EQ(server.requests().size(), 1u);
}

}
}
