/*
 * Runs the three session-token commands against a credential store passed by pointer, all under
 * one fixed key. Each handler answers the call itself: it rejects when the store is null or fails,
 * and otherwise resolves.
 */
#include "commands/session_token_commands.hpp"

#include "commands/arguments.hpp"

namespace nomari::commands {

namespace {

// The web-storage key the token was kept under; the store keeps the name so
// that an item is recognisable as the same session key.
constexpr char const* session_token_key = "nm_jwt";
constexpr char const* no_store_text = "자격 증명 저장소를 사용할 수 없습니다.";

}

void run_session_token_get(platform::SecretStore* store, platform::BridgeCall& call)
{
    if (!store)
        return call.reject(no_store_text);
    auto token = store->load(session_token_key);
    if (!token)
        return call.reject(token.error().text);
    // A successful load that found no item resolves with JSON null, so the page can tell a missing
    // token from a store failure.
    if (!token.value())
        return call.resolve(nullptr);
    call.resolve(*token.value());
}

void run_session_token_set(platform::SecretStore* store, platform::BridgeCall& call)
{
    // The argument is read before the store is checked, so a malformed call is rejected for its
    // argument even where no store exists.
    auto token = extract_string_argument(call.arguments(), call.command(), "token");
    if (!token)
        return call.reject(token.error().text);
    if (!store)
        return call.reject(no_store_text);
    auto stored = store->store(session_token_key, token.value());
    if (!stored)
        return call.reject(stored.error().text);
    call.resolve(nullptr);
}

void run_session_token_delete(platform::SecretStore* store, platform::BridgeCall& call)
{
    if (!store)
        return call.reject(no_store_text);
    auto removed = store->remove(session_token_key);
    if (!removed)
        return call.reject(removed.error().text);
    call.resolve(nullptr);
}

}
