/*
 * Verifies minisign signatures with libsodium. The key and the signature each arrive as the base64
 * text of a whole minisign file, whose lines are base64 again. parse_signature checks the
 * signature file's form and key id before any of the message is read. check_signature then
 * verifies the Ed25519 signature over the message or its BLAKE2b-512 digest, followed by the
 * global signature over the signature and the trusted comment. verify_minisign takes bytes in
 * memory, while verify_minisign_file hashes the file in blocks or maps it for the legacy form.
 */
#include "update/minisign.hpp"

#include "util/file_descriptor.hpp"
#include "util/utf8.hpp"

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace nomari::update {

namespace {

constexpr std::string_view trusted_comment_label = "trusted comment: ";

// Every public entry calls this before using libsodium: decode directly, and both verifiers
// through parse_signature.
void ensure_sodium()
{
    // sodium_init is safe to call from several threads and more than once.
    [[maybe_unused]] static int const initialised = sodium_init();
}

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text, char const* what)
{
    // The buffer allows 3 bytes for every 4 characters, plus slack. For example, a 56-character
    // key line gets 45 bytes and decodes to 42.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    char const* end = nullptr;
    // No characters are ignored and `end` must reach the end of the text, so whitespace or
    // trailing junk rejects the input.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
            sodium_base64_VARIANT_ORIGINAL)
            != 0
        || end != text.data() + text.size())
        return Error { std::string(what) + " is not valid base64" };
    bytes.resize(length);
    return bytes;
}

// Both files are small line-based texts; minisign writes "\n", editors on
// other systems may leave "\r\n".
Result<std::vector<std::string>> decode_text_lines(std::string_view encoded, char const* what)
{
    TRY_ASSIGN(auto bytes, base64_decode(encoded, what));
    if (!is_valid_utf8(std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size())))
        return Error { std::string(what) + " is not UTF-8 text" };
    std::vector<std::string> lines;
    std::string current;
    for (auto byte : bytes) {
        // A '\r' is dropped only just before '\n'. Empty lines in the middle are kept, so the line
        // indices used by the callers stay aligned.
        if (byte == '\n') {
            if (!current.empty() && current.back() == '\r')
                current.pop_back();
            lines.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(static_cast<char>(byte));
        }
    }
    // A last line without '\n' is kept, while the empty remainder after a final '\n' is dropped.
    if (!current.empty())
        lines.push_back(std::move(current));
    return lines;
}

bool is_algorithm_tag(std::uint8_t first, std::uint8_t second)
{
    // "Ed" is the legacy form that signs the message itself, and "ED" signs its BLAKE2b-512
    // digest.
    return first == 'E' && (second == 'd' || second == 'D');
}

}

Result<MinisignPublicKey> MinisignPublicKey::decode(std::string_view encoded)
{
    ensure_sodium();
    TRY_ASSIGN(auto lines, decode_text_lines(encoded, "the update public key"));
    if (lines.size() < 2)
        return Error { "the update public key has no key line" };
    TRY_ASSIGN(auto key_line, base64_decode(lines[1], "the update public key's key line"));
    // The 42 bytes are 2 of algorithm tag, 8 of key id and 32 of Ed25519 key, which match the
    // offsets copied below.
    if (key_line.size() != 42 || !is_algorithm_tag(key_line[0], key_line[1]))
        return Error { "the update public key is not a minisign Ed25519 public key" };
    MinisignPublicKey key;
    std::copy_n(key_line.begin() + 2, 8, key.key_id.begin());
    std::copy_n(key_line.begin() + 10, 32, key.ed25519.begin());
    return key;
}

