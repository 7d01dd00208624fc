#pragma once

#include <span>
#include <string>
#include <string_view>

namespace nomari::app {

enum class CommandLineAction { Run, PrintVersion, PrintHelp, Refuse };

// What the command line asks for, and the text to print for it: the
// version or the help on standard output, a refusal on standard error.
struct CommandLine {
    CommandLineAction action { CommandLineAction::Run };
    std::string text;
    // With Run: keep the window hidden until the application is activated
    // again (a start at login).
    bool start_hidden { false };
};

// Reads the arguments after the program name. The program takes no
// arguments but `--hidden`, `--version` and `--help` (`-h`); anything else
// is refused, before any display or bus is touched.
CommandLine read_command_line(std::span<char const* const> arguments);

// The exit status that goes with an action that ends the program at once.
int exit_status_of(CommandLineAction action);

}
