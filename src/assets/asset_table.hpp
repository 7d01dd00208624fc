#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nomari::assets {

// One embedded file: its absolute path in the page's URL space and its bytes
// compressed with Brotli.
struct AssetEntry {
    std::string_view key;
    std::span<std::uint8_t const> compressed;
};

// Read-only map from asset key to compressed bytes. Lookups decompress into a
// buffer of their own, so the table can be shared by any number of threads.
class AssetTable {
public:
    // Called with an entry's compressed bytes once they are decompressed.
    using AfterDecompress = void (*)(std::span<std::uint8_t const> compressed);

    explicit AssetTable(std::vector<AssetEntry> entries, AfterDecompress after_decompress = nullptr);

    // The decompressed bytes, or nothing when the key is absent or its value
    // does not decompress.
    std::optional<std::string> lookup(std::string_view key) const;

    std::vector<AssetEntry> const& entries() const { return m_entries; }

private:
    std::vector<AssetEntry> m_entries;
    AfterDecompress m_after_decompress;
};

// The table linked into the program by the page build.
AssetTable embedded_asset_table();

}
