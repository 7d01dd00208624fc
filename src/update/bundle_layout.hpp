#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace nomari::update {

// How an installed copy of the program is laid out on disk.
enum class BundleLayout {
    // macOS: Name.app/Contents/MacOS/<executable>.
    MacApplication,
    // Elsewhere: one folder holding the executable and the marker file our
    // packer writes, whose content is the bundle identifier.
    MarkedFolder,
};

// Written by tools/release into the top of every packed app folder.
inline constexpr std::string_view bundle_marker_file_name = ".nomari-bundle";

// The folder an update replaces, or nothing when the executable does not
// live in a bundle of this layout. A program started from anywhere else
// (a download folder, /usr/bin) is never replaced, because the update would
// take the whole folder's place.
std::optional<std::filesystem::path> find_current_bundle(std::filesystem::path const& running_executable,
    BundleLayout layout, std::string_view bundle_identifier);

}
