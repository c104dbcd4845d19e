/*
 * Keeps an upper limit on the stored depth of each small pixel block in a tile, and uses those
 * limits to tell whether a triangle can be left out before its pixels are walked. Starting a tile
 * sets every limit to the maximum and marks it stale, so the first queries read the depths. A
 * query compares limits first and goes to the pixels only for a stale block whose limit fails.
 * After depth writes, forgetting the reach lets later queries tighten those limits; skipping that
 * loses rejections but never hides a visible triangle.
 */
#include "raster/depth_blocks.h"

#include <algorithm>
#include <cstddef>

#include <immintrin.h>

#include "raster/integer_walk.h"

namespace veltrana {

namespace {

// The blocks a reach meets, limited to the tile and the view; false when it meets none.
struct BlockRange {
    int32_t row_first, row_end, column_first, column_end;
};

// Rows count from the tile's first row, columns from the view's left edge, and both ends are
// exclusive. With row_start 16, pixel rows 18 to 24 (y_end 25) give block rows 0 to 2, so row_end
// is (24 - 16) / 4 + 1 = 3.
bool block_range(const DepthBlocks& blocks, const PixelReach& reach, BlockRange& range) {
    int32_t y_first = std::max(reach.y_first, blocks.row_start), y_end = std::min(reach.y_end, blocks.row_end);
    int32_t x_first = std::max(reach.x_first, 0), x_end = std::min(reach.x_end, blocks.width);
    // Leaving here on an empty overlap keeps the divisions below on non-negative values, where
    // truncation rounds down.
    if (y_first >= y_end || x_first >= x_end) return false;
    range = {(y_first - blocks.row_start) / depth_block_rows, (y_end - 1 - blocks.row_start) / depth_block_rows + 1,
             x_first / depth_block_columns, (x_end - 1) / depth_block_columns + 1};
    return true;
}

// Built from a compare and a select because SSE2 has no signed 32-bit maximum.
__m128i signed_maximum(__m128i a, __m128i b) { return select_bits(_mm_cmpgt_epi32(a, b), a, b); }

int32_t farthest_in_block(const DepthBlocks& blocks, const uint32_t* depth, int32_t block_row, int32_t block_column) {
    int32_t y_first = blocks.row_start + block_row * depth_block_rows;
    // The tile's last block row may be shorter than four rows; the rows after it belong outside
    // this tile.
    int32_t y_end = std::min(y_first + depth_block_rows, blocks.row_end);
    int32_t x_first = block_column * depth_block_columns;
    int32_t x_end = std::min(x_first + depth_block_columns, blocks.width);
    __m128i farthest = _mm_set1_epi32(INT32_MIN);
    for (int32_t y = y_first; y < y_end; ++y) {
        const uint32_t* row = depth + static_cast<std::size_t>(y) * static_cast<std::size_t>(blocks.width);
        int32_t x = x_first;
        for (; x + 4 <= x_end; x += 4)
            farthest = signed_maximum(farthest, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)));
        // Takes the columns left over in a block cut by the view's right edge: with width 21,
        // block 2 holds columns 16 to 20, one group of four and one single.
        for (; x < x_end; ++x) farthest = signed_maximum(farthest, _mm_set1_epi32(static_cast<int32_t>(row[x])));
    }
    // Folds the upper pair onto the lower, then neighbour onto neighbour, so lane 0 ends with the
    // maximum of all four.
    farthest = signed_maximum(farthest, _mm_shuffle_epi32(farthest, _MM_SHUFFLE(1, 0, 3, 2)));
    farthest = signed_maximum(farthest, _mm_shuffle_epi32(farthest, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(farthest);
}

// The same of a block eight columns wide, one row per AVX2 maximum.
VELTRANA_EIGHT_LANES int32_t farthest_in_full_block(const DepthBlocks& blocks, const uint32_t* depth, int32_t block_row,
                                                    int32_t block_column) {
    int32_t y_first = blocks.row_start + block_row * depth_block_rows;
    int32_t y_end = std::min(y_first + depth_block_rows, blocks.row_end);
    // Needs all eight columns inside the view, since every load takes eight depths.
    const uint32_t* row = depth + static_cast<std::size_t>(y_first) * static_cast<std::size_t>(blocks.width) +
                          static_cast<std::size_t>(block_column) * depth_block_columns;
    __m256i farthest = _mm256_set1_epi32(INT32_MIN);
    for (int32_t y = y_first; y < y_end; ++y, row += blocks.width)
        farthest = _mm256_max_epi32(farthest, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row)));
    __m128i half = _mm_max_epi32(_mm256_castsi256_si128(farthest), _mm256_extracti128_si256(farthest, 1));
    half = _mm_max_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(1, 0, 3, 2)));
    half = _mm_max_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(half);
}

