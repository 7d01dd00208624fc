#pragma once

#include <filesystem>
#include <system_error>

namespace nomari::update {

// The one file-system step whose failure decides how an installation goes
// on. Tests replace it to see what happens when a move is refused, which
// they cannot arrange with real permissions when they run as root.
class FileOperations {
public:
    virtual ~FileOperations() = default;
    virtual std::error_code rename(std::filesystem::path const& from, std::filesystem::path const& to) = 0;
};

class SystemFileOperations final : public FileOperations {
public:
    std::error_code rename(std::filesystem::path const& from, std::filesystem::path const& to) override
    {
        std::error_code error;
        std::filesystem::rename(from, to, error);
        return error;
    }
};

}