namespace {

// A signature file, read and checked for form, before any message is looked at.
struct ParsedSignature {
    bool prehashed { false };
    std::array<std::uint8_t, crypto_sign_BYTES> signature {};
    std::string trusted_comment;
    std::array<std::uint8_t, crypto_sign_BYTES> global_signature {};
};

// Reads the signature file and requires it to name `key`: a signature by
// another key is refused before the message is read at all.
Result<ParsedSignature> parse_signature(std::string_view signature_base64, MinisignPublicKey const& key)
{
    ensure_sodium();
    TRY_ASSIGN(auto lines, decode_text_lines(signature_base64, "the update signature"));
    // The four lines are the untrusted comment, the signature, the trusted comment and the global
    // signature; any lines after them are ignored.
    if (lines.size() < 4)
        return Error { "the update signature is incomplete" };
    TRY_ASSIGN(auto signature_line, base64_decode(lines[1], "the update signature's signature line"));
    // The 74 bytes are 2 of tag, 8 of key id and a 64-byte signature starting at offset 10.
    if (signature_line.size() != 74 || !is_algorithm_tag(signature_line[0], signature_line[1]))
        return Error { "the update signature is not a minisign Ed25519 signature" };
    if (lines[2].rfind(trusted_comment_label, 0) != 0)
        return Error { "the update signature has no trusted comment" };
    TRY_ASSIGN(auto global_signature, base64_decode(lines[3], "the update signature's global signature"));
    if (global_signature.size() != crypto_sign_BYTES)
        return Error { "the update signature's global signature has the wrong length" };
    // The key id sits at bytes 2 to 9 of the signature line, matching where decode reads it from
    // the key.
    if (!std::equal(key.key_id.begin(), key.key_id.end(), signature_line.begin() + 2))
        return Error { "the update was signed with a different key" };

    ParsedSignature parsed;
    parsed.prehashed = signature_line[1] == 'D';
    std::copy_n(signature_line.begin() + 10, crypto_sign_BYTES, parsed.signature.begin());
    // The comment runs from after the label to the end of its line, with a trailing '\r' already
    // stripped.
    parsed.trusted_comment = lines[2].substr(trusted_comment_label.size());
    std::copy_n(global_signature.begin(), crypto_sign_BYTES, parsed.global_signature.begin());
    return parsed;
}

// `signed_bytes` is the message itself ("Ed") or its BLAKE2b-512 digest ("ED").
Result<void> check_signature(ParsedSignature const& parsed, std::span<std::uint8_t const> signed_bytes,
    MinisignPublicKey const& key)
{
    // The message signature is checked first, so a wrong archive fails without the global
    // signature being looked at.
    if (crypto_sign_verify_detached(parsed.signature.data(), signed_bytes.data(), signed_bytes.size(),
            key.ed25519.data())
        != 0)
        return Error { "the update's signature does not match the archive" };

    // The trusted comment is believed only once the global signature holds.
    std::vector<std::uint8_t> global_message(parsed.signature.begin(), parsed.signature.end());
    global_message.insert(global_message.end(), parsed.trusted_comment.begin(), parsed.trusted_comment.end());
    if (crypto_sign_verify_detached(parsed.global_signature.data(), global_message.data(), global_message.size(),
            key.ed25519.data())
        != 0)
        return Error { "the update signature's trusted comment does not match its global signature" };
    return {};
}

using Digest = std::array<std::uint8_t, crypto_generichash_BYTES_MAX>;

Error read_error(int error_number)
{
    return Error { "could not read the update archive: " + std::string(std::strerror(error_number)) };
}

// BLAKE2b-512 over the file, read a block at a time.
Result<Digest> hash_file(util::FileDescriptor const& file)
{
    // Memory use stays at one 256 KiB block whatever the file's size.
    constexpr std::size_t block_size = std::size_t { 256 } * 1024;
    std::vector<std::uint8_t> block(block_size);
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    while (true) {
        auto got = ::read(file.get(), block.data(), block.size());
        if (got == 0)
            break;
        if (got < 0) {
            // A read interrupted by a signal is retried rather than reported.
            if (errno == EINTR)
                continue;
            return read_error(errno);
        }
        crypto_generichash_update(&state, block.data(), static_cast<unsigned long long>(got));
    }
    Digest digest {};
    crypto_generichash_final(&state, digest.data(), digest.size());
    return digest;
}

// The legacy form signs the whole message at once, which Ed25519 can only
// check over contiguous bytes: the file is mapped read-only, so the pages
// are the file's own and the system can drop them again, never a copy.
Result<void> check_mapped_file(util::FileDescriptor const& file, ParsedSignature const& parsed,
    MinisignPublicKey const& key)
{
    struct stat status { };
    if (::fstat(file.get(), &status) != 0)
        return read_error(errno);
    auto size = static_cast<std::size_t>(status.st_size);
    // A zero-length mapping cannot be made, so an empty file is checked over an empty span
    // instead.
    if (size == 0)
        return check_signature(parsed, {}, key);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.get(), 0);
    if (mapped == MAP_FAILED)
        return read_error(errno);
    ::madvise(mapped, size, MADV_SEQUENTIAL);
    auto checked = check_signature(parsed, { static_cast<std::uint8_t const*>(mapped), size }, key);
    ::munmap(mapped, size);
    return checked;
}

}

Result<void> verify_minisign(std::span<std::uint8_t const> message, std::string_view signature_base64,
    MinisignPublicKey const& key)
{
    TRY_ASSIGN(auto parsed, parse_signature(signature_base64, key));
    if (!parsed.prehashed)
        return check_signature(parsed, message, key);
    Digest digest {};
    // This is unkeyed BLAKE2b with the largest output, 64 bytes, which matches the digest
    // hash_file produces for files.
    crypto_generichash(digest.data(), digest.size(), message.data(), message.size(), nullptr, 0);
    return check_signature(parsed, digest, key);
}

Result<void> verify_minisign_file(std::filesystem::path const& file, std::string_view signature_base64,
    MinisignPublicKey const& key)
{
    // The signature is parsed before the file is opened, so a malformed signature, or one by
    // another key, never touches the archive.
    TRY_ASSIGN(auto parsed, parse_signature(signature_base64, key));
    util::FileDescriptor const opened(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!opened.valid())
        return read_error(errno);
    if (!parsed.prehashed)
        return check_mapped_file(opened, parsed, key);
    TRY_ASSIGN(auto digest, hash_file(opened));
    return check_signature(parsed, digest, key);
}

}
