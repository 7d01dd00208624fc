#include "private_bus.hpp"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace nomari::test {

using platform::gtk::GObjectPtr;

// Takes ownership: the error is freed here, so the caller must not use it afterwards.
std::string take_error_text(GError* error)
{
    std::string text = error ? error->message : "unknown failure";
    if (error)
        g_error_free(error);
    return text;
}

void run_until(std::function<bool()> const& done, char const* what)
{
    bool expired = false;
    // The timeout fires once, sets `expired` and removes itself.
    guint const deadline = g_timeout_add_seconds(
        30,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &expired);
    // `done` is checked before each blocking iteration, so a condition already true returns
    // without running the loop.
    while (!done() && !expired)
        g_main_context_iteration(nullptr, TRUE);
    if (expired)
        throw std::runtime_error(std::string("timed out waiting for ") + what);
    // Reached only when the deadline has not fired; a fired timeout has already removed its
    // source.
    g_source_remove(deadline);
}

Process::Process(std::vector<std::string> const& arguments, std::string const& bus_address, GSubprocessFlags flags)
{
    auto launcher = GObjectPtr<GSubprocessLauncher>::adopt(g_subprocess_launcher_new(flags));
    // An empty address keeps the inherited environment, as for the daemon itself.
    if (!bus_address.empty())
        g_subprocess_launcher_setenv(launcher.get(), "DBUS_SESSION_BUS_ADDRESS", bus_address.c_str(), TRUE);
    std::vector<char const*> argv;
    for (auto const& argument : arguments)
        argv.push_back(argument.c_str());
    // spawnv needs a null-terminated argv; the strings stay owned by `arguments`.
    argv.push_back(nullptr);
    GError* error = nullptr;
    m_process = GObjectPtr<GSubprocess>::adopt(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &error));
    if (!m_process)
        throw std::runtime_error("cannot start " + arguments.front() + ": " + take_error_text(error));
}

Process::~Process()
{
    // SIGTERM followed by a blocking wait, so the program has exited before the destructor
    // returns.
    g_subprocess_send_signal(m_process.get(), SIGTERM);
    g_subprocess_wait(m_process.get(), nullptr, nullptr);
}

PrivateBus::PrivateBus()
{
    // The socket folder must exist before the daemon starts.
    std::filesystem::create_directory(m_folder.path() / "run");
    std::ifstream file(NOMARI_BUS_CONFIG_TEMPLATE);
    std::string config { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    std::string const placeholder = "@SOCKET_FOLDER@";
    config.replace(config.find(placeholder), placeholder.size(), (m_folder.path() / "run").string());
    auto const config_file = m_folder.write_file("bus.conf", config);
    // --nofork keeps the daemon as the child that SIGTERM reaches; --print-address=1 writes its
    // address to the piped stdout.
    m_daemon = std::make_unique<Process>(std::vector<std::string> { "dbus-daemon",
                                             "--config-file=" + config_file.string(), "--nofork", "--print-address=1" },
        "", static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    auto lines = GObjectPtr<GDataInputStream>::adopt(
        g_data_input_stream_new(g_subprocess_get_stdout_pipe(m_daemon->get())));
    GError* error = nullptr;
    // Blocks until the daemon prints its address; a null line means it ended or failed first.
    char* line = g_data_input_stream_read_line_utf8(lines.get(), nullptr, nullptr, &error);
    if (!line)
        throw std::runtime_error("the private bus did not start: " + take_error_text(error));
    m_address = line;
    g_free(line);
    m_connection = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(m_address.c_str(),
        static_cast<GDBusConnectionFlags>(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error));
    if (!m_connection)
        throw std::runtime_error("cannot connect to the private bus: " + take_error_text(error));
}

VariantPtr PrivateBus::call(char const* destination, char const* path, char const* interface, char const* method,
    GVariant* parameters) const
{
    GError* error = nullptr;
    // Timeout -1 is the default; the wait does not run the default context, so signals that arrive
    // meanwhile wait for the next run_until.
    GVariant* reply = g_dbus_connection_call_sync(m_connection.get(), destination, path, interface, method, parameters,
        nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!reply)
        throw std::runtime_error(std::string(method) + " failed: " + take_error_text(error));
    return VariantPtr(reply);
}

void PrivateBus::wait_for_owner(char const* name) const
{
    bool owned = false;
    // Only the appeared callback is set, and it also fires when the name already has an owner at
    // the time the watch starts.
    guint const watch = g_bus_watch_name_on_connection(
        m_connection.get(), name, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, char const*, char const*, gpointer flag) { *static_cast<bool*>(flag) = true; }, nullptr,
        &owned, nullptr);
    run_until([&] { return owned; }, name);
    // Unwatching here keeps the callback from writing to `owned` after this frame is gone.
    g_bus_unwatch_name(watch);
}

}
