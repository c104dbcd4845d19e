// The strip height the program picks: a pool of one gets the tallest strips a narrow view's
// cache room allows, a larger pool about four strips per thread within the same bounds.
#include <gtest/gtest.h>

#include <string>

#include "pipeline/frame_tiles.h"

namespace veltrana {
namespace {

struct StripCase {
    const char* name;
    int threads;  // started beside the caller
    BandKind kind;
    int width, height;
    int rows;
};

class StripHeight : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripHeight, FollowsThePoolAndTheViewWidth) {
    const StripCase& c = GetParam();
    WorkerPool pool;
    ASSERT_EQ(start_worker_pool(pool, c.threads), c.threads);
    FrameTiles tiles;
    EXPECT_EQ(strip_rows(tiles, pool, c.kind, c.width, c.height), c.rows);
    tiles.tile_rows = 5;
    EXPECT_EQ(strip_rows(tiles, pool, c.kind, c.width, c.height), 5) << "rows asked for win";
}

INSTANTIATE_TEST_SUITE_P(
    Table, StripHeight,
    ::testing::Values(StripCase{"one_thread_thumbnail_whole_halves", 0, BandKind::half, 256, 256, 128},
                      StripCase{"one_thread_thumbnail_quadrants", 0, BandKind::quadrant, 256, 256, 256},
                      StripCase{"one_thread_wide_view", 0, BandKind::half, 1488, 980, tallest_tile_rows},
                      StripCase{"one_thread_tiny_view", 0, BandKind::half, 16, 16, tile_pixel_budget / 16},
                      StripCase{"two_threads_thumbnail", 1, BandKind::half, 256, 256, 32},
                      StripCase{"many_threads_thumbnail", 14, BandKind::half, 256, 256, shortest_tile_rows},
                      StripCase{"many_threads_wide_view", 14, BandKind::half, 1488, 980, 16},
                      StripCase{"few_threads_wide_view", 2, BandKind::half, 1488, 2000, tallest_tile_rows}),
    [](const ::testing::TestParamInfo<StripCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltrana
