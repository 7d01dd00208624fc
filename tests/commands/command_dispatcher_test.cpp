/*
 * Drives the command dispatcher through recording bridge calls, a loopback HTTP server playing the
 * account service, and two thread pools. Each test dispatches calls over one shared
 * CommandEnvironment and reads each call's single answer from a promise. Every dispatcher() call
 * builds a new dispatcher over the same environment pointer, so a test can change the environment
 * between dispatches. Two tests change PATH to control which external program runs, and both
 * restore it before they end.
 */
#include "commands/command_dispatcher.hpp"
#include "nomari/build_config.hpp"

#include "support/loopback_http_server.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <stdexcept>

using namespace nomari;
using nlohmann::json;

namespace {

// A bridge call that records its one answer and lets the test wait for it.
class RecordingCall final : public platform::BridgeCall {
public:
    // The defaults describe a call from the local page in the "main" window, which the permission
    // table allows for facility commands. m_answer's initializer reads m_promise, which works only
    // because m_promise is declared before m_answer.
    RecordingCall(std::string command, json arguments, std::string label = "main", bool local = true)
        : m_command(std::move(command))
        , m_arguments(std::move(arguments))
        , m_label(std::move(label))
        , m_local(local)
        , m_answer(m_promise.get_future().share())
    {
    }

    std::string const& command() const override { return m_command; }
    json const& arguments() const override { return m_arguments; }
    std::string const& window_label() const override { return m_label; }
    bool from_local_page() const override { return m_local; }
    // Both resolve and reject set the one promise. A second answer to the same call throws
    // std::future_error, so a dispatcher that answers twice makes the test fail.
    void resolve(json const& value) override { m_promise.set_value({ true, value }); }
    void reject(std::string const& text) override { m_promise.set_value({ false, text }); }

