// The page's contract for the session token: null when none is stored, the
// token when one is, and a plain rejection without the token when the
// credential store cannot be used.
#include "commands/session_token_commands.hpp"

#include <gtest/gtest.h>

#include <map>

using namespace nomari;
using nlohmann::json;

namespace {

// A store in memory, or one that refuses everything as a locked or missing
// keyring does. The real store is tested against a real Secret Service.
class MemoryStore final : public platform::SecretStore {
public:
    bool usable { true };
    std::map<std::string, std::string> items;

    Result<std::optional<std::string>> load(std::string const& key) override
    {
        if (!usable)
            return Error { "store refused" };
        auto found = items.find(key);
        return found == items.end() ? std::optional<std::string> {} : std::optional(found->second);
    }
    Result<void> store(std::string const& key, std::string const& value) override
    {
        if (!usable)
            return Error { "store refused" };
        items[key] = value;
        return {};
    }
    Result<void> remove(std::string const& key) override
    {
        if (!usable)
            return Error { "store refused" };
        items.erase(key);
        return {};
    }
};

struct Answer {
    bool resolved { false };
    json value;
};

class SyncCall final : public platform::BridgeCall {
public:
    SyncCall(std::string command, json arguments)
        : m_command(std::move(command))
        , m_arguments(std::move(arguments))
    {
    }
    std::string const& command() const override { return m_command; }
    json const& arguments() const override { return m_arguments; }
    std::string const& window_label() const override { return m_label; }
    bool from_local_page() const override { return true; }
    void resolve(json const& value) override { answer = { true, value }; }
    void reject(std::string const& text) override { answer = { false, text }; }

    Answer answer;

private:
    std::string m_command;
    json m_arguments;
    std::string m_label { "main" };
};

Answer get(platform::SecretStore* store)
{
    SyncCall call("session_token_get", json::object());
    commands::run_session_token_get(store, call);
    return call.answer;
}

Answer set(platform::SecretStore* store, json arguments)
{
    SyncCall call("session_token_set", std::move(arguments));
    commands::run_session_token_set(store, call);
    return call.answer;
}

Answer remove(platform::SecretStore* store)
{
    SyncCall call("session_token_delete", json::object());
    commands::run_session_token_delete(store, call);
    return call.answer;
}

}

TEST(SessionTokenCommands, KeepTheTokenUnderTheWebStorageKey)
{
    MemoryStore store;
    auto absent = get(&store);
    EXPECT_TRUE(absent.resolved);
    EXPECT_TRUE(absent.value.is_null());

    auto stored = set(&store, { { "token", "a.b.c" } });
    EXPECT_TRUE(stored.resolved);
    EXPECT_TRUE(stored.value.is_null());
    EXPECT_EQ(store.items, (std::map<std::string, std::string> { { "nm_jwt", "a.b.c" } }));
    EXPECT_EQ(get(&store).value, "a.b.c");

    auto removed = remove(&store);
    EXPECT_TRUE(removed.resolved);
    EXPECT_TRUE(removed.value.is_null());
    EXPECT_TRUE(store.items.empty());
}

TEST(SessionTokenCommands, RejectPlainlyWithoutAUsableStore)
{
    MemoryStore refusing;
    refusing.usable = false;
    for (platform::SecretStore* store : { static_cast<platform::SecretStore*>(nullptr),
             static_cast<platform::SecretStore*>(&refusing) }) {
        for (auto const& answer : { get(store), set(store, { { "token", "secret-token" } }), remove(store) }) {
            EXPECT_FALSE(answer.resolved);
            ASSERT_TRUE(answer.value.is_string());
            EXPECT_FALSE(answer.value.get<std::string>().empty());
            EXPECT_EQ(answer.value.get<std::string>().find("secret-token"), std::string::npos);
        }
    }
}

TEST(SessionTokenCommands, SetNeedsAStringTokenAndStoresNothingOtherwise)
{
    MemoryStore store;
    for (auto const& arguments : { json::object(), json { { "token", 7 } }, json { { "jwt", "a" } } }) {
        auto answer = set(&store, arguments);
        EXPECT_FALSE(answer.resolved);
        EXPECT_NE(answer.value.get<std::string>().find("`token`"), std::string::npos) << answer.value;
    }
    EXPECT_TRUE(store.items.empty());
}
