#pragma once
// Faces of a few rows and columns drawn pixel by pixel, bit for bit as the row walk of their
// member draws them, without its per-edge and per-span set-up.
#include "raster/raster.h"

namespace veltrana {

// The row walk of draw_gouraud_triangle for faces of any size; true when a pixel took the
// face's depth.
bool walk_gouraud_triangle(const TriangleCorners& corners, const VertexColour (&colours)[3], const Band& band,
                           const PixelTarget& target, ShadingLanes width);

// At most tiny_face_rows rows and tiny_face_columns columns between the corners: faces of
// about a pixel, where the walk's set-up costs more than its lanes save.
inline constexpr int32_t tiny_face_rows = 2;
inline constexpr int32_t tiny_face_columns = 2;
bool is_tiny_face(const TriangleCorners& corners);

// A face's pixels as walk_gouraud_triangle draws them, one at a time (so meant for tiny
// faces); true when one took its depth.
bool draw_tiny_gouraud_triangle(const TriangleCorners& corners, const VertexColour (&colours)[3], const Band& band,
                                const PixelTarget& target);

// The tiny path where the face is tiny, else the row walk.
bool draw_gouraud_pixels(const TriangleCorners& corners, const VertexColour (&colours)[3], const Band& band,
                         const PixelTarget& target, ShadingLanes width);

}  // namespace veltrana
