#pragma once

// A fresh private folder under the system's temporary directory, removed
// with everything in it when the object goes away. For tests that need files
// on disk: a trusted test certificate, a stand-in program put on PATH.

#include <filesystem>
#include <string_view>

namespace nomari::test {

class TempDir {
public:
    TempDir();
    ~TempDir();

    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;

    std::filesystem::path const& path() const { return m_path; }

    // Writes `content` to `name` inside the folder and returns the file's path.
    std::filesystem::path write_file(std::string_view name, std::string_view content) const;
    // The same, then makes the file executable by its owner.
    std::filesystem::path write_executable(std::string_view name, std::string_view content) const;

private:
    std::filesystem::path m_path;
};

}
