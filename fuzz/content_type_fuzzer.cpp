// The content type of an asset response, from the requested path and the
// body's leading bytes. Input: the path, "\n", the body.

#include "assets/content_type.hpp"
#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    auto const newline = input.find('\n');
    auto const path = input.substr(0, newline);
    auto const body = newline == std::string_view::npos ? std::string_view {} : input.substr(newline + 1);

    auto const type = nomari::assets::content_type_for(path, body);
    auto const by_extension = nomari::assets::content_type_for_extension(path);
    auto const sniffed = nomari::assets::sniff_content_type(body);
    FUZZ_CHECK(!type.empty() && !by_extension.empty());
    // A type is a "type/subtype" token pair, fit for a header as it stands.
    auto const slash = type.find('/');
    FUZZ_CHECK(slash != std::string::npos && slash > 0 && slash + 1 < type.size());
    for (char c : type)
        FUZZ_CHECK(c > 0x20 && c < 0x7F);

    if (path.ends_with(".svg"))
        FUZZ_CHECK(type == "image/svg+xml");
    else if (!sniffed.empty())
        FUZZ_CHECK(type == sniffed);
    else
        FUZZ_CHECK(type == by_extension);
    return 0;
}
