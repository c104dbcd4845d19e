#pragma once
// The farthest stored depth of each small block of a tile's pixels, kept while the tile's
// faces are drawn, so that a triangle lying behind every block it can reach is left out
// before its walk: no pixel of it could pass the strict depth test.
#include <cstdint>
#include <vector>

#include "raster/raster.h"

namespace veltrana {

inline constexpr int32_t depth_block_rows = 4;
inline constexpr int32_t depth_block_columns = 8;
inline constexpr int32_t depth_bound_group = 8;  // bounds compared at once

struct DepthBlocks {
    int32_t row_start, row_end;  // the tile's rows; blocks start at row_start
    int32_t width;               // the view's
    int32_t blocks_per_row;
    // Signed fixed depths, each at or beyond the farthest stored depth of its block: writes only
    // bring depths nearer, so a bound read before them stays one, marked stale until read again.
    std::vector<int32_t> farthest;
    std::vector<uint8_t> stale;
};

// Pixels a triangle may write: rows y_first .. y_end - 1 and columns x_first .. x_end - 1.
struct PixelReach {
    int32_t y_first, y_end, x_first, x_end;
};

// Every block stale at the farthest depth: the tile's depths are read when first asked for.
void start_depth_blocks(DepthBlocks& blocks, const Band& tile, int32_t width);

// True when every stored depth the reach meets is at or before `nearest` (the least depth
// the triangle can have). A stale block whose bound fails is read again, `width` lanes at a time.
bool hidden_behind_blocks(DepthBlocks& blocks, const uint32_t* depth, const PixelReach& reach, int32_t nearest,
                          ShadingLanes width = widest_shading_lanes());

// The blocks the reach meets become stale, keeping their bounds.
void forget_blocks(DepthBlocks& blocks, const PixelReach& reach);

}  // namespace veltrana
