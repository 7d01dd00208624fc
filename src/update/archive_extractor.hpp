#pragma once

#include "util/result.hpp"

#include <filesystem>

namespace nomari::update {

// Unpacks the gzip-compressed tar archive in `archive_file` into `destination`
// (an existing, empty folder), dropping the first component of every path:
// the archive's top-level folder is the bundle, and its content lands
// directly in `destination`. Only regular files, folders and symbolic links
// are taken, without set-id bits. Absolute paths, ".." steps, links that
// lead outside `destination`, writes through links, special files (FIFOs,
// devices) and damaged headers are refused; the first refused or unwritable
// entry stops the extraction with an error.
Result<void> extract_bundle_archive(std::filesystem::path const& archive_file,
    std::filesystem::path const& destination);

}
