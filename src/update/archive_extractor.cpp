#include "update/archive_extractor.hpp"

#include "util/c_handle.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <optional>
#include <string>
#include <vector>

namespace nomari::update {

namespace {

namespace fs = std::filesystem;

using ArchiveReader = util::CHandle<archive, archive_read_free>;
using ArchiveWriter = util::CHandle<archive, archive_write_free>;

std::vector<std::string> split_components(std::string_view path)
{
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        auto component = path.substr(start, end - start);
        if (!component.empty() && component != ".")
            components.emplace_back(component);
        start = end + 1;
    }
    return components;
}

// The path below the archive's top-level folder, or nothing for the top
// folder itself. Refuses what could land outside the destination.
Result<std::optional<std::string>> relative_bundle_path(std::string_view archive_path)
{
    if (archive_path.empty() || archive_path.front() == '/')
        return Error { "the update archive holds an absolute path: " + std::string(archive_path) };
    auto components = split_components(archive_path);
    for (auto const& component : components) {
        if (component == "..")
            return Error { "the update archive holds a path that leaves its folder: " + std::string(archive_path) };
    }
    if (components.size() <= 1)
        return std::optional<std::string> {};
    std::string relative;
    for (std::size_t i = 1; i < components.size(); ++i)
        relative += (i == 1 ? "" : "/") + components[i];
    return std::optional<std::string>(relative);
}

// A symbolic link's target, read from the folder that holds the link, must
// stay inside the destination. Writes through links are refused separately
// (ARCHIVE_EXTRACT_SECURE_SYMLINKS), so reading the path lexically suffices.
bool link_stays_inside(std::string const& link_relative_path, std::string_view target)
{
    if (target.empty() || target.front() == '/')
        return false;
    auto depth = static_cast<long>(split_components(link_relative_path).size()) - 1;
    for (auto const& component : split_components(target)) {
        depth += component == ".." ? -1 : 1;
        if (depth < 0)
            return false;
    }
    return true;
}

// The lexical check above reads each link on its own; a link whose target
// runs through another link ("c -> a/b/.." beside "a/b -> ..") passes it
// yet leads out. Once everything is in place the file system resolves every
// link as it will be followed, whatever order the archive held them in.
Result<void> check_links_resolve_inside(fs::path const& root)
{
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_symlink(error))
            continue;
        auto const target = fs::read_symlink(it->path(), error);
        if (error)
            break;
        auto const resolved = fs::weakly_canonical(it->path().parent_path() / target, error);
        if (error)
            break;
        auto const inside = resolved.lexically_relative(root);
        if (inside.empty() || *inside.begin() == "..")
            return Error { "the update archive holds a link that leads outside its folder: "
                + it->path().lexically_relative(root).string() };
    }
    if (error)
        return Error { "could not check the update's links: " + error.message() };
    return {};
}

// A bundle holds files, folders and links. A FIFO, device or socket would
// be created as it is, and running as root a device node is a way into the
// machine; none has a place in a program's folder. A hard link names an
// entry met before, which passed this check itself, whatever type the tar
// header gives the link.
Result<void> require_bundle_file_type(archive_entry* entry, std::string_view path)
{
    if (archive_entry_hardlink(entry))
        return {};
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
    case AE_IFLNK:
        return {};
    default:
        return Error { "the update archive holds an entry that is not a file, folder or link: " + std::string(path) };
    }
}

// libarchive may fail without saying why, and a null text must not reach
// a std::string.
std::string error_text(archive* handle)
{
    char const* text = archive_error_string(handle);
    return text ? text : "damaged archive";
}

Result<void> copy_entry_data(archive* reader, archive* writer)
{
    while (true) {
        void const* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            return {};
        if (status != ARCHIVE_OK)
            return Error { std::string("could not read the update archive: ") + error_text(reader) };
        if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_OK)
            return Error { std::string("could not write an update file: ") + error_text(writer) };
    }
}

}

Result<void> extract_bundle_archive(fs::path const& archive_file, fs::path const& destination)
{
    std::error_code error;
    // Resolve links in the destination's own path (macOS's /tmp is one) so
    // that the link check below only ever meets links from the archive.
    fs::path root = fs::canonical(destination, error);
    if (error)
        return Error { "could not open the extraction folder: " + error.message() };

    ArchiveReader reader(archive_read_new());
    ArchiveWriter writer(archive_write_disk_new());
    if (!reader || !writer)
        return Error { "could not create the archive reader" };
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    // No owner, no set-id bits: the files belong to whoever installs them.
    archive_write_disk_set_options(writer.get(),
        ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    // Read from the file a block at a time: the archive is never held whole.
    constexpr std::size_t block_size = std::size_t { 256 } * 1024;
    if (archive_read_open_filename(reader.get(), archive_file.c_str(), block_size) != ARCHIVE_OK)
        return Error { std::string("could not open the update archive: ") + error_text(reader.get()) };

    while (true) {
        archive_entry* entry = nullptr;
        int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            return check_links_resolve_inside(root);
        // RETRY counts as failure too: it comes with a damaged header, and
        // the entry then has no path at all.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return Error { std::string("could not read the update archive: ") + error_text(reader.get()) };
        char const* pathname = archive_entry_pathname(entry);
        if (!pathname)
            return Error { "the update archive holds an entry without a path" };
        TRY(require_bundle_file_type(entry, pathname));

        TRY_ASSIGN(auto relative, relative_bundle_path(pathname));
        if (!relative)
            continue;
        if (char const* hardlink = archive_entry_hardlink(entry)) {
            TRY_ASSIGN(auto link_relative, relative_bundle_path(hardlink));
            if (!link_relative)
                return Error { "the update archive holds a hard link to its top folder" };
            archive_entry_set_hardlink(entry, (root / *link_relative).c_str());
        }
        if (archive_entry_filetype(entry) == AE_IFLNK) {
            char const* target = archive_entry_symlink(entry);
            if (!target || !link_stays_inside(*relative, target))
                return Error { "the update archive holds a link that leads outside its folder: " + *relative };
        }
        archive_entry_set_pathname(entry, (root / *relative).c_str());

        if (archive_write_header(writer.get(), entry) < ARCHIVE_OK)
            return Error { std::string("could not write an update file: ") + error_text(writer.get()) };
        if (archive_entry_size(entry) > 0)
            TRY(copy_entry_data(reader.get(), writer.get()));
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_OK)
            return Error { std::string("could not write an update file: ") + error_text(writer.get()) };
    }
}

}
