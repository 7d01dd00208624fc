/*
 * Creates a uniquely named folder under the system temp directory in the constructor and removes
 * it recursively in the destructor.
 */
#include "temp_dir.hpp"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace nomari::test {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "nomari-test-XXXXXX").string();
    // mkdtemp replaces XXXXXX in place and creates the folder readable only by its owner.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path TempDir::write_file(std::string_view name, std::string_view content) const
{
    auto file_path = m_path / name;
    std::ofstream file(file_path, std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!file)
        throw std::runtime_error("cannot write " + file_path.string());
    return file_path;
}

std::filesystem::path TempDir::write_executable(std::string_view name, std::string_view content) const
{
    auto file_path = write_file(name, content);
    // perm_options::add keeps the existing permission bits.
    std::filesystem::permissions(file_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    return file_path;
}

}
