/*
 * Builds gzip-compressed pax tar archives in memory with libarchive, writing each entry's header
 * exactly as given, and can save the result to a file. Each entry's kind picks its file type,
 * permissions and payload. Only regular files carry a body, while links hold their target in the
 * header.
 */
#include "test_archive.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <fstream>
#include <memory>
#include <stdexcept>

namespace nomari::test {

std::vector<std::uint8_t> make_tar_gz(std::vector<ArchiveEntry> const& entries)
{
    // The whole compressed archive is written into this fixed 1 MiB buffer. `used` counts the
    // bytes written, and the vector is cut to that count at the end.
    std::vector<std::uint8_t> bytes(1 << 20);
    std::size_t used = 0;
    // unique_ptr with archive_write_free releases the writer on every exit, including the throws
    // below.
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), archive_write_free);
    archive_write_add_filter_gzip(writer.get());
    archive_write_set_format_pax_restricted(writer.get());
    if (archive_write_open_memory(writer.get(), bytes.data(), bytes.size(), &used) != ARCHIVE_OK)
        throw std::runtime_error("cannot open archive writer");
    for (auto const& item : entries) {
        // Each entry is freed at the end of its iteration, after its header and data are written.
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(entry.get(), item.path.c_str());
        // A fixed modification time instead of the clock, so entries do not depend on when the
        // test runs.
        archive_entry_set_mtime(entry.get(), 1700000000, 0);
        switch (item.kind) {
        case ArchiveEntry::Kind::File:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            // For example, an executable file with set_id gets 0755 | 06000 = 06755.
            archive_entry_set_perm(entry.get(), (item.executable ? 0755 : 0644) | (item.set_id ? 06000 : 0));
            archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.content.size()));
            break;
        case ArchiveEntry::Kind::Folder:
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            archive_entry_set_perm(entry.get(), 0755);
            break;
        case ArchiveEntry::Kind::SymbolicLink:
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_perm(entry.get(), 0777);
            archive_entry_set_symlink(entry.get(), item.content.c_str());
            break;
        case ArchiveEntry::Kind::HardLink:
            // A hard link is written as a regular-file header naming its target, with no size and
            // no data.
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), 0644);
            archive_entry_set_hardlink(entry.get(), item.content.c_str());
            break;
        // Special files are only headers: writing one needs no privilege.
        case ArchiveEntry::Kind::Fifo:
            archive_entry_set_filetype(entry.get(), AE_IFIFO);
            archive_entry_set_perm(entry.get(), 0644);
            break;
        case ArchiveEntry::Kind::CharacterDevice:
        case ArchiveEntry::Kind::BlockDevice:
            archive_entry_set_filetype(entry.get(),
                item.kind == ArchiveEntry::Kind::CharacterDevice ? AE_IFCHR : AE_IFBLK);
            archive_entry_set_perm(entry.get(), 0666);
            // Fixed device numbers, since the header needs some value.
            archive_entry_set_rdevmajor(entry.get(), 1);
            archive_entry_set_rdevminor(entry.get(), 3);
            break;
        }
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK)
            throw std::runtime_error(archive_error_string(writer.get()));
        // Only regular files have a body, and an empty file needs no data call.
        if (item.kind == ArchiveEntry::Kind::File && !item.content.empty())
            archive_write_data(writer.get(), item.content.data(), item.content.size());
    }
    // Closing flushes the gzip trailer, so `used` is final only after this.
    archive_write_close(writer.get());
    bytes.resize(used);
    return bytes;
}

std::filesystem::path make_tar_gz_file(std::filesystem::path const& file, std::vector<ArchiveEntry> const& entries)
{
    auto bytes = make_tar_gz(entries);
    std::ofstream stream(file, std::ios::binary);
    // The cast is needed because ofstream writes char, not uint8_t.
    stream.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!stream)
        throw std::runtime_error("cannot write " + file.string());
    return file;
}

}
