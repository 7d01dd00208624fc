// Minisign signatures and public keys. Most fuzzed signatures fail at the
// first Ed25519 check, so besides fuzzing the raw texts the harness signs the
// fuzzed message and trusted comment itself with a fixed key, which takes the
// fuzzer through the trusted comment's checks and the global signature.
//
// Input: one flag byte, then
// - raw mode: the public key file, the signature file and the message,
//   separated by NUL bytes;
// - signing mode: the untrusted comment, the trusted comment and the
//   message, separated by "\n".

#include "fuzz_check.hpp"
#include "update/minisign.hpp"
#include "util/utf8.hpp"

#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

using nomari::update::MinisignPublicKey;

namespace {

namespace fs = std::filesystem;

enum Flag : std::uint8_t {
    RawMode = 0x01,
    // Raw mode: the texts are already base64, as the build and the manifest hold them.
    AlreadyEncoded = 0x02,
    // Signing mode: BLAKE2b-512 of the message is signed ("ED"), else the message ("Ed").
    Prehashed = 0x02,
    WindowsLineEnds = 0x04,
    TamperWithMessage = 0x08,
    ForeignKeyId = 0x10,
};

struct TestKey {
    std::array<std::uint8_t, 8> key_id { 0x4E, 0x6F, 0x2E, 0x6D, 0x61, 0x72, 0x69, 0x21 };
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key {};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_key {};
};

std::string base64(std::string_view bytes)
{
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size(),
        sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);
    return text;
}

std::string_view as_text(std::span<std::uint8_t const> bytes)
{
    return { reinterpret_cast<char const*>(bytes.data()), bytes.size() };
}

std::span<std::uint8_t const> as_bytes(std::string_view text)
{
    return { reinterpret_cast<std::uint8_t const*>(text.data()), text.size() };
}

std::string signature(TestKey const& key, std::span<std::uint8_t const> message)
{
    std::array<std::uint8_t, crypto_sign_BYTES> signed_bytes {};
    crypto_sign_detached(signed_bytes.data(), nullptr, message.data(), message.size(), key.secret_key.data());
    return { reinterpret_cast<char const*>(signed_bytes.data()), signed_bytes.size() };
}

struct Harness {
    TestKey key;
    fs::path folder;
    fs::path message_file;

    Harness()
    {
        if (sodium_init() < 0)
            std::abort();
        std::array<std::uint8_t, crypto_sign_SEEDBYTES> seed {};
        seed.fill(0x6E);
        crypto_sign_seed_keypair(key.public_key.data(), key.secret_key.data(), seed.data());
        std::string pattern = (fs::temp_directory_path() / "nomari-fuzz-minisign-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        message_file = folder / "message";
    }
    ~Harness()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    Harness(Harness const&) = delete;
    Harness& operator=(Harness const&) = delete;

    // The same check over memory and over a file must come out the same.
    nomari::Result<void> verify_both(std::string_view message, std::string_view signature_base64,
        MinisignPublicKey const& public_key) const
    {
        auto in_memory = nomari::update::verify_minisign(as_bytes(message), signature_base64, public_key);
        {
            std::ofstream out(message_file, std::ios::binary | std::ios::trunc);
            out.write(message.data(), static_cast<std::streamsize>(message.size()));
        }
        auto from_file = nomari::update::verify_minisign_file(message_file, signature_base64, public_key);
        FUZZ_CHECK(in_memory.ok() == from_file.ok());
        if (!in_memory.ok())
            FUZZ_CHECK(in_memory.error().text == from_file.error().text);
        return in_memory;
    }
};

Harness& harness()
{
    static Harness instance;
    return instance;
}

std::string_view take_until(std::string_view& rest, char separator)
{
    auto const at = rest.find(separator);
    auto const piece = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view {} : rest.substr(at + 1);
    return piece;
}

void fuzz_raw_texts(std::uint8_t flags, std::string_view rest)
{
    auto const key_text = take_until(rest, '\0');
    auto const signature_text = take_until(rest, '\0');
    auto const message = rest;
    bool const encoded = (flags & AlreadyEncoded) != 0;
    auto key = MinisignPublicKey::decode(encoded ? std::string(key_text) : base64(key_text));
    if (!key)
        return;
    auto const signature_base64 = encoded ? std::string(signature_text) : base64(signature_text);
    (void)harness().verify_both(message, signature_base64, key.value());
}

void fuzz_signed(std::uint8_t flags, std::string_view rest)
{
    auto const& key = harness().key;
    auto const untrusted_comment = take_until(rest, '\n');
    auto const trusted_comment = take_until(rest, '\n');
    std::string const message(rest);
    bool const prehashed = (flags & Prehashed) != 0;
    std::string_view const line_end = (flags & WindowsLineEnds) != 0 ? "\r\n" : "\n";

    // The key file, as the build configuration holds it.
    std::string const key_line = std::string("Ed") + std::string(as_text(key.key_id))
        + std::string(as_text(key.public_key));
    auto decoded_key = MinisignPublicKey::decode(base64("untrusted comment: minisign public key 4E6F2E6D61726921"
        + std::string(line_end) + base64(key_line) + std::string(line_end)));
    FUZZ_CHECK(decoded_key.ok());
    FUZZ_CHECK(decoded_key.value().key_id == key.key_id && decoded_key.value().ed25519 == key.public_key);

    std::string signed_message = message;
    if (prehashed) {
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest {};
        crypto_generichash(digest.data(), digest.size(), as_bytes(message).data(), message.size(), nullptr, 0);
        signed_message = std::string(as_text(digest));
    }
    auto const message_signature = signature(key, as_bytes(signed_message));
    auto key_id = std::string(as_text(key.key_id));
    if ((flags & ForeignKeyId) != 0)
        key_id[0] = static_cast<char>(key_id[0] ^ 0x01);
    auto const signature_line = base64(std::string(prehashed ? "ED" : "Ed") + key_id + message_signature);
    auto const global_signature = signature(key, as_bytes(message_signature + std::string(trusted_comment)));
    std::string const file = std::string(untrusted_comment) + std::string(line_end) + signature_line
        + std::string(line_end) + "trusted comment: " + std::string(trusted_comment) + std::string(line_end)
        + base64(global_signature) + std::string(line_end);

    auto checked_message = message;
    bool const tampered = (flags & TamperWithMessage) != 0;
    if (tampered && checked_message.empty())
        checked_message.push_back('x');
    else if (tampered)
        checked_message[0] = static_cast<char>(checked_message[0] ^ 0x01);

    auto verified = harness().verify_both(checked_message, base64(file), decoded_key.value());

    // What a correct check must decide: the file is UTF-8 text, the comment
    // survives line splitting unchanged, the key and the message are ours.
    bool const comment_intact = line_end == "\r\n" || trusted_comment.empty() || trusted_comment.back() != '\r';
    bool const expected = !tampered && (flags & ForeignKeyId) == 0 && nomari::is_valid_utf8(untrusted_comment)
        && nomari::is_valid_utf8(trusted_comment) && comment_intact;
    FUZZ_CHECK_DETAIL(verified.ok() == expected, verified.ok() ? "accepted" : verified.error().text);
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::uint8_t const flags = data[0];
    std::string_view const rest(reinterpret_cast<char const*>(data) + 1, size - 1);
    if ((flags & RawMode) != 0)
        fuzz_raw_texts(flags, rest);
    else
        fuzz_signed(flags, rest);
    return 0;
}
