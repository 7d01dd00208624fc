// The XDG autostart entry: $XDG_CONFIG_HOME/autostart/<application id>.desktop,
// which desktops following the freedesktop.org autostart rules
// run at the start of the session.
#include "platform/linux/xdg_autostart.hpp"

#include "platform/autostart.hpp"
#include "util/file_descriptor.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace nomari::platform {

namespace xdg {

namespace {

// Characters that make an Exec argument need quotes (the Desktop Entry format's
// reserved characters, and white space).
constexpr std::string_view reserved_in_exec = " \t\n\"'\\><~|&;$*?#()`";

// Strips spaces, tabs and carriage returns from both ends. A line of only those becomes empty.
std::string_view trimmed(std::string_view text)
{
    auto const first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    auto const last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Reads errno at call time, so it must be called right after the failing call.
std::string errno_text(std::string const& what)
{
    return what + ": " + std::strerror(errno);
}

}

// Builds the Exec= value that runs `program`, followed by `option` when one is given. It applies
// the Exec quoting rules first and then the string escaping of a key's value.
Result<std::string> exec_value(std::filesystem::path const& program, std::string_view option)
{
    std::string const path = program.string();
    // A line break or NUL would end or cut the entry's line, and an empty path names no program.
    if (path.empty() || path.find_first_of(std::string_view("\n\r\0", 3)) != std::string::npos)
        return Error { "the program's path cannot be written in an autostart entry" };
    std::string argument;
    // Quotes go around the whole path only if it holds a reserved character. "/opt/My App/app"
    // becomes "\"/opt/My App/app\"".
    bool const quote = path.find_first_of(reserved_in_exec) != std::string::npos;
    if (quote)
        argument += '"';
    for (char const c : path) {
        // Inside quotes these four are escaped by a backslash.
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
            argument += '\\';
        // A field code starts with '%'; a literal one is doubled.
        if (c == '%')
            argument += '%';
        argument += c;
    }
    if (quote)
        argument += '"';
    // The key's value is a string, where a backslash is itself escaped.
    std::string value;
    // For example, "/a$b" is quoted and escaped as "/a\$b" in quotes, and is then written with a
    // doubled backslash, "/a\\$b". A '%' needs no quotes: "/x%y" becomes "/x%%y".
    for (char const c : argument) {
        if (c == '\\')
            value += '\\';
        value += c;
    }
    if (!option.empty())
        value += " " + std::string(option);
    return value;
}

// Tells whether a desktop entry would start its program. Only keys in the [Desktop Entry] group
// count. Hidden=true or X-GNOME-Autostart-enabled=false in that group turns it off, and no later
// line turns it back on. Text with no such keys counts as starting.
bool entry_starts_program(std::string_view entry_text)
{
    bool in_main_group = false;
    bool starts = true;
    std::size_t position = 0;
    // The bound includes the end, so a last line with no newline is still read. When find returns
    // npos, min makes the line run to the end.
    while (position <= entry_text.size()) {
        auto const end = std::min(entry_text.find('\n', position), entry_text.size());
        auto const line = trimmed(entry_text.substr(position, end - position));
        position = end + 1;
        // Each group header switches the state, so keys under any other group are skipped.
        if (line.starts_with('[')) {
            in_main_group = line == "[Desktop Entry]";
            continue;
        }
        if (!in_main_group)
            continue;
        auto const equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        auto const key = trimmed(line.substr(0, equals));
        auto const value = trimmed(line.substr(equals + 1));
        if (key == "Hidden" && value == "true")
            starts = false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false")
            starts = false;
    }
    return starts;
}

// XDG_CONFIG_HOME is used only when it is an absolute path. Otherwise the folder is $HOME/.config,
// or /.config when HOME is unset.
std::filesystem::path user_config_home()
{
    char const* configured = std::getenv("XDG_CONFIG_HOME");
    if (configured && configured[0] == '/')
        return configured;
    char const* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "/") / ".config";
}

}

