#include "platform/linux/user_script_pattern.hpp"

#include <gtest/gtest.h>

#include <utility>

TEST(UserScriptPattern, NamesTheHostWithoutItsPort)
{
    std::pair<char const*, char const*> const cases[] = {
        { "nomari://localhost", "nomari://localhost/*" },
        { "http://127.0.0.1:5173", "http://127.0.0.1/*" },
        { "http://localhost", "http://localhost/*" },
        { "http://[::1]:5173", "http://[::1]/*" },
        { "http://[::1]", "http://[::1]/*" },
    };
    for (auto const& [origin, pattern] : cases)
        EXPECT_EQ(nomari::platform::gtk::user_script_pattern(origin), pattern) << origin;
}
