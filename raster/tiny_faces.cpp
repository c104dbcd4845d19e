// Tiny Gouraud faces: the row walk's edge and span values worked out only for the rows and
// pixels drawn, as value + step * count, which is what stepping count times gives in 32 bits.
#include "raster/tiny_faces.h"

#include <algorithm>
#include <cstdint>

#include "raster/integer_walk.h"

namespace veltrana {

namespace {

// Draws a small shaded triangle without carrying running edge values from row to row. The corners
// are sorted by row, then each visible row finds the two edges it crosses and computes just their
// columns. Rows that are empty or wholly off the sides stop there; the rest get full edge values,
// span steps and a depth-tested pixel loop. The entry point at the end sends larger triangles to
// the general walk instead.
constexpr int tiny_values = 5;  // x, z * 256, blue, green, red
using TinyCorner = WalkCorner<tiny_values>;

// An edge's values at `rows` rows below its first corner, as the walk's edges step them.
struct EdgeValues {
    int32_t value[tiny_values];
};

// The shift by 7 leaves 8 of the reciprocal's 15 fraction bits, so a step is in 1/256 units. A
// difference of 3 with reciprocal 8192 (four rows) gives 24576 >> 7 = 192, or 0.75 a row. The edge
// must have a positive height.
EdgeValues edge_values(const TinyCorner& from, const TinyCorner& to, int32_t rows) {
    int32_t reciprocal = reciprocal_32768(to.y - from.y);
    EdgeValues at{};
    for (int i = 0; i < tiny_values; ++i) {
        int32_t step = (word_difference(to.value[i], from.value[i]) * reciprocal) >> 7;
        at.value[i] = wrapping_add(from.value[i] * (1 << walk_fraction_bits), wrapping_multiply(step, rows));
    }
    return at;
}

// Same arithmetic as value 0 of edge_values, so a row can be rejected before its other four values
// are computed. The last shift rounds down, also for negative columns.
int32_t edge_x(const TinyCorner& from, const TinyCorner& to, int32_t rows) {
    int32_t step = (word_difference(to.value[0], from.value[0]) * reciprocal_32768(to.y - from.y)) >> 7;
    return wrapping_add(from.value[0] * (1 << walk_fraction_bits), wrapping_multiply(step, rows)) >> walk_fraction_bits;
}

// Shifts as unsigned because the value may be negative.
int32_t shifted_up(int32_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(value) << walk_fraction_bits);
}

// One end of a row's span: the edge it lies on and the rows walked along it.
struct SpanEnd {
    // Borrowed from the caller's corner array, which must outlive the span.
    const TinyCorner *from, *to;
    int32_t rows, x;
};

// The channels at the span's first drawn pixel and their steps, as the walk's spans set them.
struct SpanChannels {
    int32_t start[3], step[3];
};

SpanChannels span_channels(const EdgeValues& left, const EdgeValues& right, int32_t reciprocal, int32_t clipped) {
    SpanChannels channels{};
    for (int c = 0; c < 3; ++c) {
        int32_t left_channel = left.value[2 + c] >> walk_fraction_bits;
        int32_t right_channel = right.value[2 + c] >> walk_fraction_bits;
        int32_t step = wrapping_multiply(wrapping_add(right_channel, -left_channel), reciprocal) >> 7;
        channels.step[c] = step;
        // The clipped advance loses its fraction before it is added: step 192 over 3 clipped
        // pixels is 576 >> 8 = 2 whole levels.
        channels.start[c] = shifted_up(wrapping_add(left_channel, wrapping_multiply(step, clipped) >> walk_fraction_bits));
    }
    return channels;
}

uint32_t pixel_colour(const SpanChannels& channels, int32_t i) {
    uint32_t colour = 0;
    for (int c = 0; c < 3; ++c) {
        int32_t channel = wrapping_add(channels.start[c], wrapping_multiply(channels.step[c], i)) >> walk_fraction_bits;
        colour |= static_cast<uint32_t>(std::clamp(channel, 0, 255)) << (8 * c);
    }
    return colour;
}

bool draw_tiny_span(const SpanEnd& l, const SpanEnd& r, const SpanRows& rows, int32_t y) {
    const EdgeValues left = edge_values(*l.from, *l.to, l.rows), right = edge_values(*r.from, *r.to, r.rows);
    int32_t reciprocal = reciprocal_32768(r.x - l.x);
    // Depth already carries 8 fraction bits, so the full 15 are shifted out; the product can
    // exceed 32 bits.
    int32_t z_step = static_cast<int32_t>((int64_t{right.value[1]} - left.value[1]) * reciprocal >> 15);
    int32_t clipped = std::max(0, -l.x);
    const SpanChannels channels = span_channels(left, right, reciprocal, clipped);
    int32_t z = wrapping_add(left.value[1], wrapping_multiply(z_step, clipped));
    bool wrote = false;
    std::size_t at = pixel_index(rows, l.x + clipped, y);
    // The right column is excluded, and z advances on skipped pixels too.
    for (int32_t i = 0, count = std::min(r.x, rows.width) - (l.x + clipped); i < count; ++i, z = wrapping_add(z, z_step)) {
        // Smaller depth wins; a tie keeps the stored pixel.
        if (z >= static_cast<int32_t>(rows.depth[at + i])) continue;
        rows.depth[at + i] = static_cast<uint32_t>(z);
        rows.pixels[at + i] = pixel_colour(channels, i);
        wrote = true;
    }
    return wrote;
}

}  // namespace

