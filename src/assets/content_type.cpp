/*
 * Chooses a Content-Type for an asset. sniff_content_type checks the body's leading bytes against
 * a signature list, then a WebP container, then HTML tags. content_type_for_extension maps the
 * text after the path's last dot through a small table. content_type_for lets sniffing win unless
 * the path ends in ".svg", and falls back to the extension.
 */
#include "assets/content_type.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace nomari::assets {

namespace {

bool starts_with_bytes(std::string_view body, std::string_view prefix)
{
    return body.size() >= prefix.size() && body.substr(0, prefix.size()) == prefix;
}

bool iequals_prefix(std::string_view text, std::string_view prefix)
{
    // Case-insensitive for ASCII. The cast to unsigned char keeps toupper defined for bytes above
    // 127.
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

bool is_html_whitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The HTML signatures browsers use for sniffing: a known opening tag after
// optional white space, followed by a space or ">".
bool looks_like_html(std::string_view body)
{
    std::size_t start = 0;
    // Leading white space is skipped, so "\n  <html>" still matches.
    while (start < body.size() && is_html_whitespace(body[start]))
        ++start;
    std::string_view rest = body.substr(start);
    // A comment opener needs no particular character after it.
    if (starts_with_bytes(rest, "<!--"))
        return true;
    static constexpr std::array<std::string_view, 16> tags = { "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME",
        "<H1", "<DIV", "<FONT", "<TABLE", "<A", "<STYLE", "<TITLE", "<B", "<BODY", "<BR", "<P" };
    for (auto tag : tags) {
        // A body of exactly "<p" has no next character and does not match. "<PRE>" fails "<P"
        // because 'R' is neither a space nor '>'.
        if (!iequals_prefix(rest, tag) || rest.size() == tag.size())
            continue;
        char const next = rest[tag.size()];
        if (next == ' ' || next == '>')
            return true;
    }
    return false;
}

struct Signature {
    std::string_view magic;
    std::string_view type;
};

}

std::string sniff_content_type(std::string_view body)
{
    using namespace std::string_view_literals;
    // The first match in this order wins. The sv literals keep embedded zero bytes, which a plain
    // char pointer would end at.
    static constexpr std::array<Signature, 14> signatures = { {
        { "\x00\x01\x00\x00\x00"sv, "application/font-sfnt" },
        { "true"sv, "application/font-sfnt" },
        { "OTTO"sv, "application/font-sfnt" },
        { "wOFF"sv, "application/font-woff" },
        { "wOF2"sv, "application/font-woff" },
        { "\x89PNG\r\n\x1a\n"sv, "image/png" },
        { "\xff\xd8\xff"sv, "image/jpeg" },
        { "GIF87a"sv, "image/gif" },
        { "GIF89a"sv, "image/gif" },
        { "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon" },
        { "%PDF-"sv, "application/pdf" },
        { "\0asm"sv, "application/wasm" },
        { "PK\x03\x04"sv, "application/zip" },
        { "\x1f\x8b"sv, "application/gzip" },
    } };
    for (auto const& signature : signatures) {
        if (starts_with_bytes(body, signature.magic))
            return std::string(signature.type);
    }
    // The 12-byte minimum keeps substr(8, 4) whole. Bytes 4 to 7 are not checked.
    if (body.size() >= 12 && starts_with_bytes(body, "RIFF") && body.substr(8, 4) == "WEBP")
        return "image/webp";
    if (looks_like_html(body))
        return "text/html";
    // Empty means nothing matched, the usual result for scripts, styles and JSON.
    return {};
}

std::string content_type_for_extension(std::string_view path)
{
    // Only the text after the last dot counts: "a.min.js" gives "js", and "v1.2/page" gives
    // "2/page", which is not listed.
    auto const dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return "text/html";
    std::string_view const extension = path.substr(dot + 1);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> table = { {
        { "css", "text/css" },
        { "less", "text/css" },
        { "sass", "text/css" },
        { "styl", "text/css" },
        { "csv", "text/csv" },
        { "html", "text/html" },
        { "ico", "image/vnd.microsoft.icon" },
        { "js", "text/javascript" },
        { "mjs", "text/javascript" },
        { "json", "application/json" },
        { "jsonld", "application/ld+json" },
        { "mp4", "video/mp4" },
        { "bin", "application/octet-stream" },
        { "rtf", "application/rtf" },
        { "svg", "image/svg+xml" },
        { "txt", "text/plain" },
    } };
    // Names are compared case-sensitively, so "STYLE.CSS" falls back to text/html.
    for (auto const& [name, type] : table) {
        if (name == extension)
            return std::string(type);
    }
    return "text/html";
}

std::string content_type_for(std::string_view requested_path, std::string_view body)
{
    // ".svg" skips sniffing and gets image/svg+xml from the table.
    if (requested_path.ends_with(".svg"))
        return content_type_for_extension(requested_path);
    std::string sniffed = sniff_content_type(body);
    if (!sniffed.empty())
        return sniffed;
    // "app.js" with no matching signature gets text/javascript. A ".js" body starting with "<!--"
    // would be sent as text/html.
    return content_type_for_extension(requested_path);
}

}
