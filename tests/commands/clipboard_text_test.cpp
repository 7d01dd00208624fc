/*
 * Checks that the text argument of the copy command is validated before anything is handed to the
 * clipboard.
 */
#include "commands/clipboard_text.hpp"

#include <gtest/gtest.h>

using namespace nomari::commands;
using nlohmann::json;

// Text is taken when it is a string of at most max_clipboard_text_bytes bytes, free of NUL and
// valid UTF-8. Tabs, carriage returns and line breaks pass. The bound is inclusive. The refusal
// text spells the limit as 1048576, so that number has to agree with the constant.
TEST(ClipboardTextArgument, CheckedBeforeTheClipboard)
{
    struct Case {
        char const* what;
        json arguments;
        // Empty when the text is taken as it is; else a fragment of the refusal.
        std::string fragment;
    };
    std::string const longest(max_clipboard_text_bytes, 'a');
    std::vector<Case> const cases = {
        { "code with tabs, CRs and line breaks", json { { "text", "if x:\r\n\tprint(1)\n\n" } }, "" },
        { "the empty string", json { { "text", "" } }, "" },
        { "Korean and an emoji", json { { "text", "안녕 \xf0\x9f\x98\x80" } }, "" },
        { "exactly the bound", json { { "text", longest } }, "" },
        { "one byte over the bound", json { { "text", longest + "a" } }, "longer than 1048576 bytes" },
        { "a NUL", json { { "text", std::string("a\0b", 3) } }, "NUL" },
        { "bytes that are not UTF-8", json { { "text", "\xc3\x28" } }, "not UTF-8" },
        { "a lone surrogate's bytes", json { { "text", "\xed\xa0\x80" } }, "not UTF-8" },
        { "a number", json { { "text", 3 } }, "expected a string" },
        { "missing", json::object(), "missing required key" },
        { "not an object", json::array(), "not an object" },
    };
    for (auto const& c : cases) {
        auto result = extract_clipboard_text(c.arguments, "copy_text");
        if (c.fragment.empty()) {
            ASSERT_TRUE(result.ok()) << c.what << ": " << result.error().text;
            // On success the value must equal the argument byte for byte, so nothing is trimmed or
            // normalised.
            EXPECT_EQ(result.value(), c.arguments["text"]) << c.what;
            continue;
        }
        ASSERT_FALSE(result.ok()) << c.what;
        auto const& text = result.error().text;
        EXPECT_NE(text.find(c.fragment), std::string::npos) << c.what << ": " << text;
        // Every refusal names the key and the command in backquotes, whatever the reason.
        EXPECT_NE(text.find("`text`"), std::string::npos) << c.what << ": " << text;
        EXPECT_NE(text.find("`copy_text`"), std::string::npos) << c.what << ": " << text;
    }
}
