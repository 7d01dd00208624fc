/*
 * Checks semantic version parsing and ordering. A precedence table is compared in both directions,
 * and a list of strings must be refused by parse. Accepted strings must come back unchanged from
 * to_string, and parse_offered_version strips leading lowercase v before parsing.
 */
#include "update/manifest.hpp"
#include "update/semver.hpp"

#include <gtest/gtest.h>

namespace nomari::update {
namespace {

// Parses both strings and folds compare's result to -1, 0 or 1, so the table can demand an exact
// sign whatever magnitude compare returns. A failed parse is reported with its text.
int order(std::string const& a, std::string const& b)
{
    auto left = SemanticVersion::parse(a);
    auto right = SemanticVersion::parse(b);
    EXPECT_TRUE(left.ok()) << a;
    EXPECT_TRUE(right.ok()) << b;
    // Both sides are parsed separately, so an asymmetric comparison shows up when the table swaps
    // them.
    int c = compare(left.value(), right.value());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

TEST(SemanticVersion, PrecedenceTable)
{
    struct Case {
        char const* lower;
        char const* higher;
    };
    // The chain from the SemVer 2.0.0 text, then numbers compared by value,
    // then build metadata as the last tie-break.
    Case const cases[] = {
        { "1.0.0-alpha", "1.0.0-alpha.1" },
        { "1.0.0-alpha.1", "1.0.0-alpha.beta" },
        { "1.0.0-alpha.beta", "1.0.0-beta" },
        { "1.0.0-beta", "1.0.0-beta.2" },
        { "1.0.0-beta.2", "1.0.0-beta.11" },
        { "1.0.0-beta.11", "1.0.0-rc.1" },
        { "1.0.0-rc.1", "1.0.0" },
        { "1.2.0-beta.1", "1.2.0" },
        { "1.9.0", "1.10.0" },
        { "1.0.9", "1.0.10" },
        { "0.1.14", "0.2.0" },
        { "1.99.99", "2.0.0" },
        { "1.0.0", "1.0.0+build.1" },
        { "1.0.0+build.1", "1.0.0+build.2" },
        { "1.0.0+build.9", "1.0.0+build.10" },
        { "1.0.0+1", "1.0.0+a" },
        { "1.0.0-rc.1+zzz", "1.0.0" },
    };
    // Each pair is checked both ways, so a comparison giving the same sign for both orders fails.
    for (auto const& c : cases) {
        EXPECT_EQ(order(c.lower, c.higher), -1) << c.lower << " < " << c.higher;
        EXPECT_EQ(order(c.higher, c.lower), 1) << c.higher << " > " << c.lower;
    }
    // Equal strings, including pre-release and build parts, must compare as 0.
    EXPECT_EQ(order("1.2.3", "1.2.3"), 0);
    EXPECT_EQ(order("1.2.3-rc.1+b", "1.2.3-rc.1+b"), 0);
}

TEST(SemanticVersion, RejectsWhatIsNotAVersion)
{
    // Leading zeros are refused in numeric parts and in numeric pre-release identifiers, as is any
    // surrounding space or prefix. The last entry has more digits than fit in 64 bits.
    for (auto text : { "", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "1.2.3-", "1.2.3+", "1.2.3-01",
             "1.2.3-a..b", "1.2.3-a_b", "a.b.c", "1.2.3 ", " 1.2.3", "v1.2.3", "-1.2.3", "99999999999999999999.0.0" }) {
        EXPECT_FALSE(SemanticVersion::parse(text).ok()) << '"' << text << '"';
    }
}

TEST(SemanticVersion, WritesBackWhatItRead)
{
    // Leading zeros survive in build metadata ("007"), where they are allowed, and the hyphen
    // inside "x86-64" stays part of one identifier.
    for (auto text : { "0.1.14", "1.0.0-alpha.1", "2.0.0+build.007", "1.2.3-rc.1+linux.x86-64" })
        EXPECT_EQ(SemanticVersion::parse(text).value().to_string(), text);
}

TEST(SemanticVersion, OfferedVersionsDropLeadingLetterV)
{
    // Any run of lowercase v is dropped, as "vv2.0.0" shows. An uppercase V is not dropped, and a
    // lone "v" leaves nothing to parse.
    EXPECT_EQ(parse_offered_version("v2.0.0").value().to_string(), "2.0.0");
    EXPECT_EQ(parse_offered_version("vv2.0.0").value().to_string(), "2.0.0");
    EXPECT_FALSE(parse_offered_version("V2.0.0").ok());
    EXPECT_FALSE(parse_offered_version("v").ok());
}

}
}
