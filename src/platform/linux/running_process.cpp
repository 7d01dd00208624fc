// The running process as Linux shows it under /proc/self.

#include "platform/running_process.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

namespace nomari::platform {

Result<std::filesystem::path> running_executable()
{
    std::error_code error;
    // /proc/self/exe is a symbolic link to this process's executable; any failure comes back as
    // the error code's message.
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return Error { error.message() };
    return path;
}

std::vector<std::string> process_arguments()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    // cmdline ends each argument with a NUL: "app\0-x\0" splits into "app" and "-x". An empty
    // argument ("\0\0") is kept as "".
    std::string const all { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        // A last argument with no closing NUL still counts.
        if (end == std::string::npos)
            end = all.size();
        arguments.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    // The first entry is the program name, so {"app", "-x"} becomes {"-x"}.
    if (!arguments.empty())
        arguments.erase(arguments.begin());
    return arguments;
}

}
