#pragma once

#include "auth/google_login.hpp"
#include "commands/permission_table.hpp"
#include "commands/reply_notice.hpp"
#include "platform/autostart.hpp"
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
    // The desktop notices of replies: posting one unless the user has the
    // window before them (says whether it was posted), and withdrawing the
    // one of a conversation. Called at once on the thread that delivers the
    // call, the window's loop; null where the program posts no notices.
    std::function<bool(ReplyNotice const&)> post_reply_notice;
    std::function<void(std::string const& conversation_id)> withdraw_reply_notice;
    // Answers with the system's colour scheme once it is known; called and
    // answering on the event loop's thread.
    std::function<void(platform::ColorSchemeHandler)> read_color_scheme;
    // The start at login; null where the program has none.
    std::shared_ptr<platform::Autostart> autostart;
    // Turns the web view's spell checker on or off; called on the event
    // loop's thread. Null where there is no web view to tell.
    std::function<void(bool enabled)> set_spell_checking;
    // Puts text on the system clipboard of the display of the window with
    // the given label; says whether that window was there. Called at once
    // on the window's loop; null where the program has no clipboard.
    std::function<bool(std::string const& window_label, std::string const& text)> copy_text;
};

// The command handler: takes the five application commands, the three
// session-token commands, get_color_scheme and the facilities' commands
// (updater, process, notices, start at login, spell checking, the
// clipboard) the permission table allows; declines anything
// else. Each command is one entry of the table in command_dispatcher.cpp:
// its name, where it runs, who may call it and its handler.
class CommandDispatcher {
public:
    explicit CommandDispatcher(std::shared_ptr<CommandEnvironment const> environment);

    // False when the command is unknown: the bridge then answers with its
    // own rejection.
    bool dispatch(std::shared_ptr<platform::BridgeCall> call) const;

private:
    std::shared_ptr<CommandEnvironment const> m_environment;
};

}
