#pragma once
// The passes over every face before the band workers of the transparent modes: the
// nearest depth of every pixel (glass modes and the ray-cast frame) or its four nearest
// depths, nearest first (weighted transparency). Both are the `pre_draw` of their mode.
#include <cstdint>

#include "pipeline/band_inputs.h"

namespace veltrana {

// Keeps the nearer of the face's depth and the stored float depth, on rows 1 up to H - 1.
void depth_prepass_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target);
// Inserts the face's depth into the pixel's four sorted depths (four words per pixel).
void kbuffer_prepass_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target);

}  // namespace veltrana
