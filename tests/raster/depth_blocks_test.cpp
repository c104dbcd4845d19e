// A tile's depth blocks against a plain reading of the depths: a reach is hidden exactly when
// every stored depth of the blocks it meets is at or before the nearest depth, also after
// depths were brought nearer and the blocks they lie in forgotten, on tiles of one row and on
// the narrower last block of a row, for both lane widths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "raster/depth_blocks.h"
#include "raster/raster.h"

namespace veltrana::testing {
namespace {

// Not a multiple of the block width: the last block of a row is five columns wide.
constexpr int32_t view_width = 45, view_height = 30;

struct BlockView {
    int32_t width = view_width, height = view_height;
    std::vector<uint32_t> depth = std::vector<uint32_t>(static_cast<std::size_t>(width * height), 0x7FFF0000u);

    void set(int32_t x, int32_t y, int32_t z) {
        depth[static_cast<std::size_t>(y * width + x)] = static_cast<uint32_t>(z);
    }
};

// Every stored depth of the blocks the reach meets inside the tile and the view, at or
// before `nearest`.
bool hidden_plainly(const BlockView& view, const Band& tile, const PixelReach& reach, int32_t nearest) {
    int32_t y_first = std::max<int32_t>(reach.y_first, tile.row_start);
    int32_t y_end = std::min<int32_t>(reach.y_end, tile.row_end);
    int32_t x_first = std::max(reach.x_first, 0), x_end = std::min(reach.x_end, view.width);
    if (y_first >= y_end || x_first >= x_end) return true;
    int32_t row_first = tile.row_start + (y_first - tile.row_start) / depth_block_rows * depth_block_rows;
    int32_t row_end = std::min<int32_t>(
        tile.row_end, tile.row_start + ((y_end - 1 - tile.row_start) / depth_block_rows + 1) * depth_block_rows);
    int32_t column_first = x_first / depth_block_columns * depth_block_columns;
    int32_t column_end = std::min(view.width, ((x_end - 1) / depth_block_columns + 1) * depth_block_columns);
    for (int32_t y = row_first; y < row_end; ++y)
        for (int32_t x = column_first; x < column_end; ++x)
            if (static_cast<int32_t>(view.depth[static_cast<std::size_t>(y * view.width + x)]) > nearest) return false;
    return true;
}

Band tile_rows(int32_t first, int32_t end) {
    return {static_cast<uint16_t>(first), static_cast<uint16_t>(end), 0, static_cast<uint16_t>(view_width)};
}

class DepthBlocksTest : public ::testing::TestWithParam<ShadingLanes> {
  protected:
    void SetUp() override {
        if (GetParam() == ShadingLanes::eight && widest_shading_lanes() != ShadingLanes::eight)
            GTEST_SKIP() << "this processor has no AVX2";
    }
    bool hidden(const PixelReach& reach, int32_t nearest) {
        return hidden_behind_blocks(blocks, view.depth.data(), reach, nearest, GetParam());
    }
    void start(const Band& tile) { start_depth_blocks(blocks, tile, view_width); }