int32_t farthest_of_block(const DepthBlocks& blocks, const uint32_t* depth, int32_t block_row, int32_t block_column,
                          ShadingLanes width) {
    // With width 21, block 1 ends at column 16 and is full; block 2 would end at 24, and an
    // eight-wide load there would run into the next row's pixels.
    bool full = (block_column + 1) * depth_block_columns <= blocks.width;
    if (full && width == ShadingLanes::eight) return farthest_in_full_block(blocks, depth, block_row, block_column);
    return farthest_in_block(blocks, depth, block_row, block_column);
}

// Of the `count` (at most eight) bounds from `farthest` on, those beyond `nearest`, one bit each.
uint32_t failing_bounds(const int32_t* farthest, int32_t count, int32_t nearest) {
    const __m128i lane_index = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i near = _mm_set1_epi32(nearest);
    __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(farthest));
    __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(farthest + 4));
    // The comparison is strict: a bound equal to `nearest` does not fail, because an equal depth
    // cannot pass the strict depth test either.
    __m128i low_fails = _mm_and_si128(_mm_cmpgt_epi32(low, near), _mm_cmpgt_epi32(_mm_set1_epi32(count), lane_index));
    // For a count of 6 this keeps lanes 0 and 1, bounds 4 and 5; for 4 or fewer it keeps none.
    __m128i high_fails =
        _mm_and_si128(_mm_cmpgt_epi32(high, near), _mm_cmpgt_epi32(_mm_set1_epi32(count - 4), lane_index));
    return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(low_fails)) |
                                 (_mm_movemask_ps(_mm_castsi128_ps(high_fails)) << 4));
}

VELTRANA_EIGHT_LANES uint32_t failing_bounds_eight(const int32_t* farthest, int32_t count, int32_t nearest) {
    __m256i bounds = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(farthest));
    __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    __m256i fails = _mm256_and_si256(inside, _mm256_cmpgt_epi32(bounds, _mm256_set1_epi32(nearest)));
    return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(fails)));
}

}  // namespace

void start_depth_blocks(DepthBlocks& blocks, const Band& tile, int32_t width) {
    blocks.row_start = tile.row_start;
    blocks.row_end = tile.row_end;
    blocks.width = width;
    // Rounds up so that a partial block at the right edge gets its own entry: width 21 gives 28 /
    // 8 = 3.
    blocks.blocks_per_row = (width + depth_block_columns - 1) / depth_block_columns;
    int32_t block_rows = (tile.row_end - tile.row_start + depth_block_rows - 1) / depth_block_rows;
    auto count = static_cast<std::size_t>(block_rows) * static_cast<std::size_t>(blocks.blocks_per_row);
    // Room past the last block for a read of eight bounds from any block.
    blocks.farthest.assign(count + depth_bound_group, INT32_MAX);
    // Needs no padding, as entries are reached only through failing bits, which are masked to real
    // blocks.
    blocks.stale.assign(count, 1);
}

// The bounds are compared eight at a time; only blocks whose bound fails are looked at one by one.
bool hidden_behind_blocks(DepthBlocks& blocks, const uint32_t* depth, const PixelReach& reach, int32_t nearest,
                          ShadingLanes width) {
    BlockRange range;
    // A reach without pixels in the tile has nothing to draw, so it counts as hidden.
    if (!block_range(blocks, reach, range)) return true;
    for (int32_t r = range.row_first; r < range.row_end; ++r)
        for (int32_t c = range.column_first; c < range.column_end; c += depth_bound_group) {
            auto first = static_cast<std::size_t>(r * blocks.blocks_per_row + c);
            int32_t count = std::min(range.column_end - c, depth_bound_group);
            // The mask stays valid while its bits are worked through, because reading a block
            // again changes only that block's bound.
            uint32_t failing = width == ShadingLanes::eight
                                   ? failing_bounds_eight(&blocks.farthest[first], count, nearest)
                                   : failing_bounds(&blocks.farthest[first], count, nearest);
            // Clears the lowest set bit each round: 0110 visits k = 1, then k = 2, then stops.
            for (; failing != 0; failing &= failing - 1) {
                int32_t k = __builtin_ctz(failing);
                std::size_t at = first + static_cast<std::size_t>(k);
                // A bound that is not stale has already been read since its block was last
                // forgotten, so the triangle is kept without another read.
                if (!blocks.stale[at]) return false;
                // The tightened bound serves later triangles too: if a block read again gives 420,
                // one whose nearest depth is 450 passes it without touching pixels.
                blocks.farthest[at] = farthest_of_block(blocks, depth, r, c + k, width);
                blocks.stale[at] = 0;
                if (blocks.farthest[at] > nearest) return false;
            }
        }
    return true;
}

// Only the flags change. The old bound still holds after nearer writes, so a query that it already
// satisfies needs no new read.
void forget_blocks(DepthBlocks& blocks, const PixelReach& reach) {
    BlockRange range;
    if (!block_range(blocks, reach, range)) return;
    for (int32_t r = range.row_first; r < range.row_end; ++r)
        std::fill_n(blocks.stale.begin() + r * blocks.blocks_per_row + range.column_first,
                    range.column_end - range.column_first, uint8_t{1});
}

}  // namespace veltrana
