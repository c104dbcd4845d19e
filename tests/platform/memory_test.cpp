// Blocks come zero-filled and 16-byte aligned, whatever their size, and again after a block is
// given back and taken anew, as the per-frame storage is.
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace veltrana {
namespace {

TEST(Blocks, AreZeroFilledAndAlignedSmallOrLargeAndWhenTakenAgain) {
    for (std::size_t records : {std::size_t{0}, std::size_t{3}, std::size_t{1000}, std::size_t{4} << 20}) {
        for (int round = 0; round < 2; ++round) {
            Block<float> block;
            ASSERT_TRUE(allocate_block(block, records, 16)) << records;
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % 16, 0u) << records;
            EXPECT_EQ(block.records, records);
            EXPECT_GE(block.bytes, records * sizeof(float) + 16);
            const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
            EXPECT_TRUE(std::all_of(bytes, bytes + block.bytes, [](uint8_t b) { return b == 0; })) << records;
            std::fill(block.begin(), block.end(), 60000.1f);  // dirty it for the next round
        }
    }
}

}  // namespace
}  // namespace veltrana