    // Polls without waiting, so it tells only whether the answer had already come, for example
    // before dispatch returned.
    bool answered() const { return m_answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    // Waits up to 30 s for the answer. The pair holds true with the resolved value, or false with
    // the rejection text as a JSON string. The future is shared, so this can be read any number of
    // times.
    std::pair<bool, json> answer() const
    {
        EXPECT_EQ(m_answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        return m_answer.get();
    }

private:
    std::string m_command;
    json m_arguments;
    std::string m_label;
    bool m_local;
    std::promise<std::pair<bool, json>> m_promise;
    std::shared_future<std::pair<bool, json>> m_answer;
};

// Members are built in declaration order, so the server and both pools exist before the
// constructor body stores them in the environment. They are destroyed in reverse order, so the
// pools stop and join before the server goes.
class Dispatcher : public ::testing::Test {
protected:
    Dispatcher()
        : m_server([](test::RecordedRequest const& request) {
            // Only /api/me succeeds. Every other target gets a 404 whose error text, "nope", is
            // what the service-error test expects as a rejection.
            if (request.target == "/api/me")
                return test::CannedResponse::json(R"({"user":{"name":"Kim","email":"k@x.example"}})");
            return test::CannedResponse::json(R"({"error":"nope"})", 404);
        })
    {
        auto environment = std::make_shared<commands::CommandEnvironment>();
        environment->service.origin = m_server.origin();
        environment->runtime = &m_runtime;
        environment->blocking_pool = &m_blocking;
        environment->permissions = commands::default_permission_table();
        // request_exit only records the kind, so an allowed restart leaves the test process
        // running and can be checked.
        environment->request_exit = [this](commands::ExitKind kind) { m_exits.push_back(kind); };
        m_environment = environment;
    }

    // A new dispatcher over the shared environment, so changes a test makes to m_environment after
    // setup take effect.
    commands::CommandDispatcher dispatcher() const { return commands::CommandDispatcher(m_environment); }

    test::LoopbackHttpServer m_server;
    boost::asio::thread_pool m_runtime { 2 };
    boost::asio::thread_pool m_blocking { 1 };
    std::vector<commands::ExitKind> m_exits;
    std::shared_ptr<commands::CommandEnvironment> m_environment;
};

}

// Names must match exactly: a changed case, a trailing space or an empty name is declined.
// dispatch then returns false and the call is never answered.
TEST_F(Dispatcher, UnknownCommandsAreDeclined)
{
    for (auto name : { "", "Get_Account", "get_account ", "eval", "window.close" }) {
        auto call = std::make_shared<RecordingCall>(name, json::object());
        EXPECT_FALSE(dispatcher().dispatch(call)) << name;
        EXPECT_FALSE(call->answered());
    }
}

// Missing, wrongly typed and non-object arguments are rejected with the command's name.
// get_worker_token with a jwt but no orgId names the missing key. The server's log stays empty,
// which shows that validation ends the call before any HTTP request.
TEST_F(Dispatcher, ArgumentFaultsAreRejectedBeforeAnyRequest)
{
    for (auto const& arguments : { json::object(), json { { "jwt", 7 } }, json(nullptr) }) {
        auto call = std::make_shared<RecordingCall>("get_account", arguments);
        ASSERT_TRUE(dispatcher().dispatch(call));
        auto [ok, value] = call->answer();
        EXPECT_FALSE(ok);
        EXPECT_NE(value.get<std::string>().find("get_account"), std::string::npos);
    }
    auto call = std::make_shared<RecordingCall>("get_worker_token", json { { "jwt", "j" } });
    ASSERT_TRUE(dispatcher().dispatch(call));
    EXPECT_NE(call->answer().second.get<std::string>().find("`orgId`"), std::string::npos);
    EXPECT_TRUE(m_server.requests().empty());
}

// An empty jwt is still a valid string and produces exactly one request, and unknown keys such as
// "unused" are ignored.
TEST_F(Dispatcher, EmptyTokenStillSendsTheRequest)
{
    auto call = std::make_shared<RecordingCall>("get_account", json { { "jwt", "" }, { "unused", true } });
    ASSERT_TRUE(dispatcher().dispatch(call));
    auto [ok, value] = call->answer();
    EXPECT_TRUE(ok) << value.dump();
    EXPECT_EQ(value["name"], "Kim");
    auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // Header parsers drop trailing white space, so "Bearer " arrives as "Bearer".
    EXPECT_EQ(requests[0].header("Authorization").value_or("<none>"), "Bearer");
}

// create_workspace reaches a target the server answers with 404 and an error object. The rejection
// is exactly that error text, with no prefix.
TEST_F(Dispatcher, ServiceErrorTextIsTheRejection)
{
    auto call = std::make_shared<RecordingCall>("create_workspace", json { { "jwt", "j" }, { "name", "Team" } });
    ASSERT_TRUE(dispatcher().dispatch(call));
    EXPECT_EQ(call->answer(), std::make_pair(false, json("nope")));
}

// A call from another window, or from a page that is not local, is rejected with "not allowed" and
// never reaches request_exit. Only the allowed call resolves, and it records exactly one Restart.
TEST_F(Dispatcher, FacilityCommandsNeedTheLocalPageInMain)
{
    struct Case {
        std::string label;
        bool local;
    };
    for (auto const& c : { Case { "other", true }, Case { "main", false } }) {
        auto call = std::make_shared<RecordingCall>("process.restart", json::object(), c.label, c.local);
        ASSERT_TRUE(dispatcher().dispatch(call));
        auto [ok, value] = call->answer();
        EXPECT_FALSE(ok);
        EXPECT_NE(value.get<std::string>().find("not allowed"), std::string::npos);
    }
    EXPECT_TRUE(m_exits.empty());

    auto allowed = std::make_shared<RecordingCall>("process.restart", json::object());
    ASSERT_TRUE(dispatcher().dispatch(allowed));
    EXPECT_TRUE(allowed->answer().first);
    ASSERT_EQ(m_exits.size(), 1u);
    EXPECT_EQ(m_exits[0], commands::ExitKind::Restart);
}

// Handles are checked against the unsigned 32-bit range before the updater sees them. 7 and 2^32 -
// 1 reach it and come back as unknown. 2^32 + 1, 2^63, negatives, a floating-point 1.0, strings
// and null are all refused with one fixed text. The updater is built from the build's manifest
// address and key, so that the in-range handles have something to reach.
TEST_F(Dispatcher, UpdateHandlesMustFitTheUpdatersRange)
{
    auto updater = update::Updater::create({ { std::string(build_config::update_manifest_url) },
                                               std::string(build_config::update_pubkey),
                                               build_config::allows_loopback_plain_transport },
        std::string(build_config::version), "/opt/x/nomari");
    ASSERT_TRUE(updater.ok()) << updater.error().text;
    m_environment->updater = updater.value();
    std::string const refused = "invalid args `rid` for command `updater.download_and_install`: expected a resource id";
    struct Case {
        json rid;
        std::string rejection;
    };
    Case const cases[] = {
        // Handles in range reach the updater, which knows none of them here.
        { 7u, "unknown update handle 7" },
        { 4294967295u, "unknown update handle 4294967295" },
        // 2^32 + 1 must not reach it as handle 1.
        { 4294967297u, refused },
        { std::uint64_t { 1 } << 63, refused },
        { -1, refused },
        { 1.0, refused },
        { "1", refused },
        { nullptr, refused },
    };
    for (auto const& c : cases) {
        auto call = std::make_shared<RecordingCall>("updater.download_and_install", json { { "rid", c.rid } });
        ASSERT_TRUE(dispatcher().dispatch(call));
        EXPECT_EQ(call->answer(), std::make_pair(false, json(c.rejection))) << c.rid.dump();
    }
}

TEST_F(Dispatcher, OpenExternalAnswersBeforeReturning)
{
    std::string const old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // With PATH naming a folder that does not exist, no program can be found through it.
    setenv("PATH", "/nonexistent-nomari-path", 1);
    auto call = std::make_shared<RecordingCall>("open_external", json { { "url", "https://x.example" } });
    EXPECT_TRUE(dispatcher().dispatch(call));
    setenv("PATH", old_path.c_str(), 1);
    // answered() is checked only after PATH is restored, yet it must already be true, which shows
    // the failure was reported during dispatch.
    ASSERT_TRUE(call->answered());
    EXPECT_FALSE(call->answer().first);
}

namespace {

// A credential store whose every call throws, as a broken system library might.
class ThrowingSecretStore final : public platform::SecretStore {
public:
    // Each method throws instead of returning an error Result, so the dispatcher's exception path
    // is the one exercised.
    Result<std::optional<std::string>> load(std::string const&) override { throw std::runtime_error("store exploded"); }
    Result<void> store(std::string const&, std::string const&) override { throw std::runtime_error("store exploded"); }
    Result<void> remove(std::string const&) override { throw std::runtime_error("store exploded"); }
};

}

TEST_F(Dispatcher, AnExceptionInACommandRejectsThatCallOnly)
{
    m_environment->secret_store = std::make_shared<ThrowingSecretStore>();
    auto failing = std::make_shared<RecordingCall>("session_token_get", json::object());
    ASSERT_TRUE(dispatcher().dispatch(failing));
    auto [ok, value] = failing->answer();
    EXPECT_FALSE(ok);
    // The rejection is the command name, "failed: " and the exception's message.
    EXPECT_EQ(value, "session_token_get failed: store exploded");

    // The runtime goes on serving other calls.
    auto next = std::make_shared<RecordingCall>("get_account", json { { "jwt", "j" } });
    ASSERT_TRUE(dispatcher().dispatch(next));
    EXPECT_TRUE(next->answer().first);
}

TEST_F(Dispatcher, ASignInWaitingForTheBrowserHoldsNoRuntimeWorker)
{
    // The stand-in browser takes the sign-in's loopback port from the URL it
    // is given, and answers the redirect with a refusal once the test says so
    // (or after 40 s, so that a failing run still ends).
    test::TempDir folder;
    // The script checks for this file every 0.05 s, up to 800 times, about 40 s, before it sends
    // the redirect.
    auto go = folder.path() / "go";
    // The script takes the port out of the percent-encoded redirect_uri in its first argument with
    // sed, then requests /?error=access_denied on it with curl. Both tools must be installed for
    // this test.
    folder.write_executable("xdg-open",
        "#!/bin/sh\nport=$(printf '%s' \"$1\" | sed -n 's/.*redirect_uri=http%3A%2F%2F127\\.0\\.0\\.1%3A\\([0-9]*\\).*/\\1/p')\n"
        "i=0\nwhile [ ! -e '"
            + go.string()
            + "' ] && [ $i -lt 800 ]; do sleep 0.05; i=$((i+1)); done\n"
              "curl -s -o /dev/null \"http://127.0.0.1:$port/?error=access_denied\"\n");
    std::string const old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The script folder goes first on PATH, so its xdg-open is found before any other.
    setenv("PATH", (folder.path().string() + ":" + old_path).c_str(), 1);

    // One runtime worker: a sign-in parked on it would leave none for the rest.
    boost::asio::thread_pool single_worker(1);
    // The pool is local to this test. The join() at the end lets queued work finish instead of
    // being stopped by the destructor.
    m_environment->runtime = &single_worker;
    // A client id and endpoint are set so that google_login gets past its setup and hands an
    // authorization address to xdg-open.
    m_environment->oauth_client_id = "client";
    m_environment->authorization_endpoint = "https://accounts.example/o/oauth2/v2/auth";

    auto sign_in = std::make_shared<RecordingCall>("google_login", json::object());
    ASSERT_TRUE(dispatcher().dispatch(sign_in));
    auto account = std::make_shared<RecordingCall>("get_account", json { { "jwt", "j" } });
    ASSERT_TRUE(dispatcher().dispatch(account));
    // get_account can resolve only if the single worker is free while the sign-in is still
    // waiting.
    EXPECT_TRUE(account->answer().first);
    EXPECT_FALSE(sign_in->answered());

    // Creating the file releases the script, whose error redirect must make the sign-in fail.
    std::ofstream(go).put('\n');
    EXPECT_FALSE(sign_in->answer().first);
    // PATH is restored only after the sign-in has answered, since the script had to be found
    // through it.
    setenv("PATH", old_path.c_str(), 1);
    single_worker.join();
}

TEST_F(Dispatcher, NoticesGoToTheDesktopOnlyForTheLocalPageInMain)
{
    std::vector<commands::ReplyNotice> posted;
    std::vector<std::string> withdrawn;
    bool user_away = true;
    // The callback's return value tells whether a notice was posted, and the page gets that
    // boolean back as the resolved value.
    m_environment->post_reply_notice = [&](commands::ReplyNotice const& notice) {
        posted.push_back(notice);
        return user_away;
    };
    m_environment->withdraw_reply_notice = [&](std::string const& id) { withdrawn.push_back(id); };
    json const notice { { "conversationId", "cv-1" }, { "title", "Plans" }, { "body", "Done." } };

    struct Case {
        char const* what;
        std::string command;
        json arguments;
        std::string label;
        bool local;
        std::pair<bool, json> answer;
    };
    // Permission refusals name the command and the window label. Argument refusals name the key,
    // the command, the expected type and the type found.
    std::vector<Case> const cases = {
        { "posted", "notify_reply", notice, "main", true, { true, true } },
        { "withdrawn", "notify_withdraw", json { { "conversationId", "cv-1" } }, "main", true, { true, nullptr } },
        { "another window", "notify_reply", notice, "other", true,
            { false, "notify_reply not allowed on window other" } },
        { "a page from elsewhere", "notify_withdraw", json { { "conversationId", "cv-1" } }, "main", false,
            { false, "notify_withdraw not allowed on window main" } },
        { "a bad argument", "notify_reply", json { { "conversationId", "cv-1" }, { "title", "t" }, { "body", 3 } },
            "main", true,
            { false, "invalid args `body` for command `notify_reply`: expected a string, found number" } },
    };
    for (auto const& c : cases) {
        auto call = std::make_shared<RecordingCall>(c.command, c.arguments, c.label, c.local);
        ASSERT_TRUE(dispatcher().dispatch(call)) << c.what;
        // Answered on the delivering thread, before dispatch returns.
        ASSERT_TRUE(call->answered()) << c.what;
        EXPECT_EQ(call->answer(), c.answer) << c.what;
    }
    // Only the first case posts and only the second withdraws. The refused cases never reach
    // either callback.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].conversation_id, "cv-1");
    EXPECT_EQ(posted[0].title, "Plans");
    EXPECT_EQ(posted[0].body, "Done.");
    EXPECT_EQ(withdrawn, std::vector<std::string> { "cv-1" });

    // The user has the window before them: nothing posted, and the page hears so.
    user_away = false;
    auto unseen = std::make_shared<RecordingCall>("notify_reply", notice);
    ASSERT_TRUE(dispatcher().dispatch(unseen));
    // The call resolves with false, not a rejection, when the callback reports that nothing was
    // posted.
    EXPECT_EQ(unseen->answer(), std::make_pair(true, json(false)));

    // Without a callback the call is rejected with a fixed text.
    m_environment->post_reply_notice = nullptr;
    auto unavailable = std::make_shared<RecordingCall>("notify_reply", notice);
    ASSERT_TRUE(dispatcher().dispatch(unavailable));
    EXPECT_EQ(unavailable->answer(), std::make_pair(false, json("desktop notifications are not available")));
}

TEST_F(Dispatcher, CopiedTextGoesToTheClipboardOnlyForTheLocalPageInMain)
{
    std::vector<std::pair<std::string, std::string>> copied;
    // The callback gets the window label along with the text, and its true return means the copy
    // succeeded.
    m_environment->copy_text = [&](std::string const& label, std::string const& text) {
        copied.emplace_back(label, text);
        return true;
    };
    struct Case {
        char const* what;
        json arguments;
        std::string label;
        bool local;
        std::pair<bool, json> answer;
    };
    std::vector<Case> const cases = {
        { "copied", json { { "text", "ls -la\n" } }, "main", true, { true, nullptr } },
        { "another window", json { { "text", "x" } }, "other", true,
            { false, "copy_text not allowed on window other" } },
        { "a page from elsewhere", json { { "text", "x" } }, "main", false,
            { false, "copy_text not allowed on window main" } },
        { "a bad argument", json { { "text", 1 } }, "main", true,
            { false, "invalid args `text` for command `copy_text`: expected a string, found number" } },
    };
    for (auto const& c : cases) {
        auto call = std::make_shared<RecordingCall>("copy_text", c.arguments, c.label, c.local);
        ASSERT_TRUE(dispatcher().dispatch(call)) << c.what;
        // The clipboard belongs to the window's loop: answered before dispatch returns.
        ASSERT_TRUE(call->answered()) << c.what;
        EXPECT_EQ(call->answer(), c.answer) << c.what;
    }
    // Only the permitted, well-typed call reached the clipboard, with its text unchanged.
    EXPECT_EQ(copied, (std::vector<std::pair<std::string, std::string>> { { "main", "ls -la\n" } }));

    m_environment->copy_text = nullptr;
    auto unavailable = std::make_shared<RecordingCall>("copy_text", json { { "text", "x" } });
    ASSERT_TRUE(dispatcher().dispatch(unavailable));
    // Without a copy callback the call is rejected with a fixed text.
    EXPECT_EQ(unavailable->answer(), std::make_pair(false, json("the clipboard is not available")));
}

TEST_F(Dispatcher, ColorSchemeIsAnsweredOnceTheWatcherKnowsIt)
{
    // The watcher has not read the desktop yet: the answer waits for it.
    std::vector<platform::ColorSchemeHandler> waiting;
    // The handler is kept, not called, so the call stays unanswered until the test invokes it.
    m_environment->read_color_scheme = [&](platform::ColorSchemeHandler answer) {
        waiting.push_back(std::move(answer));
    };
    auto call = std::make_shared<RecordingCall>("get_color_scheme", json::object());
    EXPECT_TRUE(dispatcher().dispatch(call));
    EXPECT_FALSE(call->answered());
    ASSERT_EQ(waiting.size(), 1U);
    waiting.front()(platform::ColorScheme::Dark);
    // Dark is answered as the lower-case string "dark".
    EXPECT_EQ(call->answer(), std::pair(true, json("dark")));
}

TEST_F(Dispatcher, ColorSchemeWithoutAWatcherIsLight)
{
    auto call = std::make_shared<RecordingCall>("get_color_scheme", json::object());
    EXPECT_TRUE(dispatcher().dispatch(call));
    // With no read_color_scheme set, the answer is "light" without waiting.
    EXPECT_EQ(call->answer(), std::pair(true, json("light")));
}

TEST_F(Dispatcher, StartAtLoginAndSpellCheckingTakeABooleanFromTheLocalPageInMain)
{
    test::TempDir home;
    // Autostart writes under a temporary config home, so each case can check afterwards whether
    // the desktop entry file exists there.
    m_environment->autostart = platform::create_autostart({ .application_id = "com.hollyfern.nomaridesktop",
        .product_name = "No.mari",
        .executable = "/usr/bin/nomari",
        .hidden_option = "--hidden",
        .config_home = home.path() });
    std::vector<bool> spell_checking;
    m_environment->set_spell_checking = [&](bool enabled) { spell_checking.push_back(enabled); };
    auto const entry = home.path() / "autostart" / "com.hollyfern.nomaridesktop.desktop";

    struct Case {
        char const* what;
        std::string command;
        json arguments;
        std::string label;
        bool local;
        std::pair<bool, json> answer;
        bool entry_after;
    };
    // Cases run in order and depend on one another. A refused set leaves the entry as the last
    // accepted set left it, and only "turned off" removes it again. The missing-key case shows the
    // extractor's own message nested after the generic prefix.
    std::vector<Case> const cases = {
        { "off at first", "autostart_get", json::object(), "main", true, { true, false }, false },
        { "turned on", "autostart_set", json { { "enabled", true } }, "main", true, { true, true }, true },
        { "read back", "autostart_get", json::object(), "main", true, { true, true }, true },
        { "a string is no boolean", "autostart_set", json { { "enabled", "false" } }, "main", true,
            { false, "invalid args `enabled` for command `autostart_set`: expected a boolean, found string" }, true },
        { "a number is no boolean", "autostart_set", json { { "enabled", 0 } }, "main", true,
            { false, "invalid args `enabled` for command `autostart_set`: expected a boolean, found number" }, true },
        { "missing", "autostart_set", json::object(), "main", true,
            { false,
                "invalid args `enabled` for command `autostart_set`: command autostart_set missing required key "
                "enabled" },
            true },
        { "a page from elsewhere", "autostart_set", json { { "enabled", false } }, "main", false,
            { false, "autostart_set not allowed on window main" }, true },
        { "another window", "autostart_get", json::object(), "other", true,
            { false, "autostart_get not allowed on window other" }, true },
        { "turned off", "autostart_set", json { { "enabled", false } }, "main", true, { true, false }, false },
        { "spelling off", "spell_checking_set", json { { "enabled", false } }, "main", true, { true, nullptr }, false },
        { "spelling, not a boolean", "spell_checking_set", json { { "enabled", nullptr } }, "main", true,
            { false, "invalid args `enabled` for command `spell_checking_set`: expected a boolean, found null" },
            false },
        { "spelling from elsewhere", "spell_checking_set", json { { "enabled", true } }, "main", false,
            { false, "spell_checking_set not allowed on window main" }, false },
        { "spelling on", "spell_checking_set", json { { "enabled", true } }, "main", true, { true, nullptr }, false },
    };
    for (auto const& c : cases) {
        auto call = std::make_shared<RecordingCall>(c.command, c.arguments, c.label, c.local);
        ASSERT_TRUE(dispatcher().dispatch(call)) << c.what;
        ASSERT_TRUE(call->answered()) << c.what;
        EXPECT_EQ(call->answer(), c.answer) << c.what;
        EXPECT_EQ(std::filesystem::exists(entry), c.entry_after) << c.what;
    }
    // Only the two permitted, well-typed spell-checking calls reached the callback, in the order
    // they were made.
    EXPECT_EQ(spell_checking, (std::vector<bool> { false, true }));

    // Without an autostart object, autostart_get is rejected with a fixed text.
    m_environment->autostart = nullptr;
    auto unavailable = std::make_shared<RecordingCall>("autostart_get", json::object());
    ASSERT_TRUE(dispatcher().dispatch(unavailable));
    EXPECT_EQ(unavailable->answer(), std::make_pair(false, json("starting at login is not available")));
}
