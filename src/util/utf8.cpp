/*
 * Checks and repairs UTF-8 with one shared scanner, sequence_length, which reads a lead byte,
 * narrows the allowed range of its first continuation byte and returns either the length of a
 * valid sequence or the length of the invalid stretch, negated. is_valid_utf8 stops at the first
 * negative result; utf8_lossy copies valid sequences and appends replacement_character once for
 * each invalid stretch, then skips it.
 */
#include "util/utf8.hpp"

#include <cstdint>

namespace nomari {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// Length of the valid sequence starting at `i`, or the length of the maximal
// prefix of a sequence that could still have been valid, negated.
int sequence_length(std::string_view bytes, std::size_t i)
{
    auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[k]); };
    std::uint8_t const lead = byte(i);
    if (lead < 0x80)
        return 1;
    int length = 0;
    std::uint8_t low = 0x80, high = 0xBF;
    // C0 and C1 are left out because they could only start overlong two-byte forms; they, stray
    // continuation bytes and F5 to FF all return -1.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // Narrowing the first continuation byte rules out overlong forms after E0 and F0,
        // surrogates after ED and values above U+10FFFF after F4.
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else
        return -1;
    for (int k = 1; k < length; ++k) {
        // A sequence cut off by the end counts only the bytes seen: E2 9C at the end returns -2,
        // so both bytes become one replacement.
        if (i + k >= bytes.size())
            return -k;
        std::uint8_t const next = byte(i + k);
        std::uint8_t const min = k == 1 ? low : 0x80;
        std::uint8_t const max = k == 1 ? high : 0xBF;
        // E0 80 returns -1 here, so only the lead is dropped and 80 is scanned again as an invalid
        // lead of its own.
        if (next < min || next > max)
            return -k;
    }
    return length;
}

}

bool is_valid_utf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        int const length = sequence_length(bytes, i);
        if (length < 0)
            return false;
        i += static_cast<std::size_t>(length);
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        int const length = sequence_length(bytes, i);
        if (length > 0) {
            text.append(bytes.substr(i, static_cast<std::size_t>(length)));
            i += static_cast<std::size_t>(length);
        } else {
            text.append(replacement_character);
            // sequence_length never returns zero, so each pass advances at least one byte.
            i += static_cast<std::size_t>(-length);
        }
    }
    return text;
}

}
