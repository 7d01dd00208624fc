/*
 * Creates and removes the work folder for one update. create tries the bundle's parent folder
 * first and falls back to the system temporary folder; the destructor removes the folder unless
 * keep was called.
 */
#include "update/work_folder.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace nomari::update {

namespace fs = std::filesystem;

namespace {

// A fresh private folder; on failure `error_number` holds the system's reason.
std::optional<fs::path> make_temporary_folder(fs::path const& parent, std::string const& prefix, int& error_number)
{
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern string becomes the new
    // folder's path.
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        error_number = errno;
        return std::nullopt;
    }
    return fs::path(pattern);
}

void remove_quietly(fs::path const& path)
{
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

}

Result<UpdateWorkFolder> UpdateWorkFolder::create(fs::path const& bundle)
{
    int error_number = 0;
    bool beside_bundle = true;
    auto folder = make_temporary_folder(bundle.parent_path(), ".nomari-update-", error_number);
    // Only permission and read-only errors lead to the fallback; others, such as a missing parent,
    // fail. If temp_directory_path fails, error_number still holds the first error.
    if (!folder && (error_number == EACCES || error_number == EPERM || error_number == EROFS)) {
        beside_bundle = false;
        std::error_code error;
        auto temporary = fs::temp_directory_path(error);
        if (!error)
            folder = make_temporary_folder(temporary, "nomari-update-", error_number);
    }
    if (!folder)
        return Error { std::string("could not create the update's work folder: ") + std::strerror(error_number) };
    return UpdateWorkFolder(*folder, beside_bundle);
}

UpdateWorkFolder::UpdateWorkFolder(fs::path path, bool beside_bundle)
    : m_path(std::move(path))
    , m_beside_bundle(beside_bundle)
{
}

UpdateWorkFolder::UpdateWorkFolder(UpdateWorkFolder&& other) noexcept
    : m_path(std::move(other.m_path))
    , m_beside_bundle(other.m_beside_bundle)
    , m_kept(other.m_kept)
{
    // With its path emptied, the moved-from object's destructor removes nothing.
    other.m_path.clear();
}

UpdateWorkFolder::~UpdateWorkFolder()
{
    if (!m_path.empty() && !m_kept)
        remove_quietly(m_path);
}

void UpdateWorkFolder::keep()
{
    // Afterwards only old_bundle is left in the folder.
    remove_quietly(archive_file());
    remove_quietly(new_bundle());
    m_kept = true;
}

}
