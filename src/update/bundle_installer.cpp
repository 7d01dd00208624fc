#include "update/bundle_installer.hpp"

#include "update/archive_extractor.hpp"
#include "update/shell_quote.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace nomari::update {

namespace fs = std::filesystem;

namespace {

bool is_permission_error(std::error_code const& error)
{
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
}

// What `touch` does to an existing folder: set its times to now, so that the
// system notices the bundle changed.
void touch(fs::path const& path)
{
    ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
}

Result<void> replace_with_administrator_rights(fs::path const& bundle, UpdateWorkFolder& work,
    platform::PrivilegedShell& privileged_shell)
{
    auto outcome = privileged_shell.run(privileged_replace_command(bundle, work.new_bundle(), work.old_bundle()));
    std::error_code error;
    // The command puts the old bundle back when it cannot finish; should even
    // that fail, the work folder holds the only copy and stays.
    if (!fs::exists(bundle, error))
        work.keep();
    if (!outcome.ok())
        return Error { failed_to_move_message };
    return {};
}

Result<void> replace_by_renaming(fs::path const& bundle, UpdateWorkFolder& work, FileOperations& files)
{
    std::error_code error;
    if (fs::exists(bundle, error))
        fs::remove_all(bundle, error);
    if (!error)
        error = files.rename(work.new_bundle(), bundle);
    if (!error)
        return {};

    // The old bundle has left its place: put it back before reporting.
    auto restore_error = files.rename(work.old_bundle(), bundle);
    if (restore_error) {
        work.keep();
        return Error { "could not move the new app into place (" + error.message()
            + "), and the previous app could not be moved back (" + restore_error.message() + "); it is kept at "
            + work.old_bundle().string() };
    }
    return Error { "could not move the new app into place: " + error.message() };
}

// The folder the archive is unpacked into becomes the bundle, which every
// user of the machine must be able to run.
Result<void> make_new_bundle_folder(fs::path const& folder)
{
    std::error_code error;
    fs::create_directory(folder, error);
    if (error)
        return Error { "could not create the extraction folder: " + error.message() };
    fs::permissions(folder,
        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
            | fs::perms::others_exec,
        error);
    return {};
}

}

std::string privileged_replace_command(fs::path const& bundle, fs::path const& new_bundle, fs::path const& backup)
{
    auto b = shell_quote(bundle.string()), n = shell_quote(new_bundle.string()), k = shell_quote(backup.string());
    // The user unpacked the new bundle, so its files are the user's. In a
    // folder only the administrator may write (/opt, a package's install),
    // every user runs it: it must not stay changeable by one of them. -h:
    // a link in the bundle changes itself, never what it points at.
    return "chown -hR 0:0 -- " + n + " && mv -f -- " + b + " " + k + " && { mv -f -- " + n + " " + b + " || { mv -f -- "
        + k + " " + b + "; exit 1; }; } && rm -rf -- " + k;
}

Result<void> install_bundle(fs::path const& archive_file, UpdateWorkFolder& work, fs::path const& bundle,
    FileOperations& files, platform::PrivilegedShell& privileged_shell)
{
    TRY(make_new_bundle_folder(work.new_bundle()));
    TRY(extract_bundle_archive(archive_file, work.new_bundle()));

    auto moved_aside = files.rename(bundle, work.old_bundle());
    // Across file systems the rename fails before permissions are looked at;
    // when the work folder could not even be made beside the bundle, that
    // too means the bundle's folder is closed to us.
    bool needs_administrator = is_permission_error(moved_aside)
        || (moved_aside == std::errc::cross_device_link && !work.beside_bundle());
    if (moved_aside && !needs_administrator)
        return Error { "could not move the current app aside: " + moved_aside.message() };
    TRY(needs_administrator ? replace_with_administrator_rights(bundle, work, privileged_shell)
                            : replace_by_renaming(bundle, work, files));
    touch(bundle);
    return {};
}

}
