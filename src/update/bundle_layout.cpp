/*
 * Finds the installed bundle's folder from the running executable's path under one of two layouts.
 * For a macOS app, the executable must sit in Contents/MacOS. Otherwise, its folder must hold a
 * marker file whose text is the bundle identifier.
 */
#include "update/bundle_layout.hpp"

#include <fstream>
#include <iterator>
#include <string>

namespace nomari::update {

namespace fs = std::filesystem;

namespace {

bool is_inside_contents_macos(fs::path const& executable_folder)
{
    return executable_folder.filename() == "MacOS" && executable_folder.parent_path().filename() == "Contents";
}

bool holds_bundle_marker(fs::path const& folder, std::string_view bundle_identifier)
{
    std::error_code error;
    auto marker = folder / bundle_marker_file_name;
    if (!fs::is_regular_file(marker, error))
        return false;
    std::ifstream stream(marker, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    // Trailing CR and LF are dropped, so a marker written with a final newline still matches.
    // Other whitespace still counts.
    while (!content.empty() && (content.back() == '\n' || content.back() == '\r'))
        content.pop_back();
    return content == bundle_identifier;
}

}

std::optional<fs::path> find_current_bundle(fs::path const& running_executable, BundleLayout layout,
    std::string_view bundle_identifier)
{
    auto folder = running_executable.parent_path();
    switch (layout) {
    case BundleLayout::MacApplication:
        if (is_inside_contents_macos(folder))
            return folder.parent_path().parent_path();
        return std::nullopt;
    case BundleLayout::MarkedFolder:
        // An executable given by a bare name has an empty parent, which would otherwise make the
        // marker be looked up in the current directory.
        if (!folder.empty() && holds_bundle_marker(folder, bundle_identifier))
            return folder;
        return std::nullopt;
    }
    return std::nullopt;
}

}
