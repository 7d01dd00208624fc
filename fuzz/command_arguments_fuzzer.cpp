// The command handler's argument checks: the JSON argument object of each
// command the page may call, through the real handler, with nothing behind
// the commands that acts on the world. The credential store and the notices
// are recorded in memory, the URL opener cannot be found (the search path is
// an empty folder), and the updater holds no pending update. The commands
// that would reach the network or open a browser are handed to the handler
// only when their arguments are faulty, which it must refuse before running
// anything.
//
// Input: the command name, "\n", the JSON argument object.

#include "commands/command_dispatcher.hpp"
#include "fuzz_check.hpp"
#include "nomari/build_config.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <boost/asio/thread_pool.hpp>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// What one call received, exactly once.
struct Answer {
    // The mutex guards every field below; `changed` wakes `wait` when an answer is recorded or the
    // call is dropped.
    std::mutex mutex;
    std::condition_variable changed;
    // Counts each resolve and reject rather than keeping only the last, so a second answer shows
    // up as 2 and fails the exactly-once check in the test entry point.
    int answers { 0 };
    // Set by the call's destructor, so `wait` also returns when the handler releases the call
    // without answering; `answers` then stays 0 and the exactly-once check fails.
    bool dropped { false };
    std::optional<json> resolved;
    std::optional<std::string> rejected;

    // Each answer overwrites both fields, so after a reject `resolved` is empty and after a
    // resolve `rejected` is empty. The notification is sent while the lock is held.
    void record(std::optional<json> value, std::optional<std::string> text)
    {
        std::lock_guard lock(mutex);
        ++answers;
        resolved = std::move(value);
        rejected = std::move(text);
        changed.notify_all();
    }

    // Has no timeout: a handler that keeps the call alive and never answers leaves the run waiting
    // here.
    void wait()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return answers > 0 || dropped; });
    }
};

// Hands the handler a call whose resolve and reject go into a shared `Answer`. Because the
// `Answer` is shared, it outlives the call even when the handler finishes on a pool thread.
class RecordingCall final : public nomari::platform::BridgeCall {
public:
    RecordingCall(std::string command, json arguments, std::shared_ptr<Answer> answer)
        : m_command(std::move(command))
        , m_arguments(std::move(arguments))
        , m_answer(std::move(answer))
    {
    }
    // Runs when the last owner releases the call, which may be on a pool thread, so it takes the
    // same lock as `record` before marking the call dropped.
    ~RecordingCall() override
    {
        std::lock_guard lock(m_answer->mutex);
        m_answer->dropped = true;
        m_answer->changed.notify_all();
    }
    RecordingCall(RecordingCall const&) = delete;
    RecordingCall& operator=(RecordingCall const&) = delete;

    std::string const& command() const override { return m_command; }
    json const& arguments() const override { return m_arguments; }
    std::string const& window_label() const override { return m_window; }
    bool from_local_page() const override { return true; }
    void resolve(json const& value) override { m_answer->record(value, std::nullopt); }
    void reject(std::string const& text) override { m_answer->record(std::nullopt, text); }

private:
    std::string m_command;
    json m_arguments;
    std::string m_window { "main" };
    std::shared_ptr<Answer> m_answer;
};

