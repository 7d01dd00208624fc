#pragma once

#include "platform/privileged_shell.hpp"
#include "update/file_operations.hpp"
#include "update/work_folder.hpp"
#include "util/result.hpp"

#include <filesystem>
#include <string>

namespace nomari::update {

// The text shown when administrator rights were needed and the move failed
// or the user cancelled the prompt.
inline constexpr char const* failed_to_move_message = "Failed to move the new app into place";

// Replaces the bundle folder at `bundle` with the content of `archive_file`
// (a verified .tar.gz whose top-level folder is the new bundle), unpacking it
// and moving the old bundle aside inside `work`. The old bundle comes back if
// the new one cannot be put in its place; when the bundle's folder may not be
// written, one shell command with administrator rights does the moves. Should
// the old bundle not come back either, `work` is kept with it inside and the
// error names where.
Result<void> install_bundle(std::filesystem::path const& archive_file, UpdateWorkFolder& work,
    std::filesystem::path const& bundle, FileOperations& files, platform::PrivilegedShell& privileged_shell);

// The command run with administrator rights: give the new bundle to the
// administrator, move the old bundle into the backup folder, the new one
// into its place, and put the old one back if that fails; the backup copy is
// removed only once the new one is in place.
std::string privileged_replace_command(std::filesystem::path const& bundle, std::filesystem::path const& new_bundle,
    std::filesystem::path const& backup);

}
