#pragma once
// The shadow mode's pass before the object: the surface texture laid over the view as a
// background, and the object's shadow, cast from the spot light onto the shadow plane,
// darkened into it once per pixel.
#include <cstdint>

#include "pipeline/band_inputs.h"
#include "pipeline/frame_tiles.h"
#include "scene/mesh.h"

namespace veltrana {

inline constexpr int16_t background_depth = 5500;
inline constexpr uint32_t shadow_darkening = 175;  // taken from each of blue, green and red

// Runs before the view positions are centred: the points on the shadow plane, as seen from
// the spot light, of vertices first .. end - 1 into the same entries of `points`.
void project_shadow_points(const Mesh& mesh, const float* spot_light, const float* shadow_plane, uint32_t first,
                           uint32_t end, Float3* points);

// What the pass puts on a tile's rows before any shadow: the background, and the tile's part
// of the ShadowMask cleared.
void start_planar_shadow_tile(const BandInputs& inputs, const TileArea& area, ViewTarget& target);

// Rows and columns the shadow of a face may darken (inputs.shadow_points).
ElementReach shadow_reach(const BandInputs& inputs, uint32_t face_index);

// Darkens the shadow of one face on the tile's rows, each pixel at most once until its part
// of the mask is cleared again. Draws nothing while inputs.shadow_points is null.
void darken_face_shadow(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target);

}  // namespace veltrana
