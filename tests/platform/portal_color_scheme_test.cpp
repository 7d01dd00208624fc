// The settings-portal reader against a real bus: a private dbus-daemon with
// python3-dbusmock standing in for xdg-desktop-portal, its methods' replies
// set by each case.

#include "platform/linux/gtk_color_scheme.hpp"
#include "platform/linux/portal_color_scheme.hpp"
#include "support/temp_dir.hpp"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace nomari::test {

namespace {

using platform::gtk::GObjectPtr;
using platform::gtk::PortalColorScheme;
using platform::gtk::PortalPreference;

constexpr char const* portal_name = "org.freedesktop.portal.Desktop";
constexpr char const* portal_path = "/org/freedesktop/portal/desktop";
constexpr char const* settings_interface = "org.freedesktop.portal.Settings";
constexpr char const* mock_interface = "org.freedesktop.DBus.Mock";

std::string error_text(GError* error)
{
    std::string text = error ? error->message : "unknown failure";
    if (error)
        g_error_free(error);
    return text;
}

// Runs the default main context until `done` holds; fails the test after a
// generous deadline instead of hanging it.
template<typename Condition>
void run_until(Condition done, char const* what)
{
    bool expired = false;
    guint const deadline = g_timeout_add_seconds(
        30,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &expired);
    while (!done() && !expired)
        g_main_context_iteration(nullptr, TRUE);
    if (expired)
        throw std::runtime_error(std::string("timed out waiting for ") + what);
    g_source_remove(deadline);
}

class Process {
public:
    Process(std::vector<std::string> const& arguments, std::string const& bus_address, GSubprocessFlags flags)
    {
        auto launcher = GObjectPtr<GSubprocessLauncher>::adopt(g_subprocess_launcher_new(flags));
        if (!bus_address.empty())
            g_subprocess_launcher_setenv(launcher.get(), "DBUS_SESSION_BUS_ADDRESS", bus_address.c_str(), TRUE);
        std::vector<char const*> argv;
        for (auto const& argument : arguments)
            argv.push_back(argument.c_str());
        argv.push_back(nullptr);
        GError* error = nullptr;
        m_process = GObjectPtr<GSubprocess>::adopt(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &error));
        if (!m_process)
            throw std::runtime_error("cannot start " + arguments.front() + ": " + error_text(error));
    }
    Process(Process const&) = delete;
    Process& operator=(Process const&) = delete;
    ~Process()
    {
        g_subprocess_send_signal(m_process.get(), SIGTERM);
        g_subprocess_wait(m_process.get(), nullptr, nullptr);
    }
    GSubprocess* get() const { return m_process.get(); }

private:
    GObjectPtr<GSubprocess> m_process;
};

