// Percent encoding and decoding: the redirect's code and every URL the
// program builds go through them.

#include "fuzz_check.hpp"
#include "util/percent_encoding.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

bool is_unreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

bool is_upper_hex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const input(reinterpret_cast<char const*>(data), size);

    auto const encoded = nomari::percent_encode(input);
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%') {
            FUZZ_CHECK(i + 2 < encoded.size() && is_upper_hex(encoded[i + 1]) && is_upper_hex(encoded[i + 2]));
            i += 2;
        } else {
            FUZZ_CHECK(is_unreserved(encoded[i]));
        }
    }
    FUZZ_CHECK(nomari::percent_decode(encoded) == input);

    // Decoding only ever shortens, and text without "%" passes unchanged.
    auto const decoded = nomari::percent_decode(input);
    FUZZ_CHECK(decoded.size() <= input.size());
    if (input.find('%') == std::string_view::npos)
        FUZZ_CHECK(decoded == input);
    return 0;
}
