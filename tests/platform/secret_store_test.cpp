// The credential store against a real Secret Service (gnome-keyring-daemon
// on a private session bus). Every store operation runs in a fresh process,
// as the application does across restarts.
#include "private_secret_service.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace nomari::test;

namespace {

constexpr char const* token_key = "nm_jwt";
// Shaped like a session token, with the characters a JWT may carry.
constexpr char const* token = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJraW0ifQ.c2lnbmF0dXJl-_";

ProgramOutput probe(PrivateSecretService const& service, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), NOMARI_SECRET_STORE_PROBE);
    return service.run(arguments);
}

std::string load(PrivateSecretService const& service) { return probe(service, { "load", token_key }).standard_output; }

}

TEST(SecretStore, AStoredTokenIsFoundByALaterRunUntilRemoved)
{
    PrivateSecretService service(Keyring::Unlocked);
    EXPECT_EQ(load(service), "absent");

    EXPECT_EQ(probe(service, { "store", token_key, token }).standard_output, "ok");
    EXPECT_EQ(load(service), std::string("value:") + token);

    EXPECT_EQ(probe(service, { "remove", token_key }).standard_output, "ok");
    EXPECT_EQ(load(service), "absent");
    // Removing what is not there is not a failure: sign-out may find nothing.
    EXPECT_EQ(probe(service, { "remove", token_key }).standard_output, "ok");
}

TEST(SecretStore, ANewTokenReplacesTheOldOneInOneLabelledItem)
{
    PrivateSecretService service(Keyring::Unlocked);
    ASSERT_EQ(probe(service, { "store", token_key, "first" }).standard_output, "ok");
    ASSERT_EQ(probe(service, { "store", token_key, "second" }).standard_output, "ok");
    EXPECT_EQ(load(service), "value:second");

    // One item, found by the bundle identifier's schema and the key, and
    // labelled with the product name where a keyring manager shows it.
    auto const found = service.call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service.SearchItems",
        { "{'xdg:schema': 'com.hollyfern.nomaridesktop', 'key': 'nm_jwt'}" });
    auto const first = found.find("'/org/freedesktop/secrets/collection/login/");
    ASSERT_NE(first, std::string::npos) << found;
    EXPECT_EQ(found.find("'/org", first + 1), std::string::npos) << "more than one item: " << found;
    auto const path = found.substr(first + 1, found.find('\'', first + 1) - first - 1);
    EXPECT_EQ(service.call(path, "org.freedesktop.DBus.Properties.Get", { "org.freedesktop.Secret.Item", "Label" }),
        "(<'No.mari'>,)\n");
}

TEST(SecretStore, WithoutAnUnlockedDefaultCollectionEveryCallFailsWithoutTheToken)
{
    for (auto keyring : { Keyring::Absent, Keyring::Locked }) {
        SCOPED_TRACE(keyring == Keyring::Absent ? "no Secret Service" : "locked default collection");
        PrivateSecretService service(keyring);
        for (auto const& operation : std::vector<std::vector<std::string>> {
                 { "store", token_key, token }, { "load", token_key }, { "remove", token_key } }) {
            SCOPED_TRACE(operation.front());
            auto const output = probe(service, operation);
            EXPECT_EQ(output.exit_status, 1);
            EXPECT_EQ(output.standard_output.rfind("error:", 0), 0u) << output.standard_output;
            EXPECT_EQ(output.standard_output.find(token), std::string::npos);
        }
    }
}

TEST(SecretStore, ALockedCollectionKeepsWhatWasStoredForWhenItIsUnlocked)
{
    PrivateSecretService service(Keyring::Unlocked);
    ASSERT_EQ(probe(service, { "store", token_key, token }).standard_output, "ok");
    service.call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
        { "['/org/freedesktop/secrets/collection/login']" });
    // Locked: not readable without asking the user, so no store for now;
    // and the failing removal must not have thrown the item away either.
    EXPECT_EQ(load(service).rfind("error:", 0), 0u);
    EXPECT_EQ(probe(service, { "remove", token_key }).exit_status, 1);
    auto const items = service.call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service.SearchItems",
        { "{'key': 'nm_jwt'}" });
    EXPECT_NE(items.find("/collection/login/"), std::string::npos) << items;
}
