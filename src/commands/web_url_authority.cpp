#include "commands/web_url_authority.hpp"

#include "util/ipv4_literal.hpp"
#include "util/utf8.hpp"

#include <boost/asio/ip/address_v6.hpp>

#include <algorithm>
#include <cstdint>

namespace nomari::commands {

namespace {

bool is_ascii_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_ascii_hex_digit(char c)
{
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_ascii_host_character(char c)
{
    return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' || c == '_';
}

// Code points that IDNA maps onto ASCII punctuation or letters ("。" to
// ".", "／" to "/", "℀" to "a/c", mathematical letters to plain ones),
// removes (soft hyphen, joiners, variation selectors), or that are no
// letter of any script (private use, specials). A host holding one reads
// differently in a browser from how it is written.
struct CodePointRange {
    char32_t first;
    char32_t last;
};
constexpr CodePointRange unsafe_host_code_points[] = {
    { 0x0080, 0x00BF },
    { 0x00D7, 0x00D7 },
    { 0x00F7, 0x00F7 },
    { 0x034F, 0x034F },
    { 0x037E, 0x037E },
    { 0x0387, 0x0387 },
    { 0x115F, 0x1160 },
    { 0x17B4, 0x17B5 },
    { 0x180B, 0x180F },
    { 0x2000, 0x2E7F },
    { 0x3000, 0x303F },
    { 0x3164, 0x3164 },
    { 0x3200, 0x33FF },
    { 0xE000, 0xF8FF },
    { 0xFB00, 0xFB4F },
    { 0xFE00, 0xFE6F },
    { 0xFEFF, 0xFEFF },
    { 0xFF00, 0xFFFF },
    { 0x1D400, 0x1D7FF },
    { 0x1F100, 0x1F1FF },
    { 0xE0000, 0x10FFFF },
};

bool is_unsafe_host_code_point(char32_t code_point)
{
    return std::any_of(std::begin(unsafe_host_code_points), std::end(unsafe_host_code_points),
        [&](CodePointRange range) { return code_point >= range.first && code_point <= range.last; });
}

// The code points of text already known to be well-formed UTF-8.
template<typename Visit>
void for_each_code_point(std::string_view text, Visit&& visit)
{
    for (std::size_t i = 0; i < text.size();) {
        auto const lead = static_cast<std::uint8_t>(text[i]);
        std::size_t const length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code_point = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k)
            code_point = (code_point << 6) | (static_cast<std::uint8_t>(text[i + k]) & 0x3F);
        visit(code_point);
        i += length;
    }
}

// A browser takes a host whose last label is a number ("1.2", "x.0x1f",
// "1.2.3.256") for an IPv4 address, and refuses it when that fails;
// libcurl takes some of them for names.
bool ends_in_a_number(std::string_view host)
{
    if (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    auto const last_dot = host.rfind('.');
    auto const label = last_dot == std::string_view::npos ? host : host.substr(last_dot + 1);
    if (label.empty())
        return false;
    if (std::all_of(label.begin(), label.end(), is_ascii_digit))
        return true;
    return label.size() >= 2 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X')
        && std::all_of(label.begin() + 2, label.end(), is_ascii_hex_digit);
}

bool is_unambiguous_name_or_address(std::string_view host)
{
    if (host.empty() || !is_valid_utf8(host))
        return false;
    bool safe = true;
    for_each_code_point(host, [&](char32_t code_point) {
        if (code_point < 0x80 ? !is_ascii_host_character(static_cast<char>(code_point))
                              : is_unsafe_host_code_point(code_point))
            safe = false;
    });
    if (!safe)
        return false;
    return !ends_in_a_number(host) || parse_dotted_decimal_ipv4(host).has_value();
}

bool is_unambiguous_ipv6_literal(std::string_view bracketed)
{
    auto const inside = bracketed.substr(1, bracketed.size() - 2);
    // No zone ("%25eth0"): browsers refuse one, libcurl takes it.
    if (inside.empty() || !std::all_of(inside.begin(), inside.end(), [](char c) {
            return is_ascii_hex_digit(c) || c == ':' || c == '.';
        }))
        return false;
    boost::system::error_code error;
    boost::asio::ip::make_address_v6(std::string(inside), error);
    return !error;
}

bool is_port(std::string_view digits)
{
    // An empty port means the scheme's own, to both readers.
    if (digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), is_ascii_digit))
        return false;
    unsigned value = 0;
    for (char c : digits)
        value = value * 10 + static_cast<unsigned>(c - '0');
    return value <= 65535;
}

}

std::optional<std::string> unambiguous_web_host(std::string_view after_slashes)
{
    auto const path_end = after_slashes.find_first_of("?#");
    if (after_slashes.substr(0, path_end).find('\\') != std::string_view::npos)
        return std::nullopt;
    auto const authority = after_slashes.substr(0, after_slashes.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos)
        return std::nullopt;

    std::string_view host;
    std::string_view after_host;
    if (!authority.empty() && authority.front() == '[') {
        auto const close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = authority.substr(0, close + 1);
        after_host = authority.substr(close + 1);
        if (!is_unambiguous_ipv6_literal(host))
            return std::nullopt;
    } else {
        auto const colon = authority.find(':');
        host = authority.substr(0, colon);
        after_host = colon == std::string_view::npos ? std::string_view {} : authority.substr(colon);
        if (!is_unambiguous_name_or_address(host))
            return std::nullopt;
    }
    if (!after_host.empty() && (after_host.front() != ':' || !is_port(after_host.substr(1))))
        return std::nullopt;
    return std::string(host);
}

}
