// Blocks come zero-filled and 16-byte aligned, whatever their size, and again after a block is
// given back and taken anew, as the per-frame storage is; so do the panels' zeroed images.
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

// The panels' images start black without being written: a vector made at a size reads zero also
// where an earlier one left other bits, and a copy or a value given is written as usual.
TEST(ZeroedPixels, StartBlackWhenMadeAgainAndCopyWhatTheyHold) {
    for (std::size_t count : {std::size_t{1}, std::size_t{1000}, std::size_t{400 * 450}}) {
        for (int round = 0; round < 2; ++round) {
            ZeroedPixels image(count);
            ASSERT_EQ(image.size(), count);
            EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](uint32_t p) { return p == 0; })) << count;
            std::fill(image.begin(), image.end(), 0xABCDEFu);  // dirty it for the next round
            const ZeroedPixels copy = image;
            EXPECT_EQ(copy, image);
        }
    }
    ZeroedPixels filled(5, 0x123456u);
    EXPECT_TRUE(std::all_of(filled.begin(), filled.end(), [](uint32_t p) { return p == 0x123456u; }));
}

}  // namespace
}  // namespace veltrana
