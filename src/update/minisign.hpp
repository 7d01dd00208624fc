#pragma once

#include "util/result.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace nomari::update {

// A minisign public key: the key line of the key file, decoded.
struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id {};
    std::array<std::uint8_t, 32> ed25519 {};

    // `encoded` is the key file's text (comment line and key line) encoded
    // once more in base64, as the build configuration holds it.
    static Result<MinisignPublicKey> decode(std::string_view encoded);
};

// Checks `signature_base64` (the base64 text of a whole minisign signature
// file) over `message` with `key`: the key ids must match, the signature must
// hold over the message ("Ed") or its BLAKE2b-512 digest ("ED"), and the
// global signature must hold over the signature and the trusted comment.
Result<void> verify_minisign(std::span<std::uint8_t const> message, std::string_view signature_base64,
    MinisignPublicKey const& key);

// The same over the content of `file`. The usual prehashed signature is
// checked by reading the file a block at a time; the legacy form needs the
// whole message at once, and gets it by mapping the file read-only.
Result<void> verify_minisign_file(std::filesystem::path const& file, std::string_view signature_base64,
    MinisignPublicKey const& key);

}
