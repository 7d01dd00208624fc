#pragma once

#include "util/result.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace nomari::platform {

// The path of the running executable.
Result<std::filesystem::path> running_executable();

// The arguments the process was started with, the program name excepted.
std::vector<std::string> process_arguments();

}
