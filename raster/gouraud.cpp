// Gouraud shading: colours given at the corners and interpolated linearly across the triangle,
// alone (modes 0 and 2, depth z * 256) or multiplying a texture (mode 6, depth z * 128).
#include <algorithm>
#include <cstdint>

#include "raster/integer_walk.h"
#include "raster/raster.h"

namespace veltrana {

namespace {

uint32_t clamp_channel(int32_t channel) { return static_cast<uint32_t>(std::clamp(channel, 0, 255)); }

uint32_t bgr_pixel(uint32_t blue, uint32_t green, uint32_t red) { return blue | (green << 8) | (red << 16); }

// ---- modes 0 and 2: x, z, blue, green, red; one reciprocal per edge and per span ----

constexpr int gouraud_values = 5;
using GouraudCorner = WalkCorner<gouraud_values>;
using GouraudEdge = WalkEdge<gouraud_values>;

// The difference over dy with 8 fraction bits: (d * trunc(32768 / dy)) >> 7.
GouraudEdge gouraud_edge(const GouraudCorner& from, const GouraudCorner& to) {
    GouraudEdge edge{};
    int32_t dy = to.y - from.y;
    int32_t reciprocal = dy > 0 ? 32768 / dy : 0;
    for (int i = 0; i < gouraud_values; ++i) {
        edge.value[i] = from.value[i] * (1 << walk_fraction_bits);
        edge.step[i] = (word_difference(to.value[i], from.value[i]) * reciprocal) >> 7;
    }
    return edge;
}

// Ends carry x and z * 256 in their first two values, the channels' integer parts after them.
void gouraud_span(const SpanRows& rows, int32_t y, const int32_t* left, const int32_t* right) {
    if (!order_span_ends(left, right, rows.width)) return;
    int32_t x_l = left[0] >> walk_fraction_bits, x_r = right[0] >> walk_fraction_bits;
    int32_t reciprocal = 32768 / (x_r - x_l);
    // The depth difference times the reciprocal passes 32 bits on deep triangles: taken in 64.
    auto z_step = static_cast<int32_t>((int64_t{right[1]} - left[1]) * reciprocal >> 15);
    int32_t z = left[1];
    int32_t channel[3], channel_step[3];
    for (int c = 0; c < 3; ++c) {
        int32_t left_channel = left[2 + c] >> walk_fraction_bits, right_channel = right[2 + c] >> walk_fraction_bits;
        channel_step[c] = ((right_channel - left_channel) * reciprocal) >> 7;
        channel[c] = left_channel;
    }
    if (x_l <= 0) {
        int32_t k = -x_l;
        z = wrapping_add(z, wrapping_multiply(z_step, k));
        for (int c = 0; c < 3; ++c) channel[c] += wrapping_multiply(channel_step[c], k) >> walk_fraction_bits;
        x_l = 0;
    }
    x_r = std::min(x_r, rows.width);
    for (int c = 0; c < 3; ++c) channel[c] *= 1 << walk_fraction_bits;
    std::size_t at = pixel_index(rows, x_l, y);
    for (int32_t x = x_l; x < x_r; ++x, ++at) {
        if (z < static_cast<int32_t>(rows.depth[at])) {
            rows.depth[at] = static_cast<uint32_t>(z);
            rows.pixels[at] = bgr_pixel(clamp_channel(channel[0] >> walk_fraction_bits),
                                        clamp_channel(channel[1] >> walk_fraction_bits),
                                        clamp_channel(channel[2] >> walk_fraction_bits));
        }
        z = wrapping_add(z, z_step);
        for (int c = 0; c < 3; ++c) channel[c] = wrapping_add(channel[c], channel_step[c]);
    }
}

// ---- mode 6: x, u, v, z, blue, green, red; one division per value per edge and per span ----

constexpr int textured_values = 7;
constexpr int textured_depth = 3;
constexpr int textured_depth_bits = 7;
using TexturedCorner = WalkCorner<textured_values>;
using TexturedEdge = WalkEdge<textured_values>;

TexturedEdge gouraud_textured_edge(const TexturedCorner& from, const TexturedCorner& to) {
    TexturedEdge edge{};
    int32_t dy = to.y - from.y;
    for (int i = 0; i < textured_values; ++i) {
        int32_t scale = 1 << (i == textured_depth ? textured_depth_bits : walk_fraction_bits);
        edge.value[i] = from.value[i] * scale;
        edge.step[i] = dy > 0 ? word_difference(to.value[i], from.value[i]) * scale / dy : 0;
    }
    return edge;
}

// Ends carry x with 8 fraction bits, u, v and the channels likewise, z * 128.
void gouraud_textured_span(const SpanRows& rows, const uint32_t* texture, int32_t y, const int32_t* left,
                           const int32_t* right) {
    if (!order_span_ends(left, right, rows.width)) return;
    int32_t x_l = left[0] >> walk_fraction_bits, x_r = right[0] >> walk_fraction_bits;
    int32_t value[textured_values], step[textured_values];
    for (int i = 1; i < textured_values; ++i) {
        step[i] = (right[i] - left[i]) / (x_r - x_l);
        value[i] = left[i];
    }
    if (x_l <= 0) {
        for (int i = 1; i < textured_values; ++i) value[i] = wrapping_add(value[i], wrapping_multiply(step[i], -x_l));
        x_l = 0;
    }
    x_r = std::min(x_r, rows.width);
    std::size_t at = pixel_index(rows, x_l, y);
    for (int32_t x = x_l; x < x_r; ++x, ++at) {
        int32_t z = value[textured_depth];
        if (z < static_cast<int32_t>(rows.depth[at])) {
            uint32_t texel = texture[wrapped_texel_index(value[1], value[2])];
            rows.depth[at] = static_cast<uint32_t>(z);
            uint32_t shaded[3];
            for (int c = 0; c < 3; ++c) {
                uint32_t colour = clamp_channel(value[4 + c] >> walk_fraction_bits);
                shaded[c] = (((texel >> (8 * c)) & 0xFF) * colour) >> 8;
            }
            rows.pixels[at] = bgr_pixel(shaded[0], shaded[1], shaded[2]);
        }
        for (int i = 1; i < textured_values; ++i) value[i] = wrapping_add(value[i], step[i]);
    }
}

}  // namespace

void draw_gouraud_triangle(const TriangleCorners& corners, const VertexColour (&colours)[3], const Band& band,
                           const PixelTarget& target) {
    GouraudCorner v[3];
    for (int k = 0; k < 3; ++k) {
        const VertexColour& c = colours[k];
        v[k] = {corners.p[k].y, {corners.p[k].x, corners.z[k], c.blue, c.green, c.red}};
    }
    SpanRows rows = span_rows(band, target);
    walk_triangle(v, rows, gouraud_edge, [&rows](int32_t y, const int32_t* a, const int32_t* b) {
        gouraud_span(rows, y, a, b);
    });
}

void draw_gouraud_textured_triangle(const TriangleCorners& corners, const VertexColour (&colours)[3],
                                    const MapCoord (&coords)[3], const uint32_t* texture, const Band& band,
                                    const PixelTarget& target) {
    TexturedCorner v[3];
    for (int k = 0; k < 3; ++k) {
        const VertexColour& c = colours[k];
        int32_t u = static_cast<int32_t>(coords[k] & 0xFFFF), row = static_cast<int32_t>(coords[k] >> 16);
        v[k] = {corners.p[k].y, {corners.p[k].x, u, row, corners.z[k], c.blue, c.green, c.red}};
    }
    SpanRows rows = span_rows(band, target);
    walk_triangle(v, rows, gouraud_textured_edge, [&rows, texture](int32_t y, const int32_t* a, const int32_t* b) {
        gouraud_textured_span(rows, texture, y, a, b);
    });
}

}  // namespace veltrana