// An in-memory map standing in for the credential store. Every load, store and remove succeeds,
// and a missing key loads as an empty optional.
class MemorySecretStore final : public nomari::platform::SecretStore {
public:
    nomari::Result<std::optional<std::string>> load(std::string const& key) override
    {
        std::lock_guard lock(m_mutex);
        auto const found = m_values.find(key);
        return found == m_values.end() ? std::optional<std::string> {} : std::optional<std::string>(found->second);
    }
    nomari::Result<void> store(std::string const& key, std::string const& value) override
    {
        std::lock_guard lock(m_mutex);
        m_values[key] = value;
        return {};
    }
    nomari::Result<void> remove(std::string const& key) override
    {
        std::lock_guard lock(m_mutex);
        m_values.erase(key);
        return {};
    }
    // Gives the value only when exactly one key is stored. An empty map gives nullopt, and so does
    // a map with two or more keys.
    std::optional<std::string> only_value()
    {
        std::lock_guard lock(m_mutex);
        return m_values.size() == 1 ? std::optional<std::string>(m_values.begin()->second) : std::nullopt;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_values.clear();
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::string> m_values;
};

// What each argument must be, as the page's contract says.
enum class Rule { String, Line, NonEmptyLine, ResourceId, Boolean };

// `max_bytes` is read only for `Line` and `NonEmptyLine`; the other rules leave it at 0.
struct ArgumentRule {
    std::string_view name;
    Rule rule;
    std::size_t max_bytes { 0 };
};

enum class Effect {
    // Safe to run here: recorded in memory, or refused before acting.
    Harmless,
    // Would reach the network: handed over only with faulty arguments.
    External,
};

struct CommandRules {
    std::string_view name;
    std::vector<ArgumentRule> arguments;
    Effect effect;
};

// Built once on first use. Each command's arguments are checked in the listed order, and the first
// one that fails is the one the handler's refusal must name. An `External` command with no
// arguments has no rule that can fail, so it is never handed over.
std::vector<CommandRules> const& command_rules()
{
    static std::vector<CommandRules> const rules = {
        { "open_external", { { "url", Rule::String } }, Effect::Harmless },
        { "get_account", { { "jwt", Rule::String } }, Effect::External },
        { "get_worker_token", { { "jwt", Rule::String }, { "orgId", Rule::String } }, Effect::External },
        { "create_workspace", { { "jwt", Rule::String }, { "name", Rule::String } }, Effect::External },
        { "session_token_get", {}, Effect::Harmless },
        { "session_token_set", { { "token", Rule::String } }, Effect::Harmless },
        { "session_token_delete", {}, Effect::Harmless },
        { "get_color_scheme", {}, Effect::Harmless },
        { "notify_reply",
            { { "conversationId", Rule::Line, 256 }, { "title", Rule::NonEmptyLine, 512 },
                { "body", Rule::Line, 2048 } },
            Effect::Harmless },
        { "notify_withdraw", { { "conversationId", Rule::Line, 256 } }, Effect::Harmless },
        { "updater.download_and_install", { { "rid", Rule::ResourceId } }, Effect::Harmless },
        { "process.exit", {}, Effect::Harmless },
        { "process.restart", {}, Effect::Harmless },
        // The autostart entry goes to a folder of the harness's own.
        { "autostart_get", {}, Effect::Harmless },
        { "autostart_set", { { "enabled", Rule::Boolean } }, Effect::Harmless },
        { "spell_checking_set", { { "enabled", Rule::Boolean } }, Effect::Harmless },
        // No arguments, and running them opens a browser or fetches the manifest.
        { "google_login", {}, Effect::External },
        { "updater.check", {}, Effect::External },
    };
    return rules;
}

// Bytes of 0x80 and above pass if they form valid UTF-8. For example, "a\tb" fails because the tab
// is 0x09, and "a\x7Fb" fails on DEL.
bool is_line(std::string const& text)
{
    return nomari::is_valid_utf8(text) && std::none_of(text.begin(), text.end(), [](char c) {
        auto const byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// A non-object value fails every rule, and so does a missing member. For `ResourceId`, 4294967295
// passes, while 4294967296 fails the bound and -1 or 1.0 fail because neither is stored as an
// unsigned integer.
bool well_formed(json const& arguments, ArgumentRule const& rule)
{
    if (!arguments.is_object())
        return false;
    auto const member = arguments.find(rule.name);
    if (member == arguments.end())
        return false;
    if (rule.rule == Rule::ResourceId)
        return member->is_number_unsigned()
            && member->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max();
    if (rule.rule == Rule::Boolean)
        return member->is_boolean();
    // Every remaining rule needs a string member.
    if (!member->is_string())
        return false;
    auto const& text = member->get_ref<std::string const&>();
    switch (rule.rule) {
    case Rule::String:
        return true;
    case Rule::NonEmptyLine:
        // The limit counts bytes, not characters: "é" counts as 2 bytes toward the 512-byte title
        // limit.
        return !text.empty() && text.size() <= rule.max_bytes && is_line(text);
    case Rule::Line:
        return text.size() <= rule.max_bytes && is_line(text);
    // These two rules have already returned above; they are listed so the switch names every
    // enumerator.
    case Rule::ResourceId:
    case Rule::Boolean:
        break;
    }
    return false;
}

// One instance serves the whole run. The dispatcher is held in an optional so it is built last,
// after the environment is filled in. `notices_mutex` guards `posted`, `withdrawn`, `exits` and
// `spell_checking`.
struct Harness {
    boost::asio::thread_pool runtime { 1 };
    boost::asio::thread_pool blocking_pool { 1 };
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::mutex notices_mutex;
    std::vector<nomari::commands::ReplyNotice> posted;
    std::vector<std::string> withdrawn;
    std::vector<nomari::commands::ExitKind> exits;
    std::vector<bool> spell_checking;
    fs::path config_home;
    std::optional<nomari::commands::CommandDispatcher> dispatcher;

    Harness()
    {
        // `mkdtemp` replaces the X's in place and creates a fresh folder. That folder is the
        // autostart config home, so the entries the harness writes stay out of the user's own
        // config.
        std::string folder = (fs::temp_directory_path() / "nomari-fuzz-config-XXXXXX").string();
        if (!mkdtemp(folder.data()))
            std::abort();
        config_home = folder;
        auto environment = std::make_shared<nomari::commands::CommandEnvironment>();
        // Nothing listens on the discard port: a call that wrongly got this
        // far fails at once instead of reaching anything.
        environment->service.origin = "http://127.0.0.1:9";
        environment->oauth_client_id = "fuzz";
        environment->authorization_endpoint = "http://127.0.0.1:9/auth";
        environment->runtime = &runtime;
        environment->blocking_pool = &blocking_pool;
        environment->secret_store = secrets;
        environment->permissions = nomari::commands::default_permission_table();
        nomari::update::UpdaterConfig config;
        // The update manifest also points at the discard port, so a manifest fetch cannot reach
        // anything.
        config.endpoints = { "http://127.0.0.1:9/latest.json" };
        // The build's real public key is passed in; if `Updater::create` fails, the harness aborts
        // below, since every run needs the updater.
        config.pubkey = std::string(nomari::build_config::update_pubkey);
        config.allow_loopback_plain_http = true;
        auto updater = nomari::update::Updater::create(config, "1.0.0", "/nonexistent/nomari");
        if (!updater) {
            std::fprintf(stderr, "updater: %s\n", updater.error().text.c_str());
            std::abort();
        }
        environment->updater = updater.value();
        // These callbacks record into the harness under `notices_mutex`, because the handler may
        // call them from a pool thread while a check reads the same vectors.
        environment->request_exit = [this](nomari::commands::ExitKind kind) {
            std::lock_guard lock(notices_mutex);
            exits.push_back(kind);
        };
        environment->post_reply_notice = [this](nomari::commands::ReplyNotice const& notice) {
            std::lock_guard lock(notices_mutex);
            posted.push_back(notice);
            // Returning true reports the notice as posted; `check_effect` then expects
            // `notify_reply` to resolve with true.
            return true;
        };
        environment->withdraw_reply_notice = [this](std::string const& conversation_id) {
            std::lock_guard lock(notices_mutex);
            withdrawn.push_back(conversation_id);
        };
        // Calls the handler at once with Dark, so `get_color_scheme` must answer "dark".
        environment->read_color_scheme = [](nomari::platform::ColorSchemeHandler handler) {
            handler(nomari::platform::ColorScheme::Dark);
        };
        // The autostart entry is written under `config_home`; `autostart_entry` gives the path the
        // checks look at.
        environment->autostart = nomari::platform::create_autostart({ .application_id = "com.hollyfern.nomaridesktop",
            .product_name = "No.mari",
            .executable = "/usr/bin/nomari",
            .hidden_option = "--hidden",
            .config_home = config_home });
        environment->set_spell_checking = [this](bool enabled) {
            std::lock_guard lock(notices_mutex);
            spell_checking.push_back(enabled);
        };
        dispatcher.emplace(std::move(environment));
    }

    // Resets everything recorded before each input, so the checks see only the current call.
    // Removing the entry means `autostart_get` should answer false.
    void forget()
    {
        secrets->clear();
        std::lock_guard lock(notices_mutex);
        posted.clear();
        withdrawn.clear();
        exits.clear();
        spell_checking.clear();
        std::error_code ignored;
        fs::remove(autostart_entry(), ignored);
    }

    fs::path autostart_entry() const { return config_home / "autostart" / "com.hollyfern.nomaridesktop.desktop"; }
};

// A function-local static, first built from `LLVMFuzzerInitialize`, so `PATH` is already replaced
// before the dispatcher exists.
Harness& harness()
{
    static Harness instance;
    return instance;
}

// Called only after `well_formed` passed for this member, so `find` hits and the member holds a
// string.
std::string const& string_member(json const& arguments, std::string_view name)
{
    return arguments.find(name)->get_ref<std::string const&>();
}

// What the call must have come to once its arguments passed.
void check_effect(std::string const& command, json const& arguments, Answer const& answer)
{
    auto& state = harness();
    std::lock_guard lock(state.notices_mutex);
    // Resolving would mean a browser was started; since `PATH` holds no opener, a rejection is the
    // only accepted outcome.
    if (command == "open_external") {
        // The filter's refusal or the opener missing; resolving means something started.
        FUZZ_CHECK(answer.rejected.has_value());
    } else if (command == "session_token_set") {
        FUZZ_CHECK(answer.resolved == json(nullptr));
        // The token must be the single stored entry, exactly as passed.
        FUZZ_CHECK(state.secrets->only_value() == string_member(arguments, "token"));
    } else if (command == "notify_reply") {
        // Exactly one notice must have been posted, carrying the three strings unchanged.
        FUZZ_CHECK(answer.resolved == json(true) && state.posted.size() == 1);
        FUZZ_CHECK(state.posted[0].conversation_id == string_member(arguments, "conversationId"));
        FUZZ_CHECK(state.posted[0].title == string_member(arguments, "title"));
        FUZZ_CHECK(state.posted[0].body == string_member(arguments, "body"));
    } else if (command == "notify_withdraw") {
        FUZZ_CHECK(answer.resolved == json(nullptr));
        FUZZ_CHECK(state.withdrawn == std::vector<std::string> { string_member(arguments, "conversationId") });
    } else if (command == "updater.download_and_install") {
        // No update is pending, so the handle the page passed is unknown.
        auto const expected = "unknown update handle " + std::to_string(arguments["rid"].get<std::uint64_t>());
        FUZZ_CHECK_DETAIL(answer.rejected == expected, answer.rejected.value_or("(resolved)"));
    } else if (command == "get_color_scheme") {
        FUZZ_CHECK(answer.resolved == json("dark"));
    } else if (command == "process.exit" || command == "process.restart") {
        // Exactly one exit request must have been recorded; which kind of exit it was is not
        // checked.
        FUZZ_CHECK(answer.resolved == json(nullptr) && state.exits.size() == 1);
    } else if (command == "session_token_get") {
        FUZZ_CHECK(answer.resolved == json(nullptr));
    } else if (command == "session_token_delete") {
        FUZZ_CHECK(answer.resolved == json(nullptr));
    } else if (command == "autostart_get") {
        FUZZ_CHECK(answer.resolved == json(false));
    } else if (command == "autostart_set") {
        bool const enabled = arguments["enabled"].get<bool>();
        FUZZ_CHECK(answer.resolved == json(enabled));
        // The entry file must exist exactly when `enabled` is true, and the call must resolve with
        // that same value.
        FUZZ_CHECK(fs::exists(state.autostart_entry()) == enabled);
    } else if (command == "spell_checking_set") {
        FUZZ_CHECK(answer.resolved == json(nullptr));
        FUZZ_CHECK(state.spell_checking == std::vector<bool> { arguments["enabled"].get<bool>() });
    }
}

// After a refused call, nothing may have been posted, withdrawn, exited or toggled, no autostart
// entry may exist, and no single secret may be stored.
void check_untouched()
{
    auto& state = harness();
    std::lock_guard lock(state.notices_mutex);
    FUZZ_CHECK(state.posted.empty() && state.withdrawn.empty() && state.exits.empty() && state.spell_checking.empty());
    FUZZ_CHECK(!fs::exists(state.autostart_entry()));
    FUZZ_CHECK(!state.secrets->only_value().has_value());
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // An empty folder as the search path: `open_external` can never start
    // the URL opener. It stays for the run; it is empty and tiny.
    std::string folder = (fs::temp_directory_path() / "nomari-fuzz-no-opener-XXXXXX").string();
    // `PATH` is replaced for the whole process, so any later lookup of the URL opener searches
    // only the empty folder.
    if (!mkdtemp(folder.data()) || setenv("PATH", folder.c_str(), 1) != 0)
        std::abort();
    harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // Input without a newline is skipped. The command name is everything before the first newline,
    // and the JSON is everything after it.
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    auto const newline = input.find('\n');
    if (newline == std::string_view::npos)
        return 0;
    std::string const command(input.substr(0, newline));
    // Parsing does not throw; invalid JSON comes back as a discarded value and the input is
    // skipped. Any valid JSON value, not only an object, reaches the handler.
    auto arguments = json::parse(input.substr(newline + 1), nullptr, false);
    if (arguments.is_discarded())
        return 0;

    auto const& rules = command_rules();
    auto const known = std::find_if(rules.begin(), rules.end(),
        [&](auto const& entry) { return entry.name == command; });
    std::optional<ArgumentRule> first_fault;
    if (known != rules.end()) {
        for (auto const& rule : known->arguments) {
            if (!well_formed(arguments, rule)) {
                first_fault = rule;
                break;
            }
        }
        // An `External` command whose arguments are all well formed is skipped; for example,
        // `google_login` is always skipped, whatever its arguments.
        if (!first_fault && known->effect == Effect::External)
            return 0;
    }

    auto& state = harness();
    state.forget();
    auto answer = std::make_shared<Answer>();
    // `dispatch` reports whether the handler took the command.
    bool const taken = state.dispatcher->dispatch(std::make_shared<RecordingCall>(command, arguments, answer));
    // An unknown command must be declined and left unanswered; `answers` is read right away,
    // without waiting.
    if (known == rules.end()) {
        FUZZ_CHECK_DETAIL(!taken, command);
        FUZZ_CHECK(answer->answers == 0);
        return 0;
    }
    FUZZ_CHECK(taken);
    answer->wait();
    // Answered exactly once, and never dropped unanswered.
    std::lock_guard lock(answer->mutex);
    FUZZ_CHECK_DETAIL(answer->answers == 1, command);

    if (first_fault) {
        // For example, `notify_reply` with an empty title must be refused with a message starting
        // "invalid args `title` for command `notify_reply`: ".
        auto const expected_prefix = "invalid args `" + std::string(first_fault->name) + "` for command `" + command
            + "`: ";
        FUZZ_CHECK(answer->rejected.has_value());
        FUZZ_CHECK_DETAIL(answer->rejected->starts_with(expected_prefix), *answer->rejected);
        check_untouched();
        return 0;
    }
    // Arguments that passed every rule may still be refused, but never as invalid arguments.
    FUZZ_CHECK_DETAIL(!answer->rejected || !answer->rejected->starts_with("invalid args"), *answer->rejected);
    check_effect(command, arguments, *answer);
    return 0;
}
