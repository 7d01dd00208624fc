#include "assets/asset_table.hpp"
#include "platform/memory_footprint.hpp"

#include <cstddef>

// Defined by the assembly file the page build generates.
namespace {
struct LinkedAsset {
    char const* key;
    std::size_t key_length;
    std::uint8_t const* data;
    std::size_t data_length;
};
}
extern "C" LinkedAsset const nomari_asset_table[];
extern "C" std::size_t const nomari_asset_count;

namespace nomari::assets {

AssetTable embedded_asset_table()
{
    std::vector<AssetEntry> entries;
    entries.reserve(nomari_asset_count);
    for (std::size_t i = 0; i < nomari_asset_count; ++i) {
        auto const& linked = nomari_asset_table[i];
        entries.push_back({ std::string_view(linked.key, linked.key_length),
            std::span<std::uint8_t const>(linked.data, linked.data_length) });
    }
    // The compressed bytes are read-only data of the executable: once a
    // file is expanded, its pages (megabytes for a font) need not stay
    // resident until the next request reads them back from the file.
    return AssetTable(std::move(entries), platform::release_mapped_read_only_pages);
}

}
