// Administrator rights on Linux: polkit's pkexec, found on PATH, running
// /bin/sh -c <command>. pkexec shows the desktop's authentication dialog.
#include "platform/privileged_shell.hpp"

#include "platform/process_launcher.hpp"

namespace nomari::platform {

namespace {

class PkexecShell final : public PrivilegedShell {
public:
    Result<void> run(std::string const& shell_command) override
    {
        TRY_ASSIGN(int status, spawn_and_wait({ "pkexec", "/bin/sh", "-c", shell_command }));
        if (status != 0)
            return Error { "pkexec ended with status " + std::to_string(status) };
        return {};
    }
};

}

std::unique_ptr<PrivilegedShell> make_privileged_shell()
{
    return std::make_unique<PkexecShell>();
}

}
