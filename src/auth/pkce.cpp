#include "auth/pkce.hpp"

#include <sodium.h>

#include <cstdlib>

namespace nomari::auth {

namespace {

constexpr std::string_view verifier_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";

void ensure_sodium_ready()
{
    // sodium_init is safe to call from several threads and more than once.
    // Without it there is no trustworthy random source, and a guessable
    // verifier must never be sent.
    if (sodium_init() < 0)
        std::abort();
}

}

std::string rand_string(std::size_t length)
{
    ensure_sodium_ready();
    std::string text;
    text.reserve(length);
    for (std::size_t i = 0; i < length; ++i)
        text += verifier_alphabet[randombytes_uniform(static_cast<uint32_t>(verifier_alphabet.size()))];
    return text;
}

std::string code_challenge(std::string_view verifier)
{
    ensure_sodium_ready();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<unsigned char const*>(verifier.data()), verifier.size());
    char encoded[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(encoded, sizeof encoded, digest, sizeof digest, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return encoded;
}

}
