// The manifest's publication date: RFC 3339 date-times, written again in one
// canonical form.

#include "fuzz_check.hpp"
#include "update/rfc3339.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// "YYYY-MM-DDTHH:MM:SS", then an optional fraction, then "Z" or "+HH:MM".
bool has_canonical_shape(std::string_view text)
{
    constexpr std::string_view pattern = "dddd-dd-ddTdd:dd:dd";
    if (text.size() < pattern.size() + 1)
        return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == 'd' ? !is_digit(text[i]) : text[i] != pattern[i])
            return false;
    }
    auto rest = text.substr(pattern.size());
    if (rest.front() == '.') {
        std::size_t digits = 1;
        while (digits < rest.size() && is_digit(rest[digits]))
            ++digits;
        // A fraction keeps at least one digit and no trailing zero.
        if (digits == 1 || rest[digits - 1] == '0')
            return false;
        rest.remove_prefix(digits);
    }
    if (rest == "Z")
        return true;
    return rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && is_digit(rest[1]) && is_digit(rest[2])
        && rest[3] == ':' && is_digit(rest[4]) && is_digit(rest[5]) && rest != "+00:00" && rest != "-00:00";
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    auto normalized = nomari::update::normalize_rfc3339(input);
    if (!normalized)
        return 0;
    auto const& canonical = normalized.value();
    FUZZ_CHECK_DETAIL(has_canonical_shape(canonical), canonical);
    // The canonical form is a fixed point.
    auto again = nomari::update::normalize_rfc3339(canonical);
    FUZZ_CHECK(again.ok() && again.value() == canonical);
    return 0;
}
