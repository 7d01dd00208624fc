#pragma once

// The PKCE proof (S256) that binds an authorisation code to the attempt that
// asked for it: only the holder of the verifier can redeem the code.

#include <cstddef>
#include <string>
#include <string_view>

namespace nomari::auth {

// `length` characters drawn uniformly and independently from the 66
// unreserved URL characters, with libsodium's secure random source.
std::string rand_string(std::size_t length);

// SHA-256 of the verifier's bytes in base64url without padding.
std::string code_challenge(std::string_view verifier);

}
