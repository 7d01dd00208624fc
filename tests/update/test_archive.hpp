#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace nomari::test {

// One entry of a hand-made tar archive. Unlike the tar program, nothing here
// cleans paths up, so tests can build the hostile archives they need.
struct ArchiveEntry {
    enum class Kind { File, Folder, SymbolicLink, HardLink, Fifo, CharacterDevice, BlockDevice };
    Kind kind { Kind::File };
    std::string path;
    // File content, or the link's target.
    std::string content;
    bool executable { false };
    // Set-user-id and set-group-id, as a hostile archive may ask for them.
    bool set_id { false };
};

// A gzip-compressed tar (pax) archive with these entries, in this order.
std::vector<std::uint8_t> make_tar_gz(std::vector<ArchiveEntry> const& entries);

// The same archive written to `file`; returns the file's path.
std::filesystem::path make_tar_gz_file(std::filesystem::path const& file, std::vector<ArchiveEntry> const& entries);

}
