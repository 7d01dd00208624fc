#include "update/bundle_installer.hpp"

#include "update/archive_extractor.hpp"
#include "update/shell_quote.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

namespace nomari::update {

namespace fs = std::filesystem;

namespace {

bool is_permission_error(std::error_code const& error)
{
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
}

// A fresh folder; on failure `error_number` holds the system's reason.
std::optional<fs::path> make_temporary_folder(fs::path const& parent, std::string const& prefix, int& error_number)
{
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        error_number = errno;
        return std::nullopt;
    }
    return fs::path(pattern);
}

// The backup and extraction folders. They sit beside the bundle when its
// folder may be written, so that both moves are renames on one file system;
// otherwise in the system's temporary folder, and the moves need
// administrator rights anyway.
struct WorkFolders {
    fs::path extraction;
    fs::path backup;
    bool beside_bundle { true };

    static Result<WorkFolders> create(fs::path const& bundle)
    {
        WorkFolders folders;
        auto parent = bundle.parent_path();
        int error_number = 0;
        auto extraction = make_temporary_folder(parent, ".nomari-update-", error_number);
        if (!extraction && (error_number == EACCES || error_number == EPERM || error_number == EROFS)) {
            folders.beside_bundle = false;
            std::error_code error;
            parent = fs::temp_directory_path(error);
            extraction = make_temporary_folder(parent, "nomari-update-", error_number);
        }
        if (!extraction)
            return Error { std::string("could not create the extraction folder: ") + std::strerror(error_number) };
        folders.extraction = *extraction;
        auto backup = make_temporary_folder(parent, folders.beside_bundle ? ".nomari-backup-" : "nomari-backup-",
            error_number);
        if (!backup) {
            std::error_code ignored;
            fs::remove_all(folders.extraction, ignored);
            return Error { std::string("could not create the backup folder: ") + std::strerror(error_number) };
        }
        folders.backup = *backup;
        // mkdtemp makes 0700 folders; the extraction folder becomes the
        // bundle, which every user of the machine must be able to run.
        std::error_code ignored;
        fs::permissions(folders.extraction,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                | fs::perms::others_exec,
            ignored);
        return folders;
    }
};

void remove_quietly(fs::path const& path)
{
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// What `touch` does to an existing folder: set its times to now, so that the
// system notices the bundle changed.
void touch(fs::path const& path)
{
    ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
}

Result<void> replace_with_administrator_rights(fs::path const& bundle, WorkFolders const& folders,
    platform::PrivilegedShell& privileged_shell)
{
    auto outcome = privileged_shell.run(
        privileged_replace_command(bundle, folders.extraction, folders.backup / "current_app"));
    remove_quietly(folders.extraction);
    std::error_code error;
    // The command puts the old bundle back when it cannot finish; should even
    // that fail, the backup folder holds the only copy and stays.
    if (fs::exists(bundle, error))
        remove_quietly(folders.backup);
    if (!outcome.ok())
        return Error { failed_to_move_message };
    return {};
}

Result<void> replace_by_renaming(fs::path const& bundle, WorkFolders const& folders, FileOperations& files)
{
    auto old_copy = folders.backup / "current_app";
    std::error_code error;
    if (fs::exists(bundle, error))
        fs::remove_all(bundle, error);
    if (!error)
        error = files.rename(folders.extraction, bundle);
    if (!error)
        return {};

    // The old bundle has left its place: put it back before reporting.
    remove_quietly(folders.extraction);
    auto restore_error = files.rename(old_copy, bundle);
    if (restore_error) {
        return Error { "could not move the new app into place (" + error.message()
            + "), and the previous app could not be moved back (" + restore_error.message() + "); it is kept at "
            + old_copy.string() };
    }
    remove_quietly(folders.backup);
    return Error { "could not move the new app into place: " + error.message() };
}

}

std::string privileged_replace_command(fs::path const& bundle, fs::path const& new_bundle, fs::path const& backup)
{
    auto b = shell_quote(bundle.string()), n = shell_quote(new_bundle.string()), k = shell_quote(backup.string());
    return "mv -f -- " + b + " " + k + " && { mv -f -- " + n + " " + b + " || { mv -f -- " + k + " " + b
        + "; exit 1; }; } && rm -rf -- " + k;
}

Result<void> install_bundle(std::span<std::uint8_t const> archive, fs::path const& bundle, FileOperations& files,
    platform::PrivilegedShell& privileged_shell)
{
    TRY_ASSIGN(auto folders, WorkFolders::create(bundle));
    if (auto extracted = extract_bundle_archive(archive, folders.extraction); !extracted.ok()) {
        remove_quietly(folders.extraction);
        remove_quietly(folders.backup);
        return extracted;
    }

    auto moved_aside = files.rename(bundle, folders.backup / "current_app");
    // Across file systems the rename fails before permissions are looked at;
    // when the work folders could not even be made beside the bundle, that
    // too means the bundle's folder is closed to us.
    bool needs_administrator = is_permission_error(moved_aside)
        || (moved_aside == std::errc::cross_device_link && !folders.beside_bundle);
    Result<void> replaced;
    if (needs_administrator) {
        replaced = replace_with_administrator_rights(bundle, folders, privileged_shell);
    } else if (moved_aside) {
        remove_quietly(folders.extraction);
        remove_quietly(folders.backup);
        return Error { "could not move the current app aside: " + moved_aside.message() };
    } else {
        replaced = replace_by_renaming(bundle, folders, files);
    }
    if (!replaced.ok())
        return replaced;

    touch(bundle);
    remove_quietly(folders.extraction);
    remove_quietly(folders.backup);
    return {};
}

}
