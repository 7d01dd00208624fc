/*
 * Parses, prints and orders semantic versions. parse splits off build metadata at the first "+",
 * then the pre-release at the first "-" of what remains, and then requires exactly three numeric
 * core parts; the helpers check each dot-separated piece. compare ranks the core numbers first,
 * then whether a pre-release is present, then the pre-release identifiers, then build metadata.
 * Both identifier lists go through compare_identifiers.
 */
#include "update/semver.hpp"

#include <algorithm>
#include <charconv>

namespace nomari::update {

namespace {

bool is_digits(std::string_view text)
{
    // Empty text is not digits, so an empty identifier is never taken for a number.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_text(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        // Only ASCII letters, digits and hyphens are allowed. An empty piece, as in "1.0.0-a..b",
        // is rejected.
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

Result<std::uint64_t> parse_number(std::string_view text)
{
    // Leading zeros such as "01" are rejected here, but a lone "0" passes.
    if (!is_digits(text) || (text.size() > 1 && text.front() == '0'))
        return Error { "invalid version number \"" + std::string(text) + "\"" };
    std::uint64_t value = 0;
    // from_chars reports out of range for values above 2^64-1, such as "18446744073709551616".
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return Error { "version number out of range \"" + std::string(text) + "\"" };
    return value;
}

// Always yields at least one piece: "" gives {""}, and "a." gives {"a", ""}.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    while (true) {
        auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

Result<std::vector<std::string>> parse_identifiers(std::string_view text, bool numeric_must_be_canonical)
{
    std::vector<std::string> identifiers;
    for (auto part : split(text, '.')) {
        if (!is_identifier_text(part))
            return Error { "invalid version identifier \"" + std::string(part) + "\"" };
        // Only pre-release numbers must be canonical; a build identifier may be "007".
        if (numeric_must_be_canonical && is_digits(part) && part.size() > 1 && part.front() == '0')
            return Error { "numeric pre-release identifier with a leading zero \"" + std::string(part) + "\"" };
        identifiers.emplace_back(part);
    }
    return identifiers;
}

int compare_numbers(std::string_view a, std::string_view b)
{
    // Build identifiers may carry leading zeros: compare by value, then by
    // length so that "01" and "1" still differ.
    auto strip = [](std::string_view s) {
        // "000" strips to an empty view, which ranks below any nonzero value.
        auto first = s.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view {} : s.substr(first);
    };
    auto sa = strip(a), sb = strip(b);
    // With the zeros stripped, a longer digit string is the larger number, so numbers of any
    // length compare without conversion: "10" is above "9".
    if (sa.size() != sb.size())
        return sa.size() < sb.size() ? -1 : 1;
    if (int c = sa.compare(sb))
        return c < 0 ? -1 : 1;
    // For equal values the shorter spelling ranks first, so "1" comes before "01".
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return 0;
}

// Identifier lists as SemVer compares pre-release parts: numeric below
// alphanumeric, numbers by value, text by ASCII order, and a shorter list
// below a longer one that it prefixes.
int compare_identifiers(std::vector<std::string> const& a, std::vector<std::string> const& b)
{
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        bool a_numeric = is_digits(a[i]), b_numeric = is_digits(b[i]);
        int c = 0;
        if (a_numeric && b_numeric)
            c = compare_numbers(a[i], b[i]);
        else if (a_numeric != b_numeric)
            c = a_numeric ? -1 : 1;
        else
            c = a[i].compare(b[i]) < 0 ? -1 : (a[i] == b[i] ? 0 : 1);
        if (c != 0)
            return c;
    }
    // Every shared position is equal here, so "alpha" ranks below "alpha.1".
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return 0;
}

}

Result<SemanticVersion> SemanticVersion::parse(std::string_view text)
{
    SemanticVersion version;
    std::string_view rest = text;
    // Build metadata is split off first, so a "-" inside it, as in "1.0.0+a-b", is not taken for a
    // pre-release.
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        TRY_ASSIGN(version.build, parse_identifiers(rest.substr(plus + 1), false));
        rest = rest.substr(0, plus);
    }
    // The first hyphen starts the pre-release and later hyphens belong to it: "1.0.0-rc-1" gives
    // the single identifier "rc-1".
    if (auto hyphen = rest.find('-'); hyphen != std::string_view::npos) {
        TRY_ASSIGN(version.pre_release, parse_identifiers(rest.substr(hyphen + 1), true));
        rest = rest.substr(0, hyphen);
    }
    auto core = split(rest, '.');
    if (core.size() != 3)
        return Error { "not a semantic version: \"" + std::string(text) + "\"" };
    TRY_ASSIGN(version.major, parse_number(core[0]));
    TRY_ASSIGN(version.minor, parse_number(core[1]));
    TRY_ASSIGN(version.patch, parse_number(core[2]));
    return version;
}

std::string SemanticVersion::to_string() const
{
    // Puts "." only between parts, never before the first.
    auto join = [](std::vector<std::string> const& parts) {
        std::string joined;
        for (auto const& part : parts)
            joined += (joined.empty() ? "" : ".") + part;
        return joined;
    };
    std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre_release.empty())
        text += "-" + join(pre_release);
    if (!build.empty())
        text += "+" + join(build);
    return text;
}

int compare(SemanticVersion const& a, SemanticVersion const& b)
{
    // The core numbers are compared in order: major, minor, patch.
    for (auto [x, y] : { std::pair { a.major, b.major }, { a.minor, b.minor }, { a.patch, b.patch } }) {
        if (x != y)
            return x < y ? -1 : 1;
    }
    // A version without a pre-release part ranks above one with.
    if (a.pre_release.empty() != b.pre_release.empty())
        return a.pre_release.empty() ? 1 : -1;
    // When both lists are empty this gives 0 and falls through to build metadata.
    if (int c = compare_identifiers(a.pre_release, b.pre_release))
        return c;
    // Build metadata is ignored by the standard; here it breaks the last tie,
    // with no metadata ranking lowest.
    if (a.build.empty() != b.build.empty())
        return a.build.empty() ? -1 : 1;
    // Uses the same rules as the pre-release, so "+1" ranks below "+001".
    return compare_identifiers(a.build, b.build);
}

}
