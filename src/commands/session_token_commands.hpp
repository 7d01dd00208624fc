#pragma once

#include "platform/bridge_call.hpp"
#include "platform/secret_store.hpp"

namespace nomari::commands {

// The session token's home outside web storage: three commands over the
// credential store, under the one fixed key the page has always used.
//
// `session_token_get` resolves with the token or null when none is stored;
// `session_token_set` {token} and `session_token_delete` resolve with null.
// When there is no usable store (`store` is null, or it fails) all three
// reject with a plain text that never holds the token; the page then keeps
// the session for this run only.
void run_session_token_get(platform::SecretStore* store, platform::BridgeCall& call);
void run_session_token_set(platform::SecretStore* store, platform::BridgeCall& call);
void run_session_token_delete(platform::SecretStore* store, platform::BridgeCall& call);

}
