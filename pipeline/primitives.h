#pragma once
// Flat 2D drawing without depth: lines, outlines, pickable markers.
#include <emmintrin.h>

#include <cstdint>

#include "scene/mesh.h"

namespace veltrana {

// Nearest, ties to even; NaN and values out of range give INT32_MIN, which every limit rejects.
inline int32_t round_to_int(float value) { return _mm_cvtss_si32(_mm_set_ss(value)); }

struct Canvas {
    uint32_t* pixels;
    int width;   // row length in pixels
    int height;
    // Rows a line may write; a line crossing others is still walked along its whole length.
    int first_row = 0;
    int end_row = 1 << 30;
};

// Draws nothing unless every end lies in [lower + 2, upper - 1] on both axes.
void draw_line(int x0, int y0, int x1, int y1, uint32_t colour, const Canvas& canvas, int lower_x, int lower_y,
               int upper_x, int upper_y);
// Four draw_lines with the canvas's width and height as limits.
void draw_rectangle_outline(int16_t xa, int16_t ya, int16_t xb, int16_t yb, uint32_t colour, const Canvas& canvas);
// 6 x 6 square with the id in the same pixels of `face_ids`; upper limits are (W - 4, H - 4).
void draw_marker(float x, float y, uint32_t colour, int32_t id, const Canvas& canvas, int32_t* face_ids);
void draw_point_markers(const Float3* points, uint32_t n, const Canvas& canvas, int32_t* face_ids);
void clear_face_ids(int32_t* face_ids, int width, int height);
bool point_in_box(int16_t x, int16_t y, int16_t ax, int16_t ay, int16_t bx, int16_t by);

}  // namespace veltrana
