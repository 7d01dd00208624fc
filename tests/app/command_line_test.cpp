/*
 * Table-driven checks of read_command_line: each argument list must give an action, a text
 * beginning with an expected prefix, an exit status and a hidden flag, and the help text must name
 * every option. Together the cases show that one "--hidden" alone runs hidden, that any second
 * argument is refused and named, and that positional arguments, the empty string among them, are
 * refused as unexpected.
 */
#include "app/command_line.hpp"

#include <nomari/build_config.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using nomari::app::CommandLineAction;

namespace {

struct Case {
    std::vector<char const*> arguments;
    CommandLineAction action;
    // A prefix rather than the whole text, so the help case only has to match its opening; an
    // empty prefix matches any text, including none.
    std::string text_starts_with;
};

}

TEST(CommandLine, TakesVersionAndHelpAndRefusesTheRest)
{
    // Built from the build configuration, so the expected version line follows the product name
    // and version the program was built with.
    std::string const version = std::string(nomari::build_config::product_name) + " "
        + std::string(nomari::build_config::version) + "\n";
    std::vector<Case> const cases {
        { {}, CommandLineAction::Run, "" },
        { { "--hidden" }, CommandLineAction::Run, "" },
        { { "--hidden", "--hidden" }, CommandLineAction::Refuse, "nomari: unknown option '--hidden'\n" },
        { { "--hide" }, CommandLineAction::Refuse, "nomari: unknown option '--hide'\n" },
        { { "--version" }, CommandLineAction::PrintVersion, version },
        { { "--help" }, CommandLineAction::PrintHelp, "Usage: nomari" },
        { { "-h" }, CommandLineAction::PrintHelp, "Usage: nomari" },
        { { "--verbose" }, CommandLineAction::Refuse, "nomari: unknown option '--verbose'\n" },
        { { "-v" }, CommandLineAction::Refuse, "nomari: unknown option '-v'\n" },
        { { "https://example.com" }, CommandLineAction::Refuse, "nomari: unexpected argument 'https://example.com'\n" },
        { { "--version", "--help" }, CommandLineAction::Refuse, "nomari: unknown option '--help'\n" },
        { { "" }, CommandLineAction::Refuse, "nomari: unexpected argument ''\n" },
    };
    for (auto const& c : cases) {
        auto const result = nomari::app::read_command_line(c.arguments);
        // Only the first argument labels a case, so "--hidden --hidden" is labelled "--hidden"
        // too.
        std::string const label = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(result.action, c.action) << label;
        EXPECT_TRUE(result.text.starts_with(c.text_starts_with)) << label << ": " << result.text;
        // Refuse must exit with status 2; every other action exits with 0.
        EXPECT_EQ(nomari::app::exit_status_of(result.action), c.action == CommandLineAction::Refuse ? 2 : 0) << label;
        // Hidden only for the lone "--hidden"; the repeated case has the same label but is
        // refused, so its expected flag is false.
        EXPECT_EQ(result.start_hidden, label == "--hidden" && c.action == CommandLineAction::Run) << label;
    }
}

TEST(CommandLine, HelpNamesEveryOption)
{
    auto const help = nomari::app::read_command_line(std::vector<char const*> { "--help" }).text;
    for (auto const* option : { "--hidden", "--version", "--help" })
        EXPECT_NE(help.find(option), std::string::npos) << option;
}
