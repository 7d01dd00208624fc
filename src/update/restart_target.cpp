/*
 * Chooses the executable to start again after an update. When the running executable sits in a
 * Contents/MacOS folder, the name is read from CFBundleExecutable in the neighbouring
 * Contents/Info.plist, so it comes from the bundle on disk rather than from the running path. In
 * every other case, including a plist that cannot be read or gives an unusable name, the running
 * path is returned unchanged.
 */
#include "update/updater.hpp"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace nomari::update {

namespace fs = std::filesystem;

namespace {

// Only the five predefined XML entities are decoded, so "a&amp;b" gives "a&b". Numeric references
// such as "&#38;" and unknown ones are copied as they stand.
std::string decode_xml_entities(std::string_view text)
{
    static constexpr std::pair<std::string_view, char> entities[] = { { "&amp;", '&' }, { "&lt;", '<' },
        { "&gt;", '>' }, { "&quot;", '"' }, { "&apos;", '\'' } };
    std::string decoded;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (auto [entity, character] : entities) {
            if (text.substr(i, entity.size()) == entity) {
                decoded += character;
                i += entity.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            decoded += text[i++];
    }
    return decoded;
}

// The CFBundleExecutable string of an XML property list. Bundles ship their
// Info.plist as XML; anything else reads as "not named".
std::optional<std::string> bundle_executable_name(fs::path const& info_plist)
{
    std::ifstream stream(info_plist, std::ios::binary);
    if (!stream)
        return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    constexpr std::string_view key = "<key>CFBundleExecutable</key>";
    // This is a plain text search, not an XML parse: the first occurrence of the key is used.
    auto at = text.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    // Only whitespace may separate the key from its <string>; a comment or any other element there
    // gives nothing.
    at = text.find_first_not_of(" \t\r\n", at + key.size());
    constexpr std::string_view open = "<string>", close = "</string>";
    if (at == std::string::npos || text.compare(at, open.size(), open) != 0)
        return std::nullopt;
    auto value_start = at + open.size();
    auto value_end = text.find(close, value_start);
    if (value_end == std::string::npos)
        return std::nullopt;
    auto name = decode_xml_entities(std::string_view(text).substr(value_start, value_end - value_start));
    // A file name in the same folder, nothing that climbs out of it.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return std::nullopt;
    return name;
}

}

fs::path restart_executable(fs::path const& running_executable)
{
    auto folder = running_executable.parent_path();
    // Both folder names are compared exactly, so "macos" or "contents" do not count as a bundle.
    if (folder.filename() == "MacOS" && folder.parent_path().filename() == "Contents") {
        if (auto name = bundle_executable_name(folder.parent_path() / "Info.plist"))
            return folder / *name;
    }
    // Outside a bundle, or when the plist gives no usable name, the process restarts the same path
    // it is running from.
    return running_executable;
}

}
