/*
 * Turns the arguments after the program name into one CommandLine, which holds an action, the
 * exact text to print for it and, for --hidden, the start-hidden flag. exit_status_of then maps
 * that action to the process status, so the caller only prints and returns.
 */
#include "app/command_line.hpp"

#include <nomari/build_config.hpp>

namespace nomari::app {

namespace {

// The usual status of a command-line usage error.
constexpr int usage_error_status = 2;

std::string version_text()
{
    // The text ends in a newline because the caller prints it exactly as it is.
    return std::string(build_config::product_name) + " " + std::string(build_config::version) + "\n";
}

std::string help_text()
{
    return "Usage: nomari [--hidden | --version | --help]\n"
           "\n"
           "The desktop client of nomari: sign in with Google through your browser and chat\n"
           "with your workspace's agent. Run without arguments to open the window; running it\n"
           "again while it runs shows the window that is already open.\n"
           "\n"
           "  --hidden     start without showing the window (as a start at login does);\n"
           "               starting the program again shows it\n"
           "  --version    print the version and exit\n"
           "  -h, --help   print this help and exit\n";
}

std::string refusal_text(std::string_view argument)
{
    // Any argument beginning with '-' counts as an option, so "-x" gives "unknown option '-x'" and
    // "foo" gives "unexpected argument 'foo'".
    auto const kind = argument.starts_with('-') ? "unknown option" : "unexpected argument";
    return "nomari: " + std::string(kind) + " '" + std::string(argument)
        + "'\nTry 'nomari --help' for more information.\n";
}

}

CommandLine read_command_line(std::span<char const* const> arguments)
{
    // No arguments gives the default: Run, with the window shown and no text.
    if (arguments.empty())
        return {};
    // One argument at most: the first one decides, and a second is refused.
    std::string_view const first = arguments.front();
    // The second argument is the one named, even when the first is unknown too: "--help extra"
    // refuses 'extra'.
    if (arguments.size() > 1)
        return { CommandLineAction::Refuse, refusal_text(arguments[1]) };
    if (first == "--hidden")
        return { CommandLineAction::Run, {}, true };
    if (first == "--version")
        return { CommandLineAction::PrintVersion, version_text() };
    if (first == "--help" || first == "-h")
        return { CommandLineAction::PrintHelp, help_text() };
    // Matching is exact and case-sensitive: "--HELP" or "--help=x" is refused.
    return { CommandLineAction::Refuse, refusal_text(first) };
}

int exit_status_of(CommandLineAction action)
{
    // Run maps to 0 as well as the print actions.
    return action == CommandLineAction::Refuse ? usage_error_status : 0;
}

}