    BlockView view;
    DepthBlocks blocks;
};

TEST_P(DepthBlocksTest, AFaceExactlyAtTheFarthestDepthIsHiddenAndOneUnitNearerIsNot) {
    start(tile_rows(0, view_height));
    for (int32_t x = 0; x < 8; ++x)
        for (int32_t y = 0; y < 4; ++y) view.set(x, y, 1000 + x + y);
    const PixelReach block{0, 4, 0, 8};
    EXPECT_TRUE(hidden(block, 1010));
    EXPECT_FALSE(hidden(block, 1009));
    EXPECT_TRUE(hidden(block, 1010));
}

TEST_P(DepthBlocksTest, ABlockWrittenNearerThenForgottenIsReadAgainOnlyWhenItsOldBoundFails) {
    start(tile_rows(0, view_height));
    for (int32_t x = 0; x < 8; ++x)
        for (int32_t y = 0; y < 4; ++y) view.set(x, y, 500);
    const PixelReach block{0, 4, 0, 8};
    EXPECT_FALSE(hidden(block, 499));
    for (int32_t x = 0; x < 8; ++x)
        for (int32_t y = 0; y < 4; ++y) view.set(x, y, 300);
    forget_blocks(blocks, block);
    EXPECT_TRUE(hidden(block, 500));  // the old bound still holds
    EXPECT_TRUE(hidden(block, 300));  // read again: every depth is now 300
    EXPECT_FALSE(hidden(block, 299));
    view.set(3, 2, 200);
    forget_blocks(blocks, {2, 3, 3, 4});
    EXPECT_FALSE(hidden(block, 299));  // the bound read before the write: 300, of the other pixels
    EXPECT_TRUE(hidden(block, 300));
}

TEST_P(DepthBlocksTest, TheNarrowLastBlockOfARowIsReadToTheViewsEdge) {
    start(tile_rows(0, view_height));
    for (int32_t x = 40; x < view_width; ++x)
        for (int32_t y = 0; y < 4; ++y) view.set(x, y, 100);
    view.set(view_width - 1, 3, 101);
    EXPECT_FALSE(hidden({0, 4, 40, 41}, 100));
    EXPECT_TRUE(hidden({0, 4, 44, 50}, 101));
    view.set(view_width - 1, 3, 100);
    forget_blocks(blocks, {3, 4, view_width - 1, view_width});
    EXPECT_TRUE(hidden({0, 4, 44, 50}, 100));
    EXPECT_TRUE(hidden({0, 4, view_width, view_width + 10}, INT32_MIN));  // wholly right of the view
}

TEST_P(DepthBlocksTest, ATileOfOneRowReadsOnlyThatRow) {
    start(tile_rows(13, 14));
    for (int32_t x = 0; x < view_width; ++x) view.set(x, 13, 50);
    view.set(5, 12, 0x7FFFFFFF);
    view.set(5, 14, 0x7FFFFFFF);
    EXPECT_TRUE(hidden({0, view_height, 0, view_width}, 50));
    EXPECT_FALSE(hidden({13, 14, 0, 8}, 49));
    EXPECT_TRUE(hidden({14, view_height, 0, view_width}, INT32_MIN));  // below the tile
}

// Depths only ever brought nearer, each write's blocks forgotten, tests of random reaches in
// between: every answer is the plain reading's.
TEST_P(DepthBlocksTest, SeededWritesAndTestsAnswerAsThePlainReading) {
    std::mt19937 random(20);
    for (int round = 0; round < 40; ++round) {
        int32_t first = std::uniform_int_distribution<int32_t>(0, view_height - 1)(random);
        int32_t end = std::uniform_int_distribution<int32_t>(first + 1, view_height)(random);
        Band tile = tile_rows(first, end);
        view = BlockView{};
        for (uint32_t& z : view.depth) z = std::uniform_int_distribution<uint32_t>(4000, 5000)(random);
        start(tile);
        auto coordinate = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
        for (int step = 0; step < 200; ++step) {
            PixelReach reach{coordinate(-3, view_height), 0, coordinate(-10, view_width + 2), 0};
            reach.y_end = reach.y_first + coordinate(1, 9);
            reach.x_end = reach.x_first + coordinate(1, 20);
            int32_t nearest = coordinate(1000, 5000);
            ASSERT_EQ(hidden(reach, nearest), hidden_plainly(view, tile, reach, nearest))
                << "round " << round << " step " << step;
            int32_t x = coordinate(0, view_width - 1), y = coordinate(first, end - 1);
            int32_t& z = reinterpret_cast<int32_t&>(view.depth[static_cast<std::size_t>(y * view_width + x)]);
            z -= coordinate(0, 300);
            forget_blocks(blocks, {y, y + 1, x, x + 1});
        }
    }
}

// A view of 34 blocks a row, the last one narrower, at one depth but for a few far pixels:
// reaches of more blocks a row than are compared at once, starting anywhere, where a single
// block anywhere in the reach may fail its bound.
TEST_P(DepthBlocksTest, ReachesWiderThanAGroupOfBoundsAnswerAsThePlainReading) {
    std::mt19937 random(33);
    auto coordinate = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
    view = BlockView{267, 9};
    Band tile{0, 9, 0, 267};
    std::fill(view.depth.begin(), view.depth.end(), 4000u);
    for (int far = 0; far < 12; ++far) view.set(coordinate(0, view.width - 1), coordinate(0, 8), 6000);
    start_depth_blocks(blocks, tile, view.width);
    for (int step = 0; step < 600; ++step) {
        PixelReach reach{coordinate(-2, 8), 0, coordinate(-20, view.width), 0};
        reach.y_end = reach.y_first + coordinate(1, 9);
        reach.x_end = reach.x_first + coordinate(1, 200);
        int32_t nearest = coordinate(0, 1) == 0 ? 4000 : 6000;
        ASSERT_EQ(hidden(reach, nearest), hidden_plainly(view, tile, reach, nearest)) << "step " << step;
        int32_t x = coordinate(0, view.width - 1), y = coordinate(0, 8);
        if (step % 8 == 0) view.set(x, y, 3000);
        forget_blocks(blocks, {y, y + 1, x, x + 1});
    }
}

INSTANTIATE_TEST_SUITE_P(Lanes, DepthBlocksTest, ::testing::Values(ShadingLanes::four, ShadingLanes::eight),
                         [](const ::testing::TestParamInfo<ShadingLanes>& info) {
                             return std::string(info.param == ShadingLanes::eight ? "eight" : "four");
                         });

}  // namespace
}  // namespace veltrana::testing
