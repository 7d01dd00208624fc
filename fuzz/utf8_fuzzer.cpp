// UTF-8 validation and the lossy conversion, checked against a reading of
// RFC 3629's table of well-formed byte sequences written here on its own.

#include "fuzz_check.hpp"
#include "util/utf8.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// The length of the well-formed sequence at the start of `bytes`, or 0.
std::size_t well_formed_length(std::string_view bytes)
{
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    auto in = [&](std::size_t i, unsigned low, unsigned high) {
        return i < bytes.size() && at(i) >= low && at(i) <= high;
    };
    unsigned const lead = at(0);
    if (lead <= 0x7F)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return in(1, 0x80, 0xBF) ? 2 : 0;
    if (lead == 0xE0)
        return in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
    if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
        return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
    if (lead == 0xED)
        return in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF) ? 3 : 0;
    if (lead == 0xF0)
        return in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    if (lead >= 0xF1 && lead <= 0xF3)
        return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    if (lead == 0xF4)
        return in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    return 0;
}

bool reference_is_valid(std::string_view bytes)
{
    while (!bytes.empty()) {
        auto length = well_formed_length(bytes);
        if (length == 0)
            return false;
        bytes.remove_prefix(length);
    }
    return true;
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const input(reinterpret_cast<char const*>(data), size);

    bool const valid = nomari::is_valid_utf8(input);
    FUZZ_CHECK(valid == reference_is_valid(input));

    // The lossy form is always text, and changes exactly the invalid input.
    auto const lossy = nomari::utf8_lossy(input);
    FUZZ_CHECK(reference_is_valid(lossy));
    FUZZ_CHECK((lossy == input) == valid);
    // Each invalid byte becomes at most one U+FFFD (three bytes).
    FUZZ_CHECK(lossy.size() <= input.size() * 3);
    return 0;
}
