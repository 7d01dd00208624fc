#include "assets/asset_table.hpp"

#include <gtest/gtest.h>

// Each lookup lets the compressed pages go; the next one must read them back
// from the executable, not find them cleared.
TEST(EmbeddedAssetTable, EveryAssetDecompressesTheSameTwice)
{
    auto const table = nomari::assets::embedded_asset_table();
    ASSERT_FALSE(table.entries().empty());
    for (auto const& entry : table.entries()) {
        auto const first = table.lookup(entry.key);
        auto const second = table.lookup(entry.key);
        ASSERT_TRUE(first.has_value()) << entry.key;
        EXPECT_FALSE(first->empty()) << entry.key;
        EXPECT_EQ(first, second) << entry.key;
    }
}
