#include "platform/autostart.hpp"
#include "platform/linux/xdg_autostart.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace nomari;

namespace {

std::string read_text(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

platform::AutostartSettings settings_in(std::filesystem::path const& config_home,
    std::filesystem::path executable = "/opt/No.mari/nomari")
{
    return { .application_id = "com.hollyfern.nomaridesktop",
        .product_name = "No.mari",
        .executable = std::move(executable),
        .hidden_option = "--hidden",
        .config_home = config_home };
}

// Sets an environment variable for the test's length.
class ScopedEnvironment {
public:
    ScopedEnvironment(char const* name, char const* value)
        : m_name(name)
    {
        if (char const* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    ScopedEnvironment(ScopedEnvironment const&) = delete;
    ScopedEnvironment& operator=(ScopedEnvironment const&) = delete;

private:
    char const* m_name;
    std::optional<std::string> m_old;
};

}

TEST(XdgAutostart, WritesAndRemovesItsOwnEntryOnly)
{
    test::TempDir home;
    auto const folder = home.path() / "autostart";
    auto const entry = folder / "com.hollyfern.nomaridesktop.desktop";
    auto autostart = platform::create_autostart(settings_in(home.path()));

    ASSERT_TRUE(autostart->is_enabled().ok());
    EXPECT_FALSE(autostart->is_enabled().value());

    // The folder does not exist yet: it is made.
    ASSERT_TRUE(autostart->set_enabled(true).ok());
    EXPECT_TRUE(autostart->is_enabled().value());
    std::string const text = read_text(entry);
    EXPECT_TRUE(text.starts_with("[Desktop Entry]\n")) << text;
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nExec=/opt/No.mari/nomari --hidden\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nName=No.mari\n"), std::string::npos) << text;
    // Nothing but the entry is left in the folder (no temporary file).
    auto const other = folder / "someone-else.desktop";
    std::ofstream(other) << "[Desktop Entry]\nExec=other\n";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);

    // Writing again replaces the entry in place.
    ASSERT_TRUE(autostart->set_enabled(true).ok());
    EXPECT_EQ(read_text(entry), text);

    ASSERT_TRUE(autostart->set_enabled(false).ok());
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_FALSE(autostart->is_enabled().value());
    EXPECT_TRUE(std::filesystem::exists(other));
    // Turning off what is off is no failure.
    EXPECT_TRUE(autostart->set_enabled(false).ok());
}

TEST(XdgAutostart, ShowsTheEntryAsTheDesktopReadsIt)
{
    test::TempDir home;
    auto autostart = platform::create_autostart(settings_in(home.path()));
    struct Case {
        char const* text;
        bool starts;
    };
    Case const cases[] = {
        { "[Desktop Entry]\nExec=nomari\n", true },
        { "[Desktop Entry]\nExec=nomari\nHidden=true\n", false },
        { "[Desktop Entry]\nHidden = true\n", false },
        { "[Desktop Entry]\nHidden=false\n", true },
        { "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false },
        { "[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", true },
        // Another group's keys say nothing about the entry.
        { "[Desktop Entry]\nExec=nomari\n[Desktop Action x]\nHidden=true\n", true },
        { "", true },
    };
    std::filesystem::create_directories(home.path() / "autostart");
    for (auto const& c : cases) {
        std::ofstream(home.path() / "autostart" / "com.hollyfern.nomaridesktop.desktop") << c.text;
        EXPECT_EQ(autostart->is_enabled().value(), c.starts) << c.text;
        EXPECT_EQ(platform::xdg::entry_starts_program(c.text), c.starts) << c.text;
    }
}

TEST(XdgAutostart, QuotesTheProgramAsTheDesktopEntryFormatAsks)
{
    struct Case {
        char const* path;
        char const* value;
    };
    Case const cases[] = {
        { "/usr/bin/nomari", "/usr/bin/nomari --hidden" },
        { "/home/kim/My Apps/nomari", "\"/home/kim/My Apps/nomari\" --hidden" },
        // Inside quotes: \" \` \$ \\, then every backslash doubled for the string value.
        { "/a\"b/$x/`c`/d\\e", "\"/a\\\\\"b/\\\\$x/\\\\`c\\\\`/d\\\\\\\\e\" --hidden" },
        { "/opt/100%/nomari", "/opt/100%%/nomari --hidden" },
    };
    for (auto const& c : cases) {
        auto value = platform::xdg::exec_value(c.path, "--hidden");
        ASSERT_TRUE(value.ok()) << c.path;
        EXPECT_EQ(value.value(), c.value) << c.path;
    }
    for (auto const* bad : { "", "/opt/new\nline/nomari" })
        EXPECT_FALSE(platform::xdg::exec_value(bad, "--hidden").ok()) << bad;
}

TEST(XdgAutostart, FollowsXdgConfigHome)
{
    test::TempDir home;
    {
        ScopedEnvironment config("XDG_CONFIG_HOME", home.path().c_str());
        EXPECT_EQ(platform::xdg::user_config_home(), home.path());
        auto autostart = platform::create_autostart(settings_in({}));
        ASSERT_TRUE(autostart->set_enabled(true).ok());
        EXPECT_TRUE(std::filesystem::exists(home.path() / "autostart" / "com.hollyfern.nomaridesktop.desktop"));
        ASSERT_TRUE(autostart->set_enabled(false).ok());
    }
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules say.
    ScopedEnvironment config("XDG_CONFIG_HOME", "relative/config");
    ScopedEnvironment user_home("HOME", home.path().c_str());
    EXPECT_EQ(platform::xdg::user_config_home(), home.path() / ".config");
}

TEST(XdgAutostart, AFailedWriteLeavesNoEntry)
{
    test::TempDir home;
    // The autostart folder cannot be made: a file holds its name.
    std::ofstream(home.path() / "autostart") << "not a folder";
    auto autostart = platform::create_autostart(settings_in(home.path()));
    auto const written = autostart->set_enabled(true);
    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.error().text.find("autostart"), std::string::npos) << written.error().text;
    EXPECT_FALSE(autostart->is_enabled().value());
    // A program path no entry can hold is refused, and nothing is written.
    test::TempDir other;
    auto unwritable = platform::create_autostart(settings_in(other.path(), "/opt/a\nb"));
    EXPECT_FALSE(unwritable->set_enabled(true).ok());
    EXPECT_FALSE(std::filesystem::exists(other.path() / "autostart" / "com.hollyfern.nomaridesktop.desktop"));
}
