/*
 * Keeps the embedded assets sorted by key so that lookup can binary-search them. Each lookup
 * decompresses afresh, then passes the compressed bytes to the optional callback.
 */
#include "assets/asset_table.hpp"

#include "assets/brotli_decoder.hpp"

#include <algorithm>

namespace nomari::assets {

AssetTable::AssetTable(std::vector<AssetEntry> entries, AfterDecompress after_decompress)
    : m_entries(std::move(entries))
    , m_after_decompress(after_decompress)
{
    // lower_bound in lookup depends on this order. With duplicate keys, the first in sorted order
    // is returned.
    std::sort(m_entries.begin(), m_entries.end(),
        [](AssetEntry const& a, AssetEntry const& b) { return a.key < b.key; });
}

std::optional<std::string> AssetTable::lookup(std::string_view key) const
{
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
        [](AssetEntry const& entry, std::string_view wanted) { return entry.key < wanted; });
    if (it == m_entries.end() || it->key != key)
        return std::nullopt;
    auto decompressed = brotli_decompress(it->compressed);
    // The callback runs even when decompression failed.
    if (m_after_decompress)
        m_after_decompress(it->compressed);
    return decompressed;
}

}
