#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace nomari::assets {

// Decompresses one Brotli stream; nothing when the bytes are not a complete,
// valid stream.
std::optional<std::string> brotli_decompress(std::span<std::uint8_t const> compressed);

}
