#include "commands/reply_notice.hpp"

#include <gtest/gtest.h>

using namespace nomari::commands;
using nlohmann::json;

namespace {

json notice(json conversation_id, json title, json body)
{
    return json { { "conversationId", std::move(conversation_id) }, { "title", std::move(title) },
        { "body", std::move(body) } };
}

}

TEST(ReplyNoticeArguments, CheckedOneByOne)
{
    struct Case {
        char const* what;
        json arguments;
        // Empty when the arguments are taken; else a fragment of the refusal
        // and the argument it names.
        std::string fragment;
        std::string argument;
    };
    std::string const longest_title(max_notice_title_bytes, 'a');
    std::string const longest_body(max_notice_body_bytes, 'b');
    std::string const longest_id(max_conversation_id_bytes, 'c');
    std::vector<Case> const cases = {
        { "plain", notice("cv-1", "Plans", "Here is the plan"), "", "" },
        { "Korean text and an empty body", notice("", "워크스페이스", ""), "", "" },
        { "every bound reached", notice(longest_id, longest_title, longest_body), "", "" },
        { "extra members", json { { "conversationId", "c" }, { "title", "t" }, { "body", "b" }, { "x", 1 } }, "", "" },
        { "not an object", json::array(), "not an object", "conversationId" },
        { "no conversation", json { { "title", "t" }, { "body", "b" } }, "missing required key", "conversationId" },
        { "numeric conversation", notice(7, "t", "b"), "expected a string", "conversationId" },
        { "null title", notice("c", nullptr, "b"), "expected a string", "title" },
        { "object body", notice("c", "t", json::object()), "expected a string", "body" },
        { "empty title", notice("c", "", "b"), "must not be empty", "title" },
        { "title too long", notice("c", longest_title + "a", "b"), "longer than 512 bytes", "title" },
        { "body too long", notice("c", "t", longest_body + "b"), "longer than 2048 bytes", "body" },
        { "conversation too long", notice(longest_id + "c", "t", "b"), "longer than 256 bytes", "conversationId" },
        { "a NUL in the title", notice("c", std::string("a\0b", 3), "b"), "control character", "title" },
        { "a line break in the body", notice("c", "t", "one\ntwo"), "control character", "body" },
        { "DEL in the conversation", notice("c\x7f", "t", "b"), "control character", "conversationId" },
        { "bytes that are not UTF-8", notice("c", "t", "\xc3\x28"), "not UTF-8", "body" },
    };
    for (auto const& c : cases) {
        auto result = extract_reply_notice(c.arguments, "notify_reply");
        if (c.fragment.empty()) {
            ASSERT_TRUE(result.ok()) << c.what << ": " << result.error().text;
            EXPECT_EQ(result.value().conversation_id, c.arguments["conversationId"]) << c.what;
            EXPECT_EQ(result.value().title, c.arguments["title"]) << c.what;
            EXPECT_EQ(result.value().body, c.arguments["body"]) << c.what;
            continue;
        }
        ASSERT_FALSE(result.ok()) << c.what;
        auto const& text = result.error().text;
        EXPECT_NE(text.find(c.fragment), std::string::npos) << c.what << ": " << text;
        EXPECT_NE(text.find("`" + c.argument + "`"), std::string::npos) << c.what << ": " << text;
        EXPECT_NE(text.find("`notify_reply`"), std::string::npos) << c.what << ": " << text;
    }
}
