/*
 * Accepts only strict dotted-decimal IPv4 text, reading one part per pass of the loop.
 */
#include "util/ipv4_literal.hpp"

namespace nomari {

std::optional<std::array<std::uint8_t, 4>> parse_dotted_decimal_ipv4(std::string_view text)
{
    std::array<std::uint8_t, 4> address {};
    for (std::size_t index = 0; index < address.size(); ++index) {
        auto const dot = text.find('.');
        // Parts 0 to 2 must end at a dot and part 3 must not: "1.2.3" fails at index 2, and
        // "1.2.3.4.5" fails at index 3.
        if ((dot == std::string_view::npos) != (index == address.size() - 1))
            return std::nullopt;
        auto const part = text.substr(0, dot);
        // At most three digits, so "1000" fails here; the 255 check below then catches "256".
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part.front() == '0'))
            return std::nullopt;
        unsigned value = 0;
        for (char c : part) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value > 255)
            return std::nullopt;
        address[index] = static_cast<std::uint8_t>(value);
        if (dot != std::string_view::npos)
            text.remove_prefix(dot + 1);
    }
    return address;
}

}
