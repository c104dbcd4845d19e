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

struct DepthBlocks {
    int32_t row_start, row_end;  // the tile's rows; blocks start at row_start
    int32_t width;               // the view's
    int32_t blocks_per_row;
    // Signed fixed depths; `unknown_depth` where the pixels may have changed since.
    std::vector<int32_t> farthest;
};

inline constexpr int32_t unknown_depth = INT32_MIN;

// Pixels a triangle may write: rows y_first .. y_end - 1 and columns x_first .. x_end - 1.
struct PixelReach {
    int32_t y_first, y_end, x_first, x_end;
};

// Every block unknown: the tile's depths are read when first asked for.
void start_depth_blocks(DepthBlocks& blocks, const Band& tile, int32_t width);

// True when every stored depth the reach meets is at or before `nearest` (the least depth
// the triangle can have). Reads the depths of blocks still unknown, `width` lanes at a time.
bool hidden_behind_blocks(DepthBlocks& blocks, const uint32_t* depth, const PixelReach& reach, int32_t nearest,
                          ShadingLanes width = widest_shading_lanes());

// The blocks the reach meets become unknown.
void forget_blocks(DepthBlocks& blocks, const PixelReach& reach);

}  // namespace veltrana
