#pragma once
// The Mesh side of every rasterizer: each drawer gathers one face's, edge's or vertex's
// inputs from the view arrays and maps and hands them to its family's rasterizer.
#include <cstdint>

#include "pipeline/band_inputs.h"

namespace veltrana {

void draw_flat_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target);
void draw_flat_face_float_depth(const BandInputs& inputs, const TileArea& area, uint32_t face_index,
                                ViewTarget& target);
// Modes 15 to 19: the face's float corners handed to the quadrant rasterizers; 15 and 16 in
// two passes over a tile, every face's depths tested and its number stored in the owner
// plane where they pass, then each face shaded only on the pixels it owns.
void keep_nearest_face_depths(const BandInputs& inputs, const TileArea& area, uint32_t face_index,
                              ViewTarget& target);
void draw_owned_phong_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target);
void draw_owned_phong_bilinear_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index,
                                    ViewTarget& target);
void draw_glass_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target);
void draw_glass_texture_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index,
                             ViewTarget& target);
void draw_weighted_transparency_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index,
                                     ViewTarget& target);
void draw_plain_edge(const BandInputs& inputs, const TileArea& area, uint32_t edge_index, ViewTarget& target);
// Modes 9, 11 and 12: one edge as a Gouraud line, a line of environment texels, a line of
// surface-texture texels.
void draw_gouraud_edge(const BandInputs& inputs, const TileArea& area, uint32_t edge_index, ViewTarget& target);
void draw_environment_edge(const BandInputs& inputs, const TileArea& area, uint32_t edge_index, ViewTarget& target);
void draw_texture_edge(const BandInputs& inputs, const TileArea& area, uint32_t edge_index, ViewTarget& target);
void draw_node(const BandInputs& inputs, const TileArea& area, uint32_t vertex_index, ViewTarget& target);

}  // namespace veltrana
