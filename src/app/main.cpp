#include "app/command_line.hpp"
#include "app/run.hpp"

#include <cstdio>
#include <span>

int main(int argc, char** argv)
{
    using namespace nomari::app;
    auto const arguments = std::span<char const* const>(argv, static_cast<std::size_t>(argc)).subspan(argc > 0 ? 1 : 0);
    auto const command_line = read_command_line(arguments);
    if (command_line.action == CommandLineAction::Run)
        run(command_line.start_hidden ? StartWindow::Hidden : StartWindow::Shown);
    auto* stream = command_line.action == CommandLineAction::Refuse ? stderr : stdout;
    std::fputs(command_line.text.c_str(), stream);
    return exit_status_of(command_line.action);
}
