#include "app/command_line.hpp"
#include "app/run.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <span>

int main(int argc, char** argv)
{
    using namespace nomari::app;
    auto const arguments = std::span<char const* const>(argv, static_cast<std::size_t>(argc)).subspan(argc > 0 ? 1 : 0);
    auto const command_line = read_command_line(arguments);
    if (command_line.action == CommandLineAction::Run) {
        // What the run lets through (no worker thread for the commands, say)
        // ends the program with its reason rather than an abort.
        try {
            run(command_line.start_hidden ? StartWindow::Hidden : StartWindow::Shown);
        } catch (std::exception const& error) {
            std::fprintf(stderr, "nomari: %s\n", error.what());
            return EXIT_FAILURE;
        }
    }
    auto* stream = command_line.action == CommandLineAction::Refuse ? stderr : stdout;
    std::fputs(command_line.text.c_str(), stream);
    return exit_status_of(command_line.action);
}
