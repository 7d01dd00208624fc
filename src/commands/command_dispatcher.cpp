#include "commands/command_dispatcher.hpp"

#include "commands/arguments.hpp"
#include "commands/clipboard_text.hpp"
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

// The page's Copy buttons. The page's own clipboard API works only where the
// engine counts the program's scheme as a secure context; the window's
// clipboard works everywhere.
void run_copy_text(Environment& environment, platform::BridgeCall& call)
{
    auto text = extract_clipboard_text(call.arguments(), call.command());
    if (!text)
        return call.reject(text.error().text);
    if (!environment.copy_text || !environment.copy_text(call.window_label(), text.value()))
        return call.reject("the clipboard is not available");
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

void run_updater_check(Environment& environment, platform::BridgeCall& call)
{
    answer(call, environment.updater->check());
}

void run_open_external(Environment&, platform::BridgeCall& call)
{
    auto url = extract_string_argument(call.arguments(), call.command(), "url");
    if (!url)
        return call.reject(url.error().text);
    answer(call, open_url(url.value()));
}

void run_process_exit(Environment& environment, platform::BridgeCall& call)
{
    call.resolve(nullptr);
    environment.request_exit(ExitKind::Quit);
}

void run_process_restart(Environment& environment, platform::BridgeCall& call)
{
    call.resolve(nullptr);
    environment.request_exit(ExitKind::Restart);
}

constexpr char const* autostart_unavailable_text = "starting at login is not available";

void run_autostart_get(Environment& environment, platform::BridgeCall& call)
{
    if (!environment.autostart)
        return call.reject(autostart_unavailable_text);
    answer(call, environment.autostart->is_enabled());
}

// Answers with the entry's state as read back after the change.
void run_autostart_set(Environment& environment, platform::BridgeCall& call)
{
    auto enabled = extract_bool_argument(call.arguments(), call.command(), "enabled");
    if (!enabled)
        return call.reject(enabled.error().text);
    if (!environment.autostart)
        return call.reject(autostart_unavailable_text);
    if (auto changed = environment.autostart->set_enabled(enabled.value()); !changed)
        return call.reject(changed.error().text);
    answer(call, environment.autostart->is_enabled());
}

void run_spell_checking_set(Environment& environment, platform::BridgeCall& call)
{
    auto enabled = extract_bool_argument(call.arguments(), call.command(), "enabled");
    if (!enabled)
        return call.reject(enabled.error().text);
    if (environment.set_spell_checking)
        environment.set_spell_checking(enabled.value());
    call.resolve(nullptr);
}

// The answer waits only for the colour scheme watcher's first reading,
// which is bounded; the call is kept until then.
void run_get_color_scheme(Environment& environment, CallPtr const& call)
{
    if (!environment.read_color_scheme) {
        call->resolve(std::string(platform::color_scheme_name(platform::ColorScheme::Light)));
        return;
    }
    environment.read_color_scheme(
        [call](platform::ColorScheme scheme) { call->resolve(std::string(platform::color_scheme_name(scheme))); });
}

// Where a command runs. The thread that delivers the call is the window's
// loop: commands that touch the window or the application, or that return
// at once, run there before dispatch() returns. The runtime's workers take
// calls that end within the request time limits; the blocking pool takes
// the sign-in, which may wait minutes for the browser and must not hold a
// worker meanwhile.
enum class RunsOn { DeliveringThread, Runtime, BlockingPool };

// Who may call a command: any page the bridge serves, or only a window and
// page the permission table grants it to.
enum class Caller { AnyPage, Granted };

struct CommandEntry {
    std::string_view name;
    RunsOn runs_on;
    Caller caller;
    void (*run)(Environment&, CallPtr const&);
};

// Adapts a handler that needs only the call, not a hold on it.
template<void (*Run)(Environment&, platform::BridgeCall&)>
void with_call(Environment& environment, CallPtr const& call)
{
    Run(environment, *call);
}

constexpr CommandEntry command_table[] = {
    { "open_external", RunsOn::DeliveringThread, Caller::AnyPage, with_call<run_open_external> },
    { "get_color_scheme", RunsOn::DeliveringThread, Caller::AnyPage, run_get_color_scheme },
    { "google_login", RunsOn::BlockingPool, Caller::AnyPage, with_call<run_google_login> },
    { "get_account", RunsOn::Runtime, Caller::AnyPage, with_call<run_get_account> },
    { "get_worker_token", RunsOn::Runtime, Caller::AnyPage, with_call<run_get_worker_token> },
    { "create_workspace", RunsOn::Runtime, Caller::AnyPage, with_call<run_create_workspace> },
    { "session_token_get", RunsOn::Runtime, Caller::AnyPage, with_call<run_session_token_get_command> },
    { "session_token_set", RunsOn::Runtime, Caller::AnyPage, with_call<run_session_token_set_command> },
    { "session_token_delete", RunsOn::Runtime, Caller::AnyPage, with_call<run_session_token_delete_command> },
    { updater_check, RunsOn::Runtime, Caller::Granted, with_call<run_updater_check> },
    { updater_download_and_install, RunsOn::Runtime, Caller::Granted, with_call<run_updater_download_and_install> },
    { process_exit, RunsOn::DeliveringThread, Caller::Granted, with_call<run_process_exit> },
    { process_restart, RunsOn::DeliveringThread, Caller::Granted, with_call<run_process_restart> },
    { notify_reply, RunsOn::DeliveringThread, Caller::Granted, with_call<run_notify_reply> },
    { notify_withdraw, RunsOn::DeliveringThread, Caller::Granted, with_call<run_notify_withdraw> },
    { autostart_get, RunsOn::DeliveringThread, Caller::Granted, with_call<run_autostart_get> },
    { autostart_set, RunsOn::DeliveringThread, Caller::Granted, with_call<run_autostart_set> },
    { spell_checking_set, RunsOn::DeliveringThread, Caller::Granted, with_call<run_spell_checking_set> },
    { copy_text, RunsOn::DeliveringThread, Caller::Granted, with_call<run_copy_text> },
};

// The commands the table grants by permission are exactly those the
// default permission table lists.
constexpr bool grants_match_facility_commands()
{
    std::size_t granted = 0;
    for (auto const& entry : command_table) {
        auto const names = facility_command_names();
        bool const listed = std::find(names.begin(), names.end(), entry.name) != names.end();
        if (listed != (entry.caller == Caller::Granted))
            return false;
        granted += listed ? 1 : 0;
    }
    return granted == facility_command_names().size();
}
static_assert(grants_match_facility_commands());

CommandEntry const* find_command(std::string_view name)
{
    auto const entry = std::find_if(std::begin(command_table), std::end(command_table),
        [&](CommandEntry const& candidate) { return candidate.name == name; });
    return entry == std::end(command_table) ? nullptr : entry;
}

}

CommandDispatcher::CommandDispatcher(std::shared_ptr<CommandEnvironment const> environment)
    : m_environment(std::move(environment))
{
}

bool CommandDispatcher::dispatch(CallPtr call) const
{
    CommandEntry const* entry = find_command(call->command());
    if (!entry)
        return false;

    if (entry->caller == Caller::Granted
        && !m_environment->permissions.allows(entry->name, call->window_label(), call->from_local_page())) {
        call->reject(call->command() + " not allowed on window " + call->window_label());
        return true;
    }

    if (entry->runs_on == RunsOn::DeliveringThread) {
        run_guarded(*call, [&] { entry->run(*m_environment, call); });
        return true;
    }
    auto& pool = entry->runs_on == RunsOn::BlockingPool ? *m_environment->blocking_pool : *m_environment->runtime;
    boost::asio::post(pool, [environment = m_environment, call = std::move(call), run = entry->run] {
        run_guarded(*call, [&] { run(*environment, call); });
    });
    return true;
}

}
