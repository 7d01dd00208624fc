/*
 * Percent-encodes and decodes bytes. Encoding keeps the RFC 3986 unreserved characters and writes
 * every other byte as "%" plus two upper-case hex digits. Decoding turns each valid "%" and two
 * hex digits back into a byte, accepting either letter case.
 */
#include "util/percent_encoding.hpp"

namespace nomari {

namespace {

bool is_unreserved(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-'
        || byte == '.' || byte == '_' || byte == '~';
}

std::optional<unsigned char> hex_digit_value(char digit)
{
    if (digit >= '0' && digit <= '9')
        return static_cast<unsigned char>(digit - '0');
    if (digit >= 'a' && digit <= 'f')
        return static_cast<unsigned char>(digit - 'a' + 10);
    if (digit >= 'A' && digit <= 'F')
        return static_cast<unsigned char>(digit - 'A' + 10);
    return std::nullopt;
}

}

std::string percent_encode(std::string_view text)
{
    static constexpr char hex_digits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (char character : text) {
        auto byte = static_cast<unsigned char>(character);
        if (is_unreserved(byte)) {
            encoded += character;
        } else {
            encoded += '%';
            // High nibble first, then low: a space (0x20) becomes "%20".
            encoded += hex_digits[byte >> 4];
            encoded += hex_digits[byte & 0x0f];
        }
    }
    return encoded;
}

std::string percent_decode(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both hex digits must be present and valid: a "%4" at the end or a "%zz" copies the "%"
        // through unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            auto high = hex_digit_value(text[i + 1]);
            auto low = hex_digit_value(text[i + 2]);
            if (high && low) {
                // Any byte can result, "%00" included.
                decoded += static_cast<char>((*high << 4) | *low);
                i += 2;
                continue;
            }
        }
        decoded += text[i];
    }
    return decoded;
}

}
