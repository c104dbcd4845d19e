#pragma once
// The body of every band worker: walks the Mesh for one band and draws each element
// with the current mode's routine from the mode table.
#include <cstdint>

#include "raster/raster.h"

namespace veltrana {

struct ProgramState;

Band make_band(uint32_t mode, uint32_t band_index, int view_width, int view_height);
void dispatch_band(const ProgramState& state, uint32_t band_index);

// Element routines of the modes drawn by the pipeline itself.
void draw_plain_edge(const ProgramState& state, const Band& band, uint32_t edge_index);
void draw_node(const ProgramState& state, const Band& band, uint32_t vertex_index);

}  // namespace veltrana
