/*
 * Checks the proof-key helpers of the sign-in and the authorization address built from their
 * output: the random verifier, the challenge derived from a verifier, and the fixed query string.
 */
#include "auth/authorization_url.hpp"
#include "auth/pkce.hpp"

#include <gtest/gtest.h>

#include <set>

namespace nomari::auth {
namespace {

// 200 verifiers of 64 characters must each stay within the 66 unreserved characters, together use
// every one of them, and all differ. The last check catches a generator that repeats its output.
TEST(Pkce, VerifierUsesTheWholeUnreservedAlphabetAndNothingElse)
{
    std::string const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    std::set<char> seen;
    std::set<std::string> verifiers;
    for (int i = 0; i < 200; ++i) {
        auto verifier = rand_string(64);
        ASSERT_EQ(verifier.size(), 64u);
        for (char character : verifier) {
            ASSERT_NE(alphabet.find(character), std::string::npos) << verifier;
            seen.insert(character);
        }
        verifiers.insert(verifier);
    }
    // 12800 draws from 66 symbols: missing one by chance is below 1e-80.
    EXPECT_EQ(seen.size(), alphabet.size());
    EXPECT_EQ(verifiers.size(), 200u);
}

TEST(Pkce, ChallengeIsBase64UrlOfSha256WithoutPadding)
{
    // The example of RFC 7636, appendix B.
    EXPECT_EQ(code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // A SHA-256 digest is 32 bytes, and base64url without padding turns 256 bits into ceil(256 /
    // 6) = 43 characters, whatever the verifier.
    EXPECT_EQ(code_challenge(rand_string(64)).size(), 43u);
}

// Parameters must appear in this fixed order. The redirect address is percent-encoded in full, and
// the spaces in the scope become %20, not "+".
TEST(AuthorizationUrl, CarriesTheParametersInOrderWithTheirEncodings)
{
    auto url = authorization_url({ "https://accounts.example/o/oauth2/v2/auth", "123-abc.apps.googleusercontent.com",
        "http://127.0.0.1:50123", "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM" });

    EXPECT_EQ(url,
        "https://accounts.example/o/oauth2/v2/auth?client_id=123-abc.apps.googleusercontent.com"
        "&redirect_uri=http%3A%2F%2F127.0.0.1%3A50123&response_type=code&scope=openid%20email%20profile"
        "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&code_challenge_method=S256"
        "&access_type=offline&prompt=select_account");
}

}
}
