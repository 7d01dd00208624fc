#include "private_secret_service.hpp"

#include "platform/linux/glib_handles.hpp"
#include "private_bus.hpp"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <thread>

namespace nomari::test {

namespace {

struct StrvFree {
    void operator()(char** strings) const { g_strfreev(strings); }
};

// The tests' bus configuration, shared with the end-to-end harness, for a
// bus listening in `socket_folder` that starts nothing on demand.
std::string bus_configuration(std::filesystem::path const& socket_folder)
{
    std::ifstream file(NOMARI_BUS_CONFIG_TEMPLATE);
    std::string text { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    if (text.empty())
        throw std::runtime_error("cannot read " NOMARI_BUS_CONFIG_TEMPLATE);
    std::string const placeholder = "@SOCKET_FOLDER@";
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at))
        text.replace(at, placeholder.size(), socket_folder.string());
    return text;
}

}

PrivateSecretService::PrivateSecretService(Keyring keyring)
{
    std::filesystem::create_directory(m_home.path() / "run");
    std::filesystem::permissions(m_home.path() / "run", std::filesystem::perms::owner_all);
    start_bus();
    if (keyring == Keyring::Absent)
        return;
    try {
        start_keyring();
        if (keyring == Keyring::Locked)
            call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                { "['/org/freedesktop/secrets/collection/login']" });
    } catch (...) {
        stop(m_keyring);
        stop(m_bus);
        throw;
    }
}

PrivateSecretService::~PrivateSecretService()
{
    stop(m_keyring);
    stop(m_bus);
}

PrivateSecretService::Process PrivateSecretService::launch(std::vector<std::string> const& arguments,
    GSubprocessFlags flags) const
{
    auto launcher = platform::gtk::GObjectPtr<GSubprocessLauncher>::adopt(g_subprocess_launcher_new(flags));
    std::unique_ptr<char*, StrvFree> environment(g_get_environ());
    auto const set = [&](char const* name, std::string const& value) {
        environment.reset(g_environ_setenv(environment.release(), name, value.c_str(), TRUE));
    };
    set("HOME", m_home.path().string());
    set("XDG_RUNTIME_DIR", (m_home.path() / "run").string());
    set("XDG_DATA_HOME", (m_home.path() / "data").string());
    set("XDG_CONFIG_HOME", (m_home.path() / "config").string());
    set("XDG_CACHE_HOME", (m_home.path() / "cache").string());
    if (!m_bus_address.empty())
        set("DBUS_SESSION_BUS_ADDRESS", m_bus_address);
    g_subprocess_launcher_set_environ(launcher.get(), environment.get());

    std::vector<char const*> argv;
    for (auto const& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    auto process = Process::adopt(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &error));
    if (!process)
        throw std::runtime_error("cannot start " + arguments.front() + ": " + take_error_text(error));
    return process;
}

void PrivateSecretService::start_bus()
{
    auto const configuration = m_home.write_file("bus.conf", bus_configuration(m_home.path() / "run"));
    m_bus = launch({ "dbus-daemon", "--config-file=" + configuration.string(), "--nofork", "--print-address=1" },
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    auto lines = platform::gtk::GObjectPtr<GDataInputStream>::adopt(
        g_data_input_stream_new(g_subprocess_get_stdout_pipe(m_bus.get())));
    GError* error = nullptr;
    platform::gtk::GStringPtr line(g_data_input_stream_read_line_utf8(lines.get(), nullptr, nullptr, &error));
    if (!line) {
        stop(m_bus);
        throw std::runtime_error("the private bus did not start: " + take_error_text(error));
    }
    m_bus_address = line.get();
}

void PrivateSecretService::start_keyring()
{
    // --unlock reads the login keyring's password from standard input; an
    // empty line creates the keyring with an empty password and unlocks it,
    // and it becomes the default collection.
    m_keyring = launch({ "gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets" },
        static_cast<GSubprocessFlags>(
            G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    GOutputStream* input = g_subprocess_get_stdin_pipe(m_keyring.get());
    g_output_stream_write_all(input, "\n", 1, nullptr, nullptr, nullptr);
    g_output_stream_close(input, nullptr, nullptr);

    // The daemon is ready once the default alias names the login keyring.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service.ReadAlias", { "default" }).find(
               "/collection/")
        == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("gnome-keyring-daemon did not offer an unlocked default collection");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

std::string PrivateSecretService::call(std::string const& object_path, std::string const& method,
    std::vector<std::string> const& arguments) const
{
    std::vector<std::string> command { "gdbus", "call", "--session", "--dest", "org.freedesktop.secrets",
        "--object-path", object_path, "--method", method };
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run(command).standard_output;
}

ProgramOutput PrivateSecretService::run(std::vector<std::string> const& arguments) const
{
    auto process = launch(arguments,
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    char* raw_output = nullptr;
    GError* error = nullptr;
    if (!g_subprocess_communicate_utf8(process.get(), nullptr, nullptr, &raw_output, nullptr, &error))
        throw std::runtime_error("cannot run " + arguments.front() + ": " + take_error_text(error));
    platform::gtk::GStringPtr output(raw_output);
    ProgramOutput result;
    result.standard_output = output ? output.get() : "";
    result.exit_status = g_subprocess_get_if_exited(process.get()) ? g_subprocess_get_exit_status(process.get()) : -1;
    return result;
}

void PrivateSecretService::stop(Process& process)
{
    if (!process)
        return;
    g_subprocess_send_signal(process.get(), SIGTERM);
    g_subprocess_wait(process.get(), nullptr, nullptr);
    process.reset();
}

}
