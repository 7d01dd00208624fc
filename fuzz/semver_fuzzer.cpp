// Semantic versions from the update manifest. Input: one or two versions,
// separated by "\n".

#include "fuzz_check.hpp"
#include "update/semver.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

using nomari::update::SemanticVersion;

namespace {

// Strict parsing writes an accepted version back exactly as it was given.
void check_round_trip(std::string_view text)
{
    auto parsed = SemanticVersion::parse(text);
    if (!parsed)
        return;
    auto const written = parsed.value().to_string();
    FUZZ_CHECK_DETAIL(written == text, written);
    auto again = SemanticVersion::parse(written);
    FUZZ_CHECK(again.ok() && nomari::update::compare(again.value(), parsed.value()) == 0);
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    auto const newline = input.find('\n');
    auto const first = input.substr(0, newline);
    check_round_trip(first);
    if (newline == std::string_view::npos)
        return 0;
    auto const second = input.substr(newline + 1);
    check_round_trip(second);

    auto a = SemanticVersion::parse(first);
    auto b = SemanticVersion::parse(second);
    if (!a || !b)
        return 0;
    // A total order: antisymmetric, and equal exactly for the same text.
    int const forward = nomari::update::compare(a.value(), b.value());
    FUZZ_CHECK(sign(forward) == -sign(nomari::update::compare(b.value(), a.value())));
    FUZZ_CHECK((forward == 0) == (first == second));
    FUZZ_CHECK(nomari::update::compare(a.value(), a.value()) == 0);
    return 0;
}
