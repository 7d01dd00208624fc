#pragma once

#include "util/result.hpp"

#include <filesystem>

namespace nomari::update {

// The folder one update works in, made fresh for it: the downloaded archive,
// the new bundle while it is unpacked, and the old bundle while the new one
// takes its place. It sits beside the bundle when that folder may be
// written, so that both moves are renames on one file system; otherwise in
// the system's temporary folder, and the moves need administrator rights
// anyway. It is removed with everything in it when the object goes, so every
// way out of an update, failures included, leaves nothing behind.
class UpdateWorkFolder {
public:
    static Result<UpdateWorkFolder> create(std::filesystem::path const& bundle);

    UpdateWorkFolder(UpdateWorkFolder&& other) noexcept;
    UpdateWorkFolder& operator=(UpdateWorkFolder&&) = delete;
    UpdateWorkFolder(UpdateWorkFolder const&) = delete;
    UpdateWorkFolder& operator=(UpdateWorkFolder const&) = delete;
    ~UpdateWorkFolder();

    std::filesystem::path const& path() const { return m_path; }
    bool beside_bundle() const { return m_beside_bundle; }

    // Where the archive is downloaded to.
    std::filesystem::path archive_file() const { return m_path / "update.tar.gz"; }
    // Where the new bundle is unpacked; the installer makes it.
    std::filesystem::path new_bundle() const { return m_path / "new_app"; }
    // Where the old bundle waits while the new one moves in.
    std::filesystem::path old_bundle() const { return m_path / "current_app"; }

    // For when the old bundle could not be put back: the folder then holds
    // the only copy of the program, so it stays, with nothing else in it.
    void keep();

private:
    UpdateWorkFolder(std::filesystem::path path, bool beside_bundle);

    std::filesystem::path m_path;
    bool m_beside_bundle { true };
    bool m_kept { false };
};

}