bool is_tiny_face(const TriangleCorners& c) {
    auto [x_min, x_max] = std::minmax({c.p[0].x, c.p[1].x, c.p[2].x});
    auto [y_min, y_max] = std::minmax({c.p[0].y, c.p[1].y, c.p[2].y});
    return y_max - y_min <= tiny_face_rows && x_max - x_min <= tiny_face_columns;
}

bool draw_tiny_gouraud_triangle(const TriangleCorners& corners, const VertexColour (&colours)[3], const Band& band,
                                const PixelTarget& target) {
    TinyCorner v[3];
    for (int k = 0; k < 3; ++k) {
        const VertexColour& c = colours[k];
        v[k] = {corners.p[k].y, {corners.p[k].x, corners.z[k], c.blue, c.green, c.red}};
    }
    sort_corners_by_row(v);
    const SpanRows rows = span_rows(band, target);
    bool wrote = false;
    for (int32_t y = std::max(v[0].y, rows.row_start), last = std::min(v[2].y, rows.row_end); y < last; ++y) {
        // With corners on rows 10, 12 and 15, rows 10 and 11 use the first short edge and 12 to 14
        // the second. Neither can have zero height here.
        int part = y < v[1].y ? 0 : 1;
        SpanEnd left{&v[0], &v[2], y - v[0].y, 0}, right{&v[part], &v[part + 1], y - v[part].y, 0};
        left.x = edge_x(*left.from, *left.to, left.rows);
        right.x = edge_x(*right.from, *right.to, right.rows);
        // Swapping whole ends keeps each edge with its own row count.
        if (left.x > right.x) std::swap(left, right);
        // Guarantees draw_tiny_span a positive length to take the reciprocal of.
        if (left.x == right.x || left.x >= rows.width || right.x <= 0) continue;
        wrote |= draw_tiny_span(left, right, rows, y);
    }
    return wrote;
}

bool draw_gouraud_pixels(const TriangleCorners& corners, const VertexColour (&colours)[3], const Band& band,
                         const PixelTarget& target, ShadingLanes width) {
    if (is_tiny_face(corners)) return draw_tiny_gouraud_triangle(corners, colours, band, target);
    return walk_gouraud_triangle(corners, colours, band, target, width);
}

}  // namespace veltrana
