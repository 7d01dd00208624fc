/*
 * Checks how the authorization code is taken from the request target the loopback redirect arrives
 * with. It also covers two helpers next to it: percent_encode and is_valid_utf8.
 */
#include "auth/redirect_query.hpp"
#include "util/percent_encoding.hpp"
#include "util/utf8.hpp"

#include <gtest/gtest.h>

namespace nomari::auth {
namespace {

// The code is the value of the first parameter named exactly "code" that has an equals sign, in
// the query after the first "?". A bare "code" is skipped, and anything before that "?" is
// ignored. Decoding is all or nothing: a malformed escape, or escapes that decode to bytes that
// are not UTF-8, leave the whole value as received. A missing code gives an empty string, the same
// as an empty one.
TEST(RedirectQuery, FindsTheCodeTheWayTheListenerMust)
{
    struct Case {
        char const* target;
        std::string code;
    };
    Case const cases[] = {
        { "/?code=4%2F0AbCd&scope=email%20profile&authuser=0", "4/0AbCd" },
        { "/?state=x&code=a%3Db=c", "a=b=c" },
        { "/?code&code=z", "z" },
        { "/?code=first&code=second", "first" },
        { "/?code=", "" },
        { "/callback?code=z", "z" },
        { "/?code=%FF", "%FF" },
        { "/?code=%E2%9C%93", "\xE2\x9C\x93" },
        { "/?code=a+b%2", "a+b%2" },
        { "/?code=%zz%4", "%zz%4" },
        { "/?Code=x&codes=y&xcode=z", "" },
        { "/?error=access_denied", "" },
        { "/favicon.ico", "" },
        { "/path=code?x=1&code=q?code=r", "q" },
        { "/??code=z", "" },
        { "/?&&code=z", "z" },
    };
    for (auto const& test : cases)
        EXPECT_EQ(code_from_request_target(test.target), test.code) << test.target;
}

// Only letters, digits and -._~ pass through. Every other byte, including each byte of a
// multi-byte character, becomes "%" and two upper-case hex digits.
TEST(PercentEncoding, EncodesAllButUnreservedInUpperCaseHex)
{
    EXPECT_EQ(percent_encode("aZ09-._~"), "aZ09-._~");
    EXPECT_EQ(percent_encode("http://127.0.0.1:8 +/?é"), "http%3A%2F%2F127.0.0.1%3A8%20%2B%2F%3F%C3%A9");
}

TEST(PercentEncoding, RecognisesWellFormedUtf8Only)
{
    struct Case {
        std::string bytes;
        bool valid;
    };
    Case const cases[] = {
        { "plain", true },
        { "\xED\x95\x9C", true }, // a Hangul syllable
        { "\xF0\x9F\x98\x80", true },
        { "\xFF", false },
        { "\xC0\xAF", false }, // overlong "/"
        { "\xED\xA0\x80", false }, // a surrogate
        { "\xF4\x90\x80\x80", false }, // above U+10FFFF
        { "\xE2\x9C", false }, // cut short
    };
    // A failing case prints its bytes through percent_encode, so unprintable input shows as hex.
    for (auto const& test : cases)
        EXPECT_EQ(is_valid_utf8(test.bytes), test.valid) << percent_encode(test.bytes);
}

}
}