namespace {

class XdgAutostart final : public Autostart {
public:
    explicit XdgAutostart(AutostartSettings settings)
        : m_settings(std::move(settings))
    {
        // A configured folder replaces the user's, which keeps the entry's place fixed for the
        // object's lifetime.
        auto const home = m_settings.config_home.empty() ? xdg::user_config_home() : m_settings.config_home;
        m_folder = home / "autostart";
        m_entry = m_folder / (m_settings.application_id + ".desktop");
    }

    Result<bool> is_enabled() const override
    {
        std::ifstream file(m_entry, std::ios::binary);
        // A missing or unreadable entry counts as disabled.
        if (!file)
            return false;
        std::ostringstream text;
        text << file.rdbuf();
        return xdg::entry_starts_program(text.str());
    }

    Result<void> set_enabled(bool enabled) override
    {
        if (!enabled) {
            std::error_code error;
            // Removing an entry that does not exist leaves no error, so disabling twice succeeds.
            std::filesystem::remove(m_entry, error);
            if (error)
                return Error { "could not remove the autostart entry: " + error.message() };
            return {};
        }
        // The entry is not touched if the path cannot be written as an Exec value.
        TRY_ASSIGN(auto const exec, xdg::exec_value(m_settings.executable, m_settings.hidden_option));
        // X-GNOME-Autostart-enabled=true is written so that entry_starts_program reads the new
        // entry as enabled.
        std::string const text = "[Desktop Entry]\n"
                                 "Type=Application\n"
                                 "Name="
            + m_settings.product_name + "\nExec=" + exec + "\nIcon=" + m_settings.application_id
            + "\nX-GNOME-Autostart-enabled=true\n";
        return write_atomically(text);
    }

private:
    // A session that starts while the entry is being written finds the old
    // entry or the new one, never half of one: the text goes to a file of
    // its own beside the entry, which then takes the entry's name.
    Result<void> write_atomically(std::string const& text) const
    {
        std::error_code error;
        std::filesystem::create_directories(m_folder, error);
        if (error)
            return Error { "could not create the autostart folder: " + error.message() };
        // The leading dot keeps the temporary file hidden. mkstemp replaces the six X characters
        // in place, so `temporary` then holds its real name.
        std::string temporary = (m_folder / ("." + m_settings.application_id + ".desktop.XXXXXX")).string();
        util::FileDescriptor file(::mkstemp(temporary.data()));
        if (!file.valid())
            return Error { xdg::errno_text("could not write the autostart entry") };
        auto written = write_all(file.get(), text);
        // mkstemp creates the file readable by its owner only, so it is widened to the usual entry
        // mode.
        if (written && ::fchmod(file.get(), 0644) != 0)
            written = Error { xdg::errno_text("could not write the autostart entry") };
        // The contents reach the disk before the name changes, so the renamed entry is never empty
        // after a crash.
        if (written && ::fsync(file.get()) != 0)
            written = Error { xdg::errno_text("could not write the autostart entry") };
        // The descriptor is closed before the rename.
        file.reset();
        if (written && ::rename(temporary.c_str(), m_entry.c_str()) != 0)
            written = Error { xdg::errno_text("could not write the autostart entry") };
        // On any failed step the temporary file is removed. After a successful rename no temporary
        // name is left.
        if (!written)
            ::unlink(temporary.c_str());
        return written;
    }

    // Writes all of `text`, continuing after short writes.
    static Result<void> write_all(int descriptor, std::string_view text)
    {
        while (!text.empty()) {
            auto const count = ::write(descriptor, text.data(), text.size());
            // A write cut short by a signal is retried with the same remaining text.
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return Error { xdg::errno_text("could not write the autostart entry") };
            text.remove_prefix(static_cast<std::size_t>(count));
        }
        return {};
    }

    AutostartSettings m_settings;
    std::filesystem::path m_folder;
    std::filesystem::path m_entry;
};

}

std::unique_ptr<Autostart> create_autostart(AutostartSettings settings)
{
    return std::make_unique<XdgAutostart>(std::move(settings));
}

}
