#include "commands/command_dispatcher.hpp"

#include "commands/arguments.hpp"
#include "commands/facility_commands.hpp"
#include "commands/open_url.hpp"
#include "commands/session_token_commands.hpp"

#include <algorithm>
#include <array>
#include <boost/asio/post.hpp>
#include <cstdint>
#include <limits>
#include <optional>

namespace nomari::commands {

namespace {

using CallPtr = std::shared_ptr<platform::BridgeCall>;
using Environment = CommandEnvironment const;

template<typename T>
void answer(platform::BridgeCall& call, Result<T> result)
{
    if (!result.ok()) {
        call.reject(result.error().text);
        return;
    }
    if constexpr (std::is_same_v<T, void>)
        call.resolve(nullptr);
    else
        call.resolve(nlohmann::json(std::move(result).value()));
}

// Extracts the named string arguments in the order the command lists them;
// the first fault rejects the call, and nothing else runs.
template<std::size_t Count>
std::optional<std::array<std::string, Count>> take_arguments(platform::BridgeCall& call,
    std::array<std::string_view, Count> const& names)
{
    std::array<std::string, Count> values;
    for (std::size_t i = 0; i < Count; ++i) {
        auto value = extract_string_argument(call.arguments(), call.command(), names[i]);
        if (!value) {
            call.reject(value.error().text);
            return std::nullopt;
        }
        values[i] = std::move(value).value();
    }
    return values;
}

// A command's failure stays its own: an exception that left a task would
// end the whole program (the pool's threads terminate on it).
template<typename Work>
void run_guarded(platform::BridgeCall& call, Work&& work)
{
    try {
        work();
    } catch (std::exception const& failure) {
        call.reject(call.command() + " failed: " + failure.what());
    } catch (...) {
        call.reject(call.command() + " failed");
    }
}

void run_get_account(Environment& environment, platform::BridgeCall& call)
{
    if (auto arguments = take_arguments<1>(call, { "jwt" }))
        answer(call, service::get_account(environment.service, (*arguments)[0]));
}

void run_get_worker_token(Environment& environment, platform::BridgeCall& call)
{
    if (auto arguments = take_arguments<2>(call, { "jwt", "orgId" }))
        answer(call, service::get_worker_token(environment.service, (*arguments)[0], (*arguments)[1]));
}

void run_create_workspace(Environment& environment, platform::BridgeCall& call)
{
    if (auto arguments = take_arguments<2>(call, { "jwt", "name" }))
        answer(call, service::create_workspace(environment.service, (*arguments)[0], (*arguments)[1]));
}

void run_google_login(Environment& environment, platform::BridgeCall& call)
{
    auth::GoogleLoginSettings settings;
    settings.service = environment.service;
    settings.oauth_client_id = environment.oauth_client_id;
    settings.authorization_endpoint = environment.authorization_endpoint;
    settings.open_browser = open_url;
    answer(call, auth::google_login(settings));
}

// The credential store's calls block on the system (D-Bus), so they run on
// the runtime like the service commands.
void run_session_token_get_command(Environment& environment, platform::BridgeCall& call)
{
    run_session_token_get(environment.secret_store.get(), call);
}

void run_session_token_set_command(Environment& environment, platform::BridgeCall& call)
{
    run_session_token_set(environment.secret_store.get(), call);
}

void run_session_token_delete_command(Environment& environment, platform::BridgeCall& call)
{
    run_session_token_delete(environment.secret_store.get(), call);
}

using AsyncCommand = void (*)(Environment&, platform::BridgeCall&);

// Where a command runs: the runtime's workers for calls that end within the
// request time limits; the blocking pool for the sign-in, which may wait
// minutes for the browser and must not hold a worker meanwhile.
enum class Pool { Runtime, Blocking };

struct AsyncCommandEntry {
    std::string_view name;
    AsyncCommand run;
    Pool pool;
};

constexpr AsyncCommandEntry async_commands[] = {
    { "google_login", run_google_login, Pool::Blocking },
    { "get_account", run_get_account, Pool::Runtime },
    { "get_worker_token", run_get_worker_token, Pool::Runtime },
    { "create_workspace", run_create_workspace, Pool::Runtime },
    { "session_token_get", run_session_token_get_command, Pool::Runtime },
    { "session_token_set", run_session_token_set_command, Pool::Runtime },
    { "session_token_delete", run_session_token_delete_command, Pool::Runtime },
};

constexpr char const* notices_unavailable_text = "desktop notifications are not available";

void run_notify_reply(Environment& environment, platform::BridgeCall& call)
{
    auto notice = extract_reply_notice(call.arguments(), call.command());
    if (!notice)
        return call.reject(notice.error().text);
    if (!environment.post_reply_notice)
        return call.reject(notices_unavailable_text);
    call.resolve(environment.post_reply_notice(notice.value()));
}

void run_notify_withdraw(Environment& environment, platform::BridgeCall& call)
{
    auto conversation_id = extract_conversation_id(call.arguments(), call.command());
    if (!conversation_id)
        return call.reject(conversation_id.error().text);
    if (!environment.withdraw_reply_notice)
        return call.reject(notices_unavailable_text);
    environment.withdraw_reply_notice(conversation_id.value());
    call.resolve(nullptr);
}

void run_updater_download_and_install(Environment& environment, platform::BridgeCall& call)
{
    auto const& arguments = call.arguments();
    auto const rid = arguments.is_object() ? arguments.find("rid") : arguments.end();
    // Handles are 32-bit: a larger number must not reach the updater cut
    // down to another handle.
    if (rid == arguments.end() || !rid->is_number_unsigned()
        || rid->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
        return call.reject("invalid args `rid` for command `" + call.command() + "`: expected a resource id");
    auto const handle = static_cast<std::uint32_t>(rid->get<std::uint64_t>());
    // The page passes no progress handler, so the events go nowhere.
    answer(call, environment.updater->download_and_install(handle, [](nlohmann::json const&) {}));
}

}

CommandDispatcher::CommandDispatcher(std::shared_ptr<CommandEnvironment const> environment)
    : m_environment(std::move(environment))
{
}

bool CommandDispatcher::dispatch(CallPtr call) const
{
    std::string const& name = call->command();

    if (name == "open_external") {
        auto url = extract_string_argument(call->arguments(), name, "url");
        if (!url) {
            call->reject(url.error().text);
            return true;
        }
        answer(*call, open_url(url.value()));
        return true;
    }

    // Delivered on the event loop's thread, where the scheme is watched; the
    // answer waits only for the watcher's first reading, which is bounded.
    if (name == "get_color_scheme") {
        if (!m_environment->read_color_scheme) {
            call->resolve(std::string(platform::color_scheme_name(platform::ColorScheme::Light)));
            return true;
        }
        m_environment->read_color_scheme(
            [call](platform::ColorScheme scheme) { call->resolve(std::string(platform::color_scheme_name(scheme))); });
        return true;
    }

    auto const entry = std::find_if(std::begin(async_commands), std::end(async_commands),
        [&](AsyncCommandEntry const& candidate) { return candidate.name == name; });
    if (entry != std::end(async_commands)) {
        auto& pool = entry->pool == Pool::Blocking ? *m_environment->blocking_pool : *m_environment->runtime;
        boost::asio::post(pool, [environment = m_environment, call = std::move(call), run = entry->run] {
            run_guarded(*call, [&] { run(*environment, *call); });
        });
        return true;
    }

    return dispatch_facility(call);
}

bool CommandDispatcher::dispatch_facility(CallPtr const& call) const
{
    std::string const& name = call->command();
    auto const names = facility_command_names();
    if (std::find(names.begin(), names.end(), name) == names.end())
        return false;

    if (!m_environment->permissions.allows(name, call->window_label(), call->from_local_page())) {
        call->reject(name + " not allowed on window " + call->window_label());
        return true;
    }

    // Notices touch the window and the application, which only the loop
    // that delivers the call may do; they return at once.
    if (name == notify_reply) {
        run_guarded(*call, [&] { run_notify_reply(*m_environment, *call); });
        return true;
    }
    if (name == notify_withdraw) {
        run_guarded(*call, [&] { run_notify_withdraw(*m_environment, *call); });
        return true;
    }

    if (name == process_restart || name == process_exit) {
        call->resolve(nullptr);
        m_environment->request_exit(name == process_restart ? ExitKind::Restart : ExitKind::Quit);
        return true;
    }

    boost::asio::post(*m_environment->runtime, [environment = m_environment, call] {
        run_guarded(*call, [&] {
            if (call->command() == updater_check)
                answer(*call, environment->updater->check());
            else
                run_updater_download_and_install(*environment, *call);
        });
    });
    return true;
}

}
