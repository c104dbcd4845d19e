#pragma once
// Points bucketed by a cubic grid, so a search of a small box looks at a few cells
// instead of every point.
#include <cstdint>

#include "geometry/bounds.h"
#include "platform/memory.h"
#include "scene/mesh.h"

namespace veltrana {

inline constexpr uint32_t no_cell = 0xFFFFFFFFu;

struct CellGrid {
    float cell_size = 1.0f;
    uint32_t cell_count = 0;
    uint64_t slot_mask = 0;
    Block<uint64_t> slot_keys;   // open addressing, linear probing; empty_cell_key when free
    Block<uint32_t> slot_cells;  // cell id of each occupied slot
    Block<uint32_t> home_cell;   // per point; no_cell for a point with a coordinate that is no finite number
    Block<uint32_t> cell_start;  // cell_count + 1 offsets into members
    Block<uint32_t> members;     // point indices grouped by cell, ascending within each cell
};

// The cells a box covers on one axis, both ends included.
struct CellSpan {
    int32_t low, high;
};

// floor(value / cell_size), clamped: monotone in value, so every point inside [low, high]
// lies in a cell of the span of low and high.
int32_t cell_coordinate(float value, float cell_size);
inline CellSpan cell_span(float low, float high, float cell_size) {
    return {cell_coordinate(low, cell_size), cell_coordinate(high, cell_size)};
}

// False when memory is short.
bool build_cell_grid(const Float3* points, uint32_t count, float cell_size, CellGrid& grid);
// The id of the cell at these coordinates, or no_cell when no point lies in it.
uint32_t find_cell(const CellGrid& grid, int32_t x, int32_t y, int32_t z);

// Calls visit(cell) for every occupied cell of the box spans.
template <typename Visit>
void for_each_cell(const CellGrid& grid, const CellSpan (&spans)[3], Visit&& visit) {
    for (int32_t x = spans[0].low; x <= spans[0].high; ++x)
        for (int32_t y = spans[1].low; y <= spans[1].high; ++y)
            for (int32_t z = spans[2].low; z <= spans[2].high; ++z) {
                uint32_t cell = find_cell(grid, x, y, z);
                if (cell != no_cell) visit(cell);
            }
}

}  // namespace veltrana