// A private session bus that starts nothing on demand, and a connection of
// the test's own to it.
class PrivateBus {
public:
    PrivateBus()
    {
        std::filesystem::create_directory(m_folder.path() / "run");
        std::ifstream file(NOMARI_BUS_CONFIG_TEMPLATE);
        std::string config { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
        std::string const placeholder = "@SOCKET_FOLDER@";
        config.replace(config.find(placeholder), placeholder.size(), (m_folder.path() / "run").string());
        auto const config_file = m_folder.write_file("bus.conf", config);
        m_daemon = std::make_unique<Process>(std::vector<std::string> { "dbus-daemon",
                                                 "--config-file=" + config_file.string(), "--nofork",
                                                 "--print-address=1" },
            "", static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
        auto lines = GObjectPtr<GDataInputStream>::adopt(
            g_data_input_stream_new(g_subprocess_get_stdout_pipe(m_daemon->get())));
        GError* error = nullptr;
        char* line = g_data_input_stream_read_line_utf8(lines.get(), nullptr, nullptr, &error);
        if (!line)
            throw std::runtime_error("the private bus did not start: " + error_text(error));
        m_address = line;
        g_free(line);
        m_connection = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(m_address.c_str(),
            static_cast<GDBusConnectionFlags>(
                G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error));
        if (!m_connection)
            throw std::runtime_error("cannot connect to the private bus: " + error_text(error));
    }

    std::string const& address() const { return m_address; }
    GDBusConnection* connection() const { return m_connection.get(); }

    // Calls a method and waits for its reply; throws on an error reply.
    void call(char const* destination, char const* path, char const* interface, char const* method,
        GVariant* parameters) const
    {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(m_connection.get(), destination, path, interface, method,
            parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        if (!reply)
            throw std::runtime_error(std::string(method) + " failed: " + error_text(error));
        g_variant_unref(reply);
    }

    // Returns once `name` has an owner on the bus.
    void wait_for_owner(char const* name) const
    {
        bool owned = false;
        guint const watch = g_bus_watch_name_on_connection(
            m_connection.get(), name, G_BUS_NAME_WATCHER_FLAGS_NONE,
            [](GDBusConnection*, char const*, char const*, gpointer flag) { *static_cast<bool*>(flag) = true; },
            nullptr, &owned, nullptr);
        run_until([&] { return owned; }, name);
        g_bus_unwatch_name(watch);
    }

private:
    TempDir m_folder;
    std::unique_ptr<Process> m_daemon;
    std::string m_address;
    GObjectPtr<GDBusConnection> m_connection;
};

// dbusmock serving an empty org.freedesktop.portal.Settings on the bus; the
// case adds the methods it needs, with Python code for their replies.
class StandInPortal {
public:
    explicit StandInPortal(PrivateBus const& bus)
        : m_bus(bus)
        , m_mock({ "/usr/bin/python3", "-m", "dbusmock", "--session", portal_name, portal_path, settings_interface },
              bus.address(),
              static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE))
    {
        bus.wait_for_owner(portal_name);
    }

    void add_method(char const* name, char const* out_signature, char const* code) const
    {
        m_bus.call(portal_name, portal_path, mock_interface, "AddMethod",
            g_variant_new("(sssss)", settings_interface, name, "ss", out_signature, code));
    }

    // Announces a changed setting; `value` is GVariant text, e.g. "uint32 1".
    void announce(char const* name_space, char const* key, char const* value) const
    {
        GVariant* parsed = g_variant_parse(nullptr, value, nullptr, nullptr, nullptr);
        GVariant* arguments[] = { g_variant_new_variant(g_variant_new_string(name_space)),
            g_variant_new_variant(g_variant_new_string(key)), g_variant_new_variant(parsed) };
        m_bus.call(portal_name, portal_path, mock_interface, "EmitSignal",
            g_variant_new("(sss@av)", settings_interface, "SettingChanged", "ssv",
                g_variant_new_array(G_VARIANT_TYPE_VARIANT, arguments, 3)));
    }

private:
    PrivateBus const& m_bus;
    Process m_mock;
};

// What a reader told its handler, in order.
struct Readings {
    std::vector<PortalPreference> heard;
    PortalColorScheme::Handler handler()
    {
        return [this](PortalPreference preference) { heard.push_back(preference); };
    }
    PortalPreference first(std::size_t count = 1)
    {
        run_until([&] { return heard.size() >= count; }, "a reading from the portal");
        return heard.at(count - 1);
    }
};

TEST(PortalColorScheme, FirstReadingFollowsWhatTheReadOneMethodAnswers)
{
    PrivateBus bus;
    StandInPortal portal(bus);
    struct Case {
        char const* what;
        char const* out_signature;
        char const* code;
        PortalPreference expected;
    };
    Case const cases[] = {
        { "prefers dark", "v", "ret = dbus.UInt32(1)", PortalPreference::Dark },
        { "prefers light", "v", "ret = dbus.UInt32(2)", PortalPreference::Light },
        { "no preference", "v", "ret = dbus.UInt32(0)", PortalPreference::None },
        { "a value the portal does not define", "v", "ret = dbus.UInt32(7)", PortalPreference::None },
        { "a string instead of a number", "v", "ret = 'dark'", PortalPreference::None },
        { "a signed number", "v", "ret = dbus.Int32(1)", PortalPreference::None },
        { "too deeply wrapped", "v", "ret = dbus.UInt32(1, variant_level=3)", PortalPreference::None },
        { "a reply that is no variant", "s", "ret = 'dark'", PortalPreference::None },
        { "an error reply", "v",
            "raise dbus.exceptions.DBusException('no such key', name='org.freedesktop.portal.Error.NotFound')",
            PortalPreference::None },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        portal.add_method("ReadOne", c.out_signature, c.code);
        Readings readings;
        PortalColorScheme reader(bus.connection(), readings.handler());
        EXPECT_EQ(readings.first(), c.expected);
    }
}

TEST(PortalColorScheme, AnOlderPortalIsReadThroughReadWithItsExtraWrapping)
{
    PrivateBus bus;
    StandInPortal portal(bus);
    portal.add_method("Read", "v", "ret = dbus.UInt32(1, variant_level=2)");
    Readings readings;
    PortalColorScheme reader(bus.connection(), readings.handler());
    EXPECT_EQ(readings.first(), PortalPreference::Dark);
}

TEST(PortalColorScheme, NoPortalOnTheBusIsNoPreference)
{
    PrivateBus bus;
    Readings readings;
    PortalColorScheme reader(bus.connection(), readings.handler());
    EXPECT_EQ(readings.first(), PortalPreference::None);
}

TEST(PortalColorScheme, FollowsTheColorSchemeAsItChangesAndIgnoresOtherSettings)
{
    PrivateBus bus;
    StandInPortal portal(bus);
    portal.add_method("ReadOne", "v", "ret = dbus.UInt32(2)");
    Readings readings;
    PortalColorScheme reader(bus.connection(), readings.handler());
    ASSERT_EQ(readings.first(), PortalPreference::Light);

    portal.announce("org.freedesktop.appearance", "color-scheme", "uint32 1");
    EXPECT_EQ(readings.first(2), PortalPreference::Dark);
    // Neither another key nor another namespace is the colour scheme; the
    // change after them shows that they were heard and passed over.
    portal.announce("org.freedesktop.appearance", "accent-color", "(0.1, 0.2, 0.3)");
    portal.announce("org.gnome.desktop.interface", "color-scheme", "uint32 2");
    portal.announce("org.freedesktop.appearance", "color-scheme", "uint32 0");
    EXPECT_EQ(readings.first(3), PortalPreference::None);
    portal.announce("org.freedesktop.appearance", "color-scheme", "'dark'");
    portal.announce("org.freedesktop.appearance", "color-scheme", "uint32 2");
    EXPECT_EQ(readings.first(5), PortalPreference::Light);
    EXPECT_EQ(readings.heard,
        (std::vector { PortalPreference::Light, PortalPreference::Dark, PortalPreference::None, PortalPreference::None,
            PortalPreference::Light }));
}

TEST(PortalColorScheme, AReaderDestroyedBeforeTheReplyIsNeverCalled)
{
    PrivateBus bus;
    StandInPortal portal(bus);
    portal.add_method("ReadOne", "v", "ret = dbus.UInt32(1)");
    Readings abandoned;
    {
        PortalColorScheme reader(bus.connection(), abandoned.handler());
    }
    // A second reader's answer comes after the first one's would have.
    Readings readings;
    PortalColorScheme reader(bus.connection(), readings.handler());
    EXPECT_EQ(readings.first(), PortalPreference::Dark);
    EXPECT_TRUE(abandoned.heard.empty());
}

TEST(GtkThemeName, DarkVariantsAreNamedWithADashOrColonSuffix)
{
    struct Case {
        char const* name;
        bool dark;
    };
    Case const cases[] = {
        { "Adwaita-dark", true },
        { "Adwaita:dark", true },
        { "Arc-Dark", true },
        { "Adwaita", false },
        { "Darkness", false },
        { "HighContrastdark", false },
        { "-dark", false },
        { "", false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(platform::gtk::theme_name_is_dark(c.name), c.dark) << c.name;
}

TEST(EffectiveColorScheme, ThePortalDecidesAndTheToolkitOnlyWhenItSaysNothing)
{
    using platform::ColorScheme;
    using platform::gtk::effective_color_scheme;
    EXPECT_EQ(effective_color_scheme(PortalPreference::Dark, false), ColorScheme::Dark);
    EXPECT_EQ(effective_color_scheme(PortalPreference::Light, true), ColorScheme::Light);
    EXPECT_EQ(effective_color_scheme(PortalPreference::None, true), ColorScheme::Dark);
    EXPECT_EQ(effective_color_scheme(PortalPreference::None, false), ColorScheme::Light);
}

}

}
