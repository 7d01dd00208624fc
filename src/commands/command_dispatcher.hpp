#pragma once

#include "auth/google_login.hpp"
#include "commands/permission_table.hpp"
#include "platform/bridge_call.hpp"
#include "platform/color_scheme.hpp"
#include "platform/secret_store.hpp"
#include "service/service_api.hpp"
#include "update/updater.hpp"

#include <boost/asio/thread_pool.hpp>
#include <functional>
#include <memory>

namespace nomari::commands {

enum class ExitKind { Quit, Restart };

// Everything the commands need, fixed at start-up and never changed.
struct CommandEnvironment {
    service::ServiceSettings service;
    std::string oauth_client_id;
    std::string authorization_endpoint;
    boost::asio::thread_pool* runtime { nullptr };
    boost::asio::thread_pool* blocking_pool { nullptr };
    std::shared_ptr<update::Updater> updater;
    // The credential store for the session token; null when the platform
    // has none, which the session-token commands report as such.
    std::shared_ptr<platform::SecretStore> secret_store;
    PermissionTable permissions { {} };
    std::function<void(ExitKind)> request_exit;
    // Answers with the system's colour scheme once it is known; called and
    // answering on the event loop's thread.
    std::function<void(platform::ColorSchemeHandler)> read_color_scheme;
};

// The command handler: takes the five application commands, the three
// session-token commands, get_color_scheme and the facilities' commands the
// permission table allows; declines anything else.
class CommandDispatcher {
public:
    explicit CommandDispatcher(std::shared_ptr<CommandEnvironment const> environment);

    // False when the command is unknown: the bridge then answers with its
    // own rejection.
    bool dispatch(std::shared_ptr<platform::BridgeCall> call) const;

private:
    bool dispatch_facility(std::shared_ptr<platform::BridgeCall> const& call) const;

    std::shared_ptr<CommandEnvironment const> m_environment;
};

}
