#pragma once
// The shadow mode's pass before the object: the surface texture laid over the view as a
// background, and the object's shadow, cast from the spot light onto the shadow plane,
// darkened into it once per pixel.
#include <cstdint>

#include "pipeline/band_inputs.h"
#include "platform/memory.h"
#include "scene/mesh.h"

namespace veltrana {

inline constexpr int16_t background_depth = 5500;
inline constexpr uint32_t shadow_darkening = 175;  // taken from each of blue, green and red

// Runs before the view positions are centred: every vertex's point on the shadow plane, as
// seen from the spot light, into `points` (grown to the vertex count). False, with `points`
// left empty, when that memory cannot be had.
bool project_shadow_points(const Mesh& mesh, const float* spot_light, const float* shadow_plane,
                           Block<Float3>& points);

// The pass in one tile: the background on the tile's rows, then the tile's part of the
// ShadowMask cleared and the shadow of every face (inputs.shadow_points; none when null)
// darkened there. Writes only inside `area.tile`, so the tiles of the view may run in any
// order or at once and give the whole view's picture.
void draw_planar_shadow_tile(const BandInputs& inputs, const TileArea& area, ViewTarget& target);

}  // namespace veltrana
