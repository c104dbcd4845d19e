// Tiny Gouraud faces: the row walk's edge and span values worked out only for the rows and
// pixels drawn, as value + step * count, which is what stepping count times gives in 32 bits.
#include "raster/tiny_faces.h"

#include <algorithm>
#include <cstdint>

#include "raster/integer_walk.h"

namespace veltrana {

namespace {

constexpr int tiny_values = 5;  // x, z * 256, blue, green, red
using TinyCorner = WalkCorner<tiny_values>;

// trunc(32768 / dy) for the rows of a tiny face, 0 for none.
constexpr int32_t row_reciprocals[tiny_triangle_rows + 1] = {0, 32768, 16384, 10922, 8192};

// An edge's value i at `rows` rows below its first corner, as the walk's edges step it.
int32_t edge_value(const TinyCorner& from, const TinyCorner& to, int i, int32_t rows) {
    int32_t step = (word_difference(to.value[i], from.value[i]) * row_reciprocals[to.y - from.y]) >> 7;
    return wrapping_add(from.value[i] * (1 << walk_fraction_bits), wrapping_multiply(step, rows));
}

int32_t shifted_up(int32_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(value) << walk_fraction_bits);
}

// The span between the row's two edges, `left` and `right` already ordered by column.
struct TinySpan {
    const TinyCorner *left_from, *left_to, *right_from, *right_to;
    int32_t left_rows, right_rows;
    int32_t x_l, x_r;
};

uint32_t span_colour(const TinySpan& s, int32_t reciprocal, int32_t pixel) {
    uint32_t colour = 0;
    for (int c = 0; c < 3; ++c) {
        int32_t left = edge_value(*s.left_from, *s.left_to, 2 + c, s.left_rows) >> walk_fraction_bits;
        int32_t right = edge_value(*s.right_from, *s.right_to, 2 + c, s.right_rows) >> walk_fraction_bits;
        int32_t step = wrapping_multiply(wrapping_add(right, -left), reciprocal) >> 7;
        int32_t clipped = std::max(0, -s.x_l);
        int32_t start = shifted_up(wrapping_add(left, wrapping_multiply(step, clipped) >> walk_fraction_bits));
        int32_t channel = wrapping_add(start, wrapping_multiply(step, pixel - clipped)) >> walk_fraction_bits;
        colour |= static_cast<uint32_t>(std::clamp(channel, 0, 255)) << (8 * c);
    }
    return colour;
}

bool draw_tiny_span(const TinySpan& s, const SpanRows& rows, int32_t y) {
    int32_t reciprocal = reciprocal_32768(s.x_r - s.x_l);
    int32_t z_l = edge_value(*s.left_from, *s.left_to, 1, s.left_rows);
    int32_t z_r = edge_value(*s.right_from, *s.right_to, 1, s.right_rows);
    int32_t z_step = static_cast<int32_t>((int64_t{z_r} - z_l) * reciprocal >> 15);
    bool wrote = false;
    for (int32_t x = std::max(0, s.x_l), end = std::min(s.x_r, rows.width); x < end; ++x) {
        int32_t z = wrapping_add(z_l, wrapping_multiply(z_step, x - s.x_l));
        std::size_t at = pixel_index(rows, x, y);
        if (z >= static_cast<int32_t>(rows.depth[at])) continue;
        rows.depth[at] = static_cast<uint32_t>(z);
        rows.pixels[at] = span_colour(s, reciprocal, x - s.x_l);
        wrote = true;
    }
    return wrote;
}

}  // namespace

bool is_tiny_face(const TriangleCorners& c) {
    auto [x_min, x_max] = std::minmax({c.p[0].x, c.p[1].x, c.p[2].x});
    auto [y_min, y_max] = std::minmax({c.p[0].y, c.p[1].y, c.p[2].y});
    return y_max - y_min <= tiny_triangle_rows && x_max - x_min <= tiny_face_columns;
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
        int part = y < v[1].y ? 0 : 1;
        TinySpan s{&v[0], &v[2], &v[part], &v[part + 1], y - v[0].y, y - v[part].y, 0, 0};
        s.x_l = edge_value(v[0], v[2], 0, s.left_rows) >> walk_fraction_bits;
        s.x_r = edge_value(v[part], v[part + 1], 0, s.right_rows) >> walk_fraction_bits;
        if (s.x_l > s.x_r) {
            std::swap(s.left_from, s.right_from);
            std::swap(s.left_to, s.right_to);
            std::swap(s.left_rows, s.right_rows);
            std::swap(s.x_l, s.x_r);
        }
        if (s.x_l == s.x_r || s.x_l >= rows.width || s.x_r <= 0) continue;
        wrote |= draw_tiny_span(s, rows, y);
    }
    return wrote;
}

bool draw_gouraud_pixels(const TriangleCorners& corners, const VertexColour (&colours)[3], const Band& band,
                         const PixelTarget& target, ShadingLanes width) {
    if (is_tiny_face(corners)) return draw_tiny_gouraud_triangle(corners, colours, band, target);
    return walk_gouraud_triangle(corners, colours, band, target, width);
}

}  // namespace veltrana
