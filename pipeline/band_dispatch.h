#pragma once
// The band walk: the layout of a mode's bands, the inputs every band reads, and the walk
// that draws a tile's elements with the mode's drawer.
#include <cstdint>
#include <span>

#include "pipeline/band_inputs.h"
#include "pipeline/mode_table.h"

namespace veltrana {

struct FrameState;
struct ViewBuffers;

// Band b of the layout: upper and lower half (the last row is left out when H is odd),
// one of four quadrants, or the whole view.
Band make_band(BandKind kind, uint32_t band_index, int view_width, int view_height);

BandInputs band_inputs(const FrameState& frame);
ViewTarget view_target(ViewBuffers& view);

// With culling on, a face is drawn only when its turned normal points at the viewer (z < 0,
// so -0.0 is drawn and +0.0 is not).
bool face_is_culled(const BandInputs& inputs, uint32_t face_index);

// Draws the tile's elements in order with the mode's drawer, skipping culled faces.
void draw_tile(const RenderModeEntry& mode, const BandInputs& inputs, const TileArea& area,
               std::span<const uint32_t> elements, ViewTarget& target);

}  // namespace veltrana
