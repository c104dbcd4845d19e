// Flat 2D drawing: 16.16 lines, rectangle outlines, pickable square markers.
#include "pipeline/primitives.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <utility>

namespace veltrana {

namespace {

constexpr uint32_t point_marker_colour = 0xFFFF00;  // yellow
constexpr int64_t line_one = 65536;                 // 16.16 fixed point
// Just under half a pixel: added to a start column it vanishes again in the division, so the first
// run begins exactly at x0.
constexpr int64_t line_half = 32767;

// lower + 2 <= v <= upper - 1, and never outside the canvas whatever limits a caller passes.
bool line_end_inside(int64_t v, int64_t lower, int64_t upper, int64_t extent) {
    // The sums are taken in 64 bits, so extreme limits cannot overflow. With limits 0 and 640,
    // ends 2 to 639 pass.
    return v >= lower + 2 && v <= upper - 1 && v >= 0 && v < extent;
}

// Pixels min .. max - 1 of row y, or the single pixel min when both ends meet.
void draw_run(const Canvas& canvas, int64_t y, int64_t xa, int64_t xb, uint32_t colour) {
    // draw_line has already checked the columns of both ends, so only the row needs testing here.
    if (y < canvas.first_row || y >= canvas.end_row) return;
    uint32_t* row = canvas.pixels + y * canvas.width;
    int64_t left = std::min(xa, xb);
    int64_t right = std::max(xa, xb);
    // A vertical line gives equal ends on each row; the half-open fill below would then write
    // nothing.
    if (left == right) {
        row[left] = colour;
        return;
    }
    std::fill(row + left, row + right, colour);
}

// The caller has checked that the 6 x 6 square around (x, y) lies inside the canvas.
void fill_marker_square(const Canvas& canvas, int32_t* face_ids, int32_t x, int32_t y, uint32_t colour,
                        int32_t id) {
    for (int32_t row = y - 3; row <= y + 2; ++row) {
        std::size_t start = static_cast<std::size_t>(row) * static_cast<std::size_t>(canvas.width) +
                            static_cast<std::size_t>(x - 3);
        std::fill_n(canvas.pixels + start, 6, colour);
        std::fill_n(face_ids + start, 6, id);
    }
}

// The bounds may come in either order, and equal bounds hold no value at all.
bool in_half_open_range(int16_t v, int16_t a, int16_t b) { return std::min(a, b) <= v && v < std::max(a, b); }

}  // namespace

void draw_line(int x0, int y0, int x1, int y1, uint32_t colour, const Canvas& canvas, int lower_x, int lower_y,
               int upper_x, int upper_y) {
    if (!line_end_inside(x0, lower_x, upper_x, canvas.width) || !line_end_inside(x1, lower_x, upper_x, canvas.width) ||
        !line_end_inside(y0, lower_y, upper_y, canvas.height) || !line_end_inside(y1, lower_y, upper_y, canvas.height))
        return;
    if (y0 == y1) {
        draw_run(canvas, y0, x0, x1, colour);
        return;
    }
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    // Dividing by the number of rows, never zero here, gives each row an equal share of the
    // columns. From (10, 10) to (16, 12) the step is 6 * 65536 / 3, two columns a row: 10-11,
    // 12-13, 14-15, with column 16 left out. Truncation towards zero keeps every run between the
    // two ends.
    int64_t step = (int64_t{x1} - x0) * line_one / (int64_t{y1} - y0 + 1);
    int64_t position = int64_t{x0} * line_one + line_half;
    for (int64_t y = y0; y <= y1; ++y) {
        int64_t next = position + step;
        draw_run(canvas, y, position / line_one, next / line_one, colour);
        position = next;
    }
}

// Each side passes or fails the limits alone: with xa = 1 the three sides touching that column
// vanish and the one at xb stays. The horizontal runs stop short of the larger x, so the vertical
// side there supplies its corners.
void draw_rectangle_outline(int16_t xa, int16_t ya, int16_t xb, int16_t yb, uint32_t colour, const Canvas& canvas) {
    draw_line(xa, ya, xb, ya, colour, canvas, 0, 0, canvas.width, canvas.height);
    draw_line(xa, ya, xa, yb, colour, canvas, 0, 0, canvas.width, canvas.height);
    draw_line(xa, yb, xb, yb, colour, canvas, 0, 0, canvas.width, canvas.height);
    draw_line(xb, ya, xb, yb, colour, canvas, 0, 0, canvas.width, canvas.height);
}

void draw_marker(float x, float y, uint32_t colour, int32_t id, const Canvas& canvas, int32_t* face_ids) {
    int32_t cx = round_to_int(x);
    int32_t cy = round_to_int(y);
    // The square reaches from 3 before the centre to 2 after it, so centre 6 covers 3 to 8.
    if (cx > 5 && cx <= canvas.width - 4 && cy > 5 && cy <= canvas.height - 4)
        fill_marker_square(canvas, face_ids, cx, cy, colour, id);
}

void draw_point_markers(const Float3* points, uint32_t n, const Canvas& canvas, int32_t* face_ids) {
    for (uint32_t i = 0; i < n; ++i) {
        int32_t cx = round_to_int(points[i].x);
        int32_t cy = round_to_int(points[i].y);
        // These limits differ from draw_marker's: centres 4 to width - 5 pass. Where squares
        // overlap, the later point takes both the colour and the id.
        if (cx >= 4 && cx < canvas.width - 4 && cy >= 4 && cy < canvas.height - 4)
            fill_marker_square(canvas, face_ids, cx, cy, point_marker_colour, static_cast<int32_t>(i));
    }
}

void clear_face_ids(int32_t* face_ids, int width, int height) {
    // A negative size would turn into a huge count once cast to size_t.
    if (width <= 0 || height <= 0) return;
    std::fill_n(face_ids, static_cast<std::size_t>(width) * static_cast<std::size_t>(height), -1);
}

bool point_in_box(int16_t x, int16_t y, int16_t ax, int16_t ay, int16_t bx, int16_t by) {
    return in_half_open_range(x, ax, bx) && in_half_open_range(y, ay, by);
}

}  // namespace veltrana
