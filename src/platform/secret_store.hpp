#pragma once

#include "util/result.hpp"

#include <memory>
#include <optional>
#include <string>

namespace nomari::platform {

// Who the stored secrets belong to: items are scoped to the bundle
// identifier and carry the product name as their visible label.
struct SecretStoreIdentity {
    std::string bundle_identifier;
    std::string product_name;
};

// The operating system's credential store, for the few strings that must
// not sit on disk in the clear. Every call may block on the system (D-Bus,
// the Keychain), so callers run it off the window's loop.
//
// A failure means the store cannot be used right now (none running, locked,
// refused); no failure text ever holds a stored value.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The value under `key`, or nothing when none is stored.
    virtual Result<std::optional<std::string>> load(std::string const& key) = 0;
    // Stores `value` under `key`, replacing any earlier value.
    virtual Result<void> store(std::string const& key, std::string const& value) = 0;
    // Removes the value under `key`; succeeds when there was none.
    virtual Result<void> remove(std::string const& key) = 0;
};

// The platform's store. Creating it touches nothing; an unusable store shows
// only when a call fails.
std::unique_ptr<SecretStore> create_secret_store(SecretStoreIdentity identity);

}
