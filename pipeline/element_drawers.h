#pragma once
// The Mesh side of every rasterizer: each drawer gathers one face's, edge's or vertex's
// inputs from the view arrays and maps and hands them to its family's rasterizer.
#include <cstdint>

#include "pipeline/band_inputs.h"

namespace veltrana {

void draw_flat_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target);
void draw_flat_face_float_depth(const BandInputs& inputs, const TileArea& area, uint32_t face_index,
                                ViewTarget& target);
// Mode 0: the spot light's colour at each corner, corners handed in the order c, b, a.
void draw_spot_light_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target);
void draw_gouraud_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target);
void draw_environment_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target);
void draw_bump_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target);
void draw_texture_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target);
void draw_gouraud_texture_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index,
                               ViewTarget& target);
void draw_double_texture_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index,
                              ViewTarget& target);
void draw_bump_texture_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index,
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
// The ray-cast frame: shadow rays through the frame's face hierarchy, or past every face.
void draw_shadow_ray_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target);
// Mode 21: the face lit per pixel with strands grown out of it. Strands change pixels of
// other rows, so the band is drawn whole whatever rows the tile has.
void draw_fur_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target);
// Mode 20, the three passes over a face: its pixels' layer counts in the LayerCountBuffer;
// its depths into the pixels' fragment runs (starts in the AuxBuffer, the depths placed so
// far in the ShadowMask words); its light added by the layer its depths lie in. All from
// row 1 on; no culling. Between the insert and the shade pass the tile's runs are ordered.
void count_face_layers(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target);
void insert_face_fragments(const BandInputs& inputs, const TileArea& area, uint32_t face_index,
                           ViewTarget& target);
void order_tile_fragment_runs(const TileArea& area, ViewTarget& target);
void shade_face_layers(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target);
void draw_plain_edge(const BandInputs& inputs, const TileArea& area, uint32_t edge_index, ViewTarget& target);
// Modes 9, 11 and 12: one edge as a Gouraud line, a line of environment texels, a line of
// surface-texture texels.
void draw_gouraud_edge(const BandInputs& inputs, const TileArea& area, uint32_t edge_index, ViewTarget& target);
void draw_environment_edge(const BandInputs& inputs, const TileArea& area, uint32_t edge_index, ViewTarget& target);
void draw_texture_edge(const BandInputs& inputs, const TileArea& area, uint32_t edge_index, ViewTarget& target);
// Mode 14: one white pixel per vertex inside the view; nodes may be drawn on several threads at once.
void draw_node(const BandInputs& inputs, const TileArea& area, uint32_t vertex_index, ViewTarget& target);

}  // namespace veltrana
