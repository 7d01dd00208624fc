/*
 * Tests UpdateManifest::parse, which reads an update manifest JSON document and checks its
 * version, date, notes and download fields. It also tests select_platform_entry, which picks one
 * url and signature pair for a preference-ordered list of platform keys, and normalize_rfc3339,
 * which checks date-time text and rewrites it in a normal form.
 */
#include "update/manifest.hpp"
#include "update/rfc3339.hpp"

#include <gtest/gtest.h>

namespace nomari::update {
namespace {

using nlohmann::json;

// Keys are listed from most to least specific; the first key present in "platforms" wins.
std::vector<std::string> const linux_keys { "linux-x86_64-app", "linux-x86_64" };
std::vector<std::string> const apple_keys { "darwin-aarch64-app", "darwin-aarch64" };

// Every case uses this same signature string, and the checks below compare against it.
json entry(std::string const& url) { return { { "url", url }, { "signature", "c2ln" } }; }

TEST(UpdateManifest, ChoosesTheArchiveForThisPlatform)
{
    struct Case {
        char const* name;
        json manifest;
        // A reference is safe here, because both key lists are namespace-scope objects that
        // outlive the cases array.
        std::vector<std::string> const& keys;
        char const* expected_url; // nullptr: the check fails
    };
    // When "platforms" is present only it is consulted, and a top-level url is used only when
    // "platforms" is absent. The chosen entry must carry a signature and an absolute url.
    Case const cases[] = {
        { "most specific key first",
            { { "version", "1.0.0" },
                { "platforms", { { "linux-x86_64", entry("https://u/plain") }, { "linux-x86_64-app", entry("https://u/app") } } } },
            linux_keys, "https://u/app" },
        { "second key when the first is absent",
            { { "version", "1.0.0" }, { "platforms", { { "linux-x86_64", entry("https://u/plain") } } } }, linux_keys,
            "https://u/plain" },
        { "the Apple build's keys", { { "version", "1.0.0" }, { "platforms", { { "darwin-aarch64", entry("https://u/mac") } } } },
            apple_keys, "https://u/mac" },
        { "only other targets",
            { { "version", "1.0.0" },
                { "platforms", { { "darwin-aarch64", entry("https://u/mac") }, { "windows-x86_64", entry("https://u/win") } } } },
            linux_keys, nullptr },
        { "platforms win over a top-level url",
            { { "version", "1.0.0" }, { "url", "https://u/top" }, { "signature", "c2ln" },
                { "platforms", { { "linux-x86_64", entry("https://u/plain") } } } },
            linux_keys, "https://u/plain" },
        { "platforms without our key do not fall back to the top-level url",
            { { "version", "1.0.0" }, { "url", "https://u/top" }, { "signature", "c2ln" },
                { "platforms", { { "darwin-aarch64", entry("https://u/mac") } } } },
            linux_keys, nullptr },
        { "dynamic form serves every target", { { "version", "1.0.0" }, { "url", "https://u/top" }, { "signature", "c2ln" } },
            linux_keys, "https://u/top" },
        { "chosen entry without a signature",
            { { "version", "1.0.0" }, { "platforms", { { "linux-x86_64", { { "url", "https://u/x" } } } } } }, linux_keys,
            nullptr },
        { "chosen entry with a relative url",
            { { "version", "1.0.0" }, { "platforms", { { "linux-x86_64", entry("/relative.tar.gz") } } } }, linux_keys,
            nullptr },
    };
    for (auto const& c : cases) {
        // Parsing must succeed for every case, so each refusal here comes from
        // select_platform_entry and not from parse.
        auto manifest = UpdateManifest::parse(c.manifest);
        ASSERT_TRUE(manifest.ok()) << c.name << ": " << manifest.error().text;
        auto chosen = select_platform_entry(manifest.value(), c.keys);
        if (c.expected_url) {
            ASSERT_TRUE(chosen.ok()) << c.name << ": " << chosen.error().text;
            EXPECT_EQ(chosen.value().url, c.expected_url) << c.name;
            EXPECT_EQ(chosen.value().signature, "c2ln") << c.name;
        } else {
            EXPECT_FALSE(chosen.ok()) << c.name;
        }
    }
}

TEST(UpdateManifest, ReadsOrRefusesTheDocument)
{
    struct Case {
        char const* name;
        json manifest;
        char const* version; // nullptr: unreadable
    };
    // The dynamic form has a top-level url and signature and no "platforms". with() merges extra
    // fields over it, and json::update overwrites keys that are already there.
    json const dynamic = { { "url", "https://u/a.tar.gz" }, { "signature", "c2ln" } };
    auto with = [&](json extra) {
        json document = dynamic;
        document.update(extra);
        return document;
    };
    // A leading "v" is dropped, "name" is used when there is no "version", and the version must
    // have all three parts, so "2.0" fails. pub_date must carry an offset, and url and signature
    // must appear together.
    Case const cases[] = {
        { "plain version", with({ { "version", "1.4.0" } }), "1.4.0" },
        { "leading v dropped", with({ { "version", "v2.0.0" } }), "2.0.0" },
        { "name instead of version", with({ { "name", "v1.5.0-beta.2" } }), "1.5.0-beta.2" },
        { "no version", dynamic, nullptr },
        { "version not a string", with({ { "version", 2 } }), nullptr },
        { "version not semantic", with({ { "version", "2.0" } }), nullptr },
        { "valid pub_date", with({ { "version", "1.0.0" }, { "pub_date", "2024-02-29T23:59:59+09:00" } }), "1.0.0" },
        { "invalid pub_date", with({ { "version", "1.0.0" }, { "pub_date", "yesterday" } }), nullptr },
        { "pub_date without offset", with({ { "version", "1.0.0" }, { "pub_date", "2024-01-01T00:00:00" } }), nullptr },
        { "notes not a string", with({ { "version", "1.0.0" }, { "notes", json::array() } }), nullptr },
        { "url without signature", { { "version", "1.0.0" }, { "url", "https://u/a.tar.gz" } }, nullptr },
        { "signature without url", { { "version", "1.0.0" }, { "signature", "c2ln" } }, nullptr },
        { "platforms not an object", { { "version", "1.0.0" }, { "platforms", json::array() } }, nullptr },
        { "not an object", json::array({ 1, 2 }), nullptr },
        { "unknown fields ignored", with({ { "version", "1.0.0" }, { "channel", "beta" } }), "1.0.0" },
    };
    for (auto const& c : cases) {
        auto manifest = UpdateManifest::parse(c.manifest);
        if (c.version) {
            ASSERT_TRUE(manifest.ok()) << c.name << ": " << manifest.error().text;
            EXPECT_EQ(manifest.value().version.to_string(), c.version) << c.name;
            // raw keeps the whole input document, unknown fields included.
            EXPECT_EQ(manifest.value().raw, c.manifest) << c.name;
        } else {
            EXPECT_FALSE(manifest.ok()) << c.name;
        }
    }
}

TEST(Rfc3339, NormalisesValidDateTimesAndRefusesOthers)
{
    struct Case {
        char const* text;
        char const* normalized; // nullptr: invalid
    };
    // Lower-case "t" and "z" are upper-cased, "+00:00" and "-00:00" become "Z", trailing zeros of
    // a fraction are trimmed, and an all-zero fraction is dropped. Refused: impossible calendar
    // dates, hour 24, minute 60, a missing offset, an empty fraction, an offset without a colon, a
    // date alone and trailing text.
    Case const cases[] = {
        { "2024-05-01T10:20:30Z", "2024-05-01T10:20:30Z" },
        { "2024-05-01t10:20:30z", "2024-05-01T10:20:30Z" },
        { "2024-05-01T10:20:30+00:00", "2024-05-01T10:20:30Z" },
        { "2024-05-01T10:20:30-00:00", "2024-05-01T10:20:30Z" },
        { "2024-05-01T10:20:30.500+09:00", "2024-05-01T10:20:30.5+09:00" },
        { "2024-05-01T10:20:30.000Z", "2024-05-01T10:20:30Z" },
        { "2024-02-29T00:00:00-05:30", "2024-02-29T00:00:00-05:30" },
        { "2023-02-29T00:00:00Z", nullptr },
        { "2024-04-31T00:00:00Z", nullptr },
        { "2024-13-01T00:00:00Z", nullptr },
        { "2024-05-01T24:00:00Z", nullptr },
        { "2024-05-01T10:60:00Z", nullptr },
        { "2024-05-01T10:20:30", nullptr },
        { "2024-05-01T10:20:30.Z", nullptr },
        { "2024-05-01T10:20:30+0900", nullptr },
        { "2024-05-01", nullptr },
        { "2024-05-01T10:20:30Z ", nullptr },
    };
    for (auto const& c : cases) {
        auto normalized = normalize_rfc3339(c.text);
        if (c.normalized) {
            ASSERT_TRUE(normalized.ok()) << c.text;
            EXPECT_EQ(normalized.value(), c.normalized) << c.text;
        } else {
            EXPECT_FALSE(normalized.ok()) << c.text;
        }
    }
}

}
}
