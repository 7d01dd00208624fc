#pragma once

#include "util/result.hpp"

#include <memory>
#include <string>

namespace nomari::platform {

// Runs one shell command with administrator rights, asking the user for an
// administrator's password through the system's own prompt. Used by the
// updater when the application's folder cannot be written otherwise.
class PrivilegedShell {
public:
    virtual ~PrivilegedShell() = default;

    // Fails when the command fails, when the user cancels the prompt or when
    // no administrator prompt is available.
    virtual Result<void> run(std::string const& shell_command) = 0;
};

// The system's way: pkexec on Linux, osascript on macOS.
std::unique_ptr<PrivilegedShell> make_privileged_shell();

}
