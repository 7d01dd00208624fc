#include "app/run.hpp"

#include "app/app_context.hpp"
#include "app/lifecycle_handlers.hpp"
#include "app/reply_notices.hpp"
#include "assets/asset_response.hpp"
#include "commands/command_dispatcher.hpp"
#include "platform/autostart.hpp"
#include "platform/main_window_label.hpp"
#include "platform/memory_footprint.hpp"
#include "platform/process_launcher.hpp"
#include "platform/running_process.hpp"
#include "platform/secret_store.hpp"
#include "platform/shell.hpp"
#include "platform/thread_with_stack.hpp"

#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>

namespace nomari::app {

namespace {

constexpr int fatal_exit_status = 101;
constexpr std::size_t context_thread_stack = std::size_t { 8 } * 1024 * 1024;

[[noreturn]] void fail_start_up(std::string const& message)
{
    std::cerr << message << std::endl;
    std::_Exit(fatal_exit_status);
}

// The program's start-up contract: the context is built on a thread of its
// own with exactly 8 MiB of stack, and a failure to create that thread, or
// an exception while building, ends the program with the messages and the
// status below. Nothing in build_context needs that depth today (the asset
// table is a view of bytes linked into the program); the thread is what
// keeps those failures, and where they are reported, as documented.
AppContext create_context()
{
    std::optional<AppContext> context;
    bool panicked = false;
    auto started = platform::run_on_thread_with_stack(context_thread_stack, "generated-context", [&] {
        try {
            context.emplace(build_context());
        } catch (std::exception const& error) {
            std::cerr << "the generated application context panicked during creation: " << error.what() << std::endl;
            panicked = true;
        }
    });
    if (!started)
        fail_start_up("unable to create thread with 8MiB stack: " + started.error().text);
    if (panicked || !context)
        std::_Exit(fatal_exit_status);
    return std::move(*context);
}

// After the loop has ended for a restart: start the executable at the
// bundle's path, as it was when this process started (an update has moved
// the running file aside by now), with the same arguments. The old process
// exits with 0 whatever happens.
void start_replacement_process(std::filesystem::path const& executable_at_start)
{
    if (executable_at_start.empty())
        return;
    auto const target = update::restart_executable(executable_at_start);
    auto started = platform::start_detached_process(target.string(), platform::process_arguments(),
        platform::ProgramLookup::ExactPath);
    (void)started;
}

// The window shell's settings, from what the build fixed.
platform::ShellSettings make_shell_settings(AppContext const& context, boost::asio::thread_pool& runtime,
    commands::CommandDispatcher const& dispatcher, StartWindow start_window)
{
    platform::ShellSettings settings;
    settings.application_id = context.package.bundle_identifier;
    settings.product_name = context.package.product_name;
    settings.version = context.package.version;
    settings.scheme = context.scheme;
    settings.page_origin = context.page_origin;
    settings.extra_allowed_origins = context.extra_allowed_origins;
    settings.storage_name = context.package.bundle_identifier;
    settings.window = {
        .label = std::string(platform::main_window_label),
        .title = context.window.title,
        .width = context.window.width,
        .height = context.window.height,
        .start_url = context.window.start_url,
        .developer_tools = context.window.developer_tools,
        .icon_rgba = context.window_icon,
        .icon_size = 32,
        .start_hidden = start_window == StartWindow::Hidden,
    };
    // Asset requests are answered on the runtime: a font takes a while to
    // decompress, and the window's loop must not wait for it.
    using Respond = std::function<void(platform::SchemeResponse)>;
    settings.scheme_handler = [&context, &runtime](std::string url, Respond respond) {
        boost::asio::post(runtime, [&context, url = std::move(url), respond = std::move(respond)] {
            auto answer = assets::answer_asset_request(context.assets, context.page_origin, url);
            respond({ answer.status, std::move(answer.headers), std::move(answer.body) });
        });
    };
    settings.command_handler = [&dispatcher](std::shared_ptr<platform::BridgeCall> call) {
        return dispatcher.dispatch(std::move(call));
    };
    settings.event_handler = handle_shell_event;
    return settings;
}

}

void run(StartWindow start_window)
{
    platform::keep_large_buffers_off_the_heap();
    AppContext context = create_context();

    auto running = platform::running_executable();
    std::filesystem::path const executable_at_start = running ? running.value() : std::filesystem::path {};
    auto updater = update::Updater::create(context.updater, context.package.version, executable_at_start);
    if (!updater)
        fail_start_up("error while running the application: " + updater.error().text);

    // The async runtime answers commands and asset requests; the sign-in,
    // which waits minutes for the browser, runs on the blocking pool.
    boost::asio::thread_pool runtime(6);
    boost::asio::thread_pool blocking_pool(4);

    std::atomic<bool> restart_requested { false };
    std::unique_ptr<platform::Shell> shell;

    auto environment = std::make_shared<commands::CommandEnvironment>();
    environment->service.origin = context.service_origin;
    environment->oauth_client_id = context.oauth_client_id;
    environment->authorization_endpoint = context.google_auth_endpoint;
    environment->runtime = &runtime;
    environment->blocking_pool = &blocking_pool;
    environment->updater = updater.value();
    environment->secret_store = platform::create_secret_store({
        .bundle_identifier = context.package.bundle_identifier,
        .product_name = context.package.product_name,
    });
    environment->permissions = context.permissions;
    environment->read_color_scheme = [&shell](platform::ColorSchemeHandler answer) {
        shell->when_color_scheme_known(std::move(answer));
    };
    environment->request_exit = [&](commands::ExitKind kind) {
        if (kind == commands::ExitKind::Restart)
            restart_requested = true;
        shell->request_exit();
    };
    // The bridge delivers calls on the loop's thread, where the shell lives.
    environment->post_reply_notice = [&](commands::ReplyNotice const& notice) {
        return post_reply_notice(*shell, notice);
    };
    environment->withdraw_reply_notice = [&](std::string const& conversation_id) {
        withdraw_reply_notice(*shell, conversation_id);
    };
    environment->autostart = platform::create_autostart({
        .application_id = context.package.bundle_identifier,
        .product_name = context.package.product_name,
        .executable = executable_at_start,
        .hidden_option = "--hidden",
        .config_home = {},
    });
    environment->set_spell_checking = [&shell](bool enabled) { shell->set_spell_checking(enabled); };
    environment->copy_text = [&](std::string const& window_label, std::string const& text) {
        platform::Window* window = shell->window(window_label);
        if (window)
            window->copy_text(text);
        return window != nullptr;
    };
    commands::CommandDispatcher dispatcher(environment);

    shell = platform::Shell::create(make_shell_settings(context, runtime, dispatcher, start_window));
    auto ran = shell->run();
    if (!ran)
        fail_start_up("error while running the application: " + ran.error().text);

    if (restart_requested) {
        // Let go of the application's bus name first: the new process must
        // become the running instance, not hand over to this one.
        shell->end_instance();
        start_replacement_process(executable_at_start);
    }
    // Commands still running (a sign-in waiting for its browser) are simply
    // abandoned: their answers have nowhere to go.
    std::fflush(nullptr);
    std::_Exit(0);
}

}
