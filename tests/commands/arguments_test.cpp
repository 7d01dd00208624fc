/*
 * Checks the extractor for a single string argument used by commands, and the default permission
 * table with its matching of window labels.
 */
#include "commands/arguments.hpp"
#include "commands/permission_table.hpp"

#include <gtest/gtest.h>

using namespace nomari::commands;
using nlohmann::json;

// Extra keys are ignored and an empty string is accepted. Every refusal names the command and the
// key in backquotes along with the reason. Null, numbers and arrays are all reported as not a
// string.
TEST(Arguments, StringMembersOnly)
{
    struct Case {
        json arguments;
        bool ok;
        std::string value_or_fragment;
    };
    std::vector<Case> const cases = {
        { json { { "jwt", "token" } }, true, "token" },
        { json { { "jwt", "" } }, true, "" },
        { json { { "jwt", "t" }, { "extra", 5 } }, true, "t" },
        { json::object(), false, "missing required key jwt" },
        { json { { "jwt", 12 } }, false, "expected a string" },
        { json { { "jwt", nullptr } }, false, "expected a string" },
        { json { { "jwt", json::array() } }, false, "expected a string" },
        { json(nullptr), false, "not an object" },
    };
    for (auto const& c : cases) {
        auto result = extract_string_argument(c.arguments, "get_account", "jwt");
        ASSERT_EQ(result.ok(), c.ok) << c.arguments.dump();
        if (c.ok) {
            EXPECT_EQ(result.value(), c.value_or_fragment);
        } else {
            EXPECT_NE(result.error().text.find(c.value_or_fragment), std::string::npos) << result.error().text;
            EXPECT_NE(result.error().text.find("get_account"), std::string::npos);
            EXPECT_NE(result.error().text.find("`jwt`"), std::string::npos);
        }
    }
}

// A facility command passes only when the label is exactly "main" and the call comes from the
// local page. A name absent from the table, such as "window.close", is refused even then.
TEST(PermissionTable, OnlyTheLocalPageInMain)
{
    auto const table = default_permission_table();
    EXPECT_TRUE(table.allows("updater.check", "main", true));
    EXPECT_TRUE(table.allows("process.restart", "main", true));
    EXPECT_FALSE(table.allows("updater.check", "main", false));
    EXPECT_FALSE(table.allows("updater.check", "other", true));
    EXPECT_FALSE(table.allows("updater.check", "main-2", true));
    EXPECT_FALSE(table.allows("window.close", "main", true));
}

// A pattern without "*" must match the whole label, so "main" refuses "mainx". A trailing "*"
// accepts any rest, including none, so "*" matches the empty label.
TEST(PermissionTable, LabelPatterns)
{
    EXPECT_TRUE(label_matches("main", "main"));
    EXPECT_FALSE(label_matches("main", "mainx"));
    EXPECT_TRUE(label_matches("main*", "main-2"));
    EXPECT_TRUE(label_matches("*", ""));
    EXPECT_FALSE(label_matches("a*c", "abd"));
}
