// Administrator rights on macOS: AppleScript's `do shell script ... with
// administrator privileges`, run by the osascript program so that the prompt
// comes from the system and no AppleScript runs inside this process (which
// would have to happen on the main thread). Not compiled on Linux.
#include "platform/privileged_shell.hpp"

#include "platform/process_launcher.hpp"

namespace nomari::platform {

namespace {

// An AppleScript string literal: only the backslash and the double quote
// are special inside one.
std::string applescript_string(std::string const& text)
{
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

class OsascriptShell final : public PrivilegedShell {
public:
    Result<void> run(std::string const& shell_command) override
    {
        std::string script = "do shell script " + applescript_string(shell_command) + " with administrator privileges";
        // The script travels as one argument, never through a shell.
        TRY_ASSIGN(int status, spawn_and_wait({ "/usr/bin/osascript", "-e", script }));
        if (status != 0)
            return Error { "osascript ended with status " + std::to_string(status) };
        return {};
    }
};

}

std::unique_ptr<PrivilegedShell> make_privileged_shell()
{
    return std::make_unique<OsascriptShell>();
}

}
