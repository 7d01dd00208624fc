#include "service/http_client.hpp"

#include "support/loopback_http_server.hpp"

#include <gtest/gtest.h>

namespace nomari::service {
namespace {

using test::CannedResponse;
using test::LoopbackHttpServer;
using test::RecordedRequest;

TEST(HttpClient, SendsCompactJsonWithMembersInOrder)
{
    LoopbackHttpServer server([](RecordedRequest const&) { return CannedResponse::json(" { \"ok\" : [1, 2] } \n"); });
    JsonRequest request { HttpMethod::Post, server.origin() + "/x", std::nullopt,
        nlohmann::json { { "redirect_uri", "http://127.0.0.1:1" }, { "code", "c" }, { "code_verifier", "v" } } };

    auto reply = send_json_request(request, {});

    ASSERT_TRUE(reply.ok()) << reply.error().text;
    EXPECT_EQ(reply.value(), nlohmann::json::parse(R"({"ok":[1,2]})"));
    auto sent = server.requests().at(0);
    EXPECT_EQ(sent.body, R"({"code":"c","code_verifier":"v","redirect_uri":"http://127.0.0.1:1"})");
    EXPECT_EQ(sent.header("Authorization"), std::nullopt);
}

TEST(HttpClient, TheWholeBodyMustBeJson)
{
    // Trailing text, and a number no double holds (the parser reports it as
    // out of range rather than as a syntax error).
    for (auto body : { R"({"token":"a"} trailing)", R"({"token":1e400})" }) {
        LoopbackHttpServer server([body](RecordedRequest const&) { return CannedResponse::json(body); });

        auto reply = send_json_request(JsonRequest { HttpMethod::Get, server.origin() + "/", std::nullopt, std::nullopt }, {});

        ASSERT_FALSE(reply.ok()) << body;
        EXPECT_EQ(reply.error().text.rfind("error decoding response body: ", 0), 0u) << reply.error().text;
    }
}

TEST(HttpClient, RefusesATokenThatWouldAddHeaderLines)
{
    LoopbackHttpServer server([](RecordedRequest const&) { return CannedResponse::json("{}"); });

    auto reply = send_json_request(JsonRequest { HttpMethod::Get, server.origin() + "/", "t\r\nX-Injected: 1", std::nullopt }, {});

    EXPECT_FALSE(reply.ok());
    EXPECT_TRUE(server.requests().empty());
}

}
}
