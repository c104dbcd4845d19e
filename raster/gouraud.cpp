// Gouraud shading: colours given at the corners and interpolated linearly across the triangle,
// alone (modes 0 and 2, depth z * 256) or multiplying a texture (mode 6, depth z * 128).
#include <algorithm>
#include <cstdint>

#include <emmintrin.h>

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
    int32_t reciprocal = dy > 0 ? reciprocal_32768(dy) : 0;
    for (int i = 0; i < gouraud_values; ++i) {
        edge.value[i] = from.value[i] * (1 << walk_fraction_bits);
        edge.step[i] = (word_difference(to.value[i], from.value[i]) * reciprocal) >> 7;
    }
    return edge;
}

// Depth and the channels (8 fraction bits) at a run's first pixel, and their steps per pixel.
struct GouraudRun {
    int32_t z, z_step;
    int32_t channel[3], channel_step[3];
};

// Four pixels from the channels' lanes (8 fraction bits): each integer part limited to
// 0..255 by the saturating packs, then the bytes interleaved as blue, green, red, 0.
__m128i gouraud_pixels(const __m128i (&channel)[3]) {
    const __m128i zero = _mm_setzero_si128();
    __m128i blue_green = _mm_packs_epi32(_mm_srai_epi32(channel[0], walk_fraction_bits),
                                         _mm_srai_epi32(channel[1], walk_fraction_bits));
    __m128i red = _mm_packs_epi32(_mm_srai_epi32(channel[2], walk_fraction_bits), zero);
    __m128i bytes = _mm_packus_epi16(blue_green, red);  // b0..b3, g0..g3, r0..r3, 0..0
    __m128i blue_and_green = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 4));  // b0 g0 b1 g1 ...
    __m128i red_and_zero = _mm_unpacklo_epi8(_mm_srli_si128(bytes, 8), zero);     // r0 0 r1 0 ...
    return _mm_unpacklo_epi16(blue_and_green, red_and_zero);
}

// `count` pixels from `pixels` on, in groups of four lanes: each pixel nearer than its stored
// depth takes its depth and colour. A last group shorter than four stores its other lanes
// back unchanged where the row has room for them (`room` pixels from `pixels` on); past the
// row's end its pixels are done one at a time with the values the lanes would have had.
void shade_gouraud_run(uint32_t* pixels, uint32_t* depth, int32_t count, int32_t room, const GouraudRun& run) {
    __m128i z = lanes_from(run.z, run.z_step);
    const __m128i z_group_step = _mm_set1_epi32(wrapping_multiply(run.z_step, 4));
    __m128i channel[3], channel_group_step[3];
    for (int c = 0; c < 3; ++c) {
        channel[c] = lanes_from(run.channel[c], run.channel_step[c]);
        channel_group_step[c] = _mm_set1_epi32(wrapping_multiply(run.channel_step[c], 4));
    }
    int32_t i = 0;
    for (; i < count; i += 4) {
        bool whole_group = i + 4 <= count;
        if (!whole_group && i + 4 > room) break;
        auto* depth_group = reinterpret_cast<__m128i*>(depth + i);
        auto* pixel_group = reinterpret_cast<__m128i*>(pixels + i);
        __m128i stored = _mm_loadu_si128(depth_group);
        __m128i nearer = _mm_cmplt_epi32(z, stored);
        if (!whole_group) nearer = _mm_and_si128(nearer, lanes_below(count - i));
        if (_mm_movemask_epi8(nearer) != 0) {
            __m128i colour = gouraud_pixels(channel);
            _mm_storeu_si128(depth_group, select_bits(nearer, z, stored));
            _mm_storeu_si128(pixel_group, select_bits(nearer, colour, _mm_loadu_si128(pixel_group)));
        }
        z = _mm_add_epi32(z, z_group_step);
        for (int c = 0; c < 3; ++c) channel[c] = _mm_add_epi32(channel[c], channel_group_step[c]);
    }
    for (; i < count; ++i) {
        int32_t pixel_z = wrapping_add(run.z, wrapping_multiply(run.z_step, i));
        if (pixel_z >= static_cast<int32_t>(depth[i])) continue;
        depth[i] = static_cast<uint32_t>(pixel_z);
        uint32_t channel_value[3];
        for (int c = 0; c < 3; ++c)
            channel_value[c] =
                clamp_channel(wrapping_add(run.channel[c], wrapping_multiply(run.channel_step[c], i)) >> walk_fraction_bits);
        pixels[i] = bgr_pixel(channel_value[0], channel_value[1], channel_value[2]);
    }
}

// Ends carry x and z * 256 in their first two values, the channels' integer parts after them.
void gouraud_span(const SpanRows& rows, int32_t y, const int32_t* left, const int32_t* right) {
    if (!order_span_ends(left, right, rows.width)) return;
    int32_t x_l = left[0] >> walk_fraction_bits, x_r = right[0] >> walk_fraction_bits;
    int32_t reciprocal = reciprocal_32768(x_r - x_l);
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
    GouraudRun run{z, z_step, {}, {}};
    for (int c = 0; c < 3; ++c) {
        run.channel[c] = channel[c] * (1 << walk_fraction_bits);
        run.channel_step[c] = channel_step[c];
    }
    std::size_t at = pixel_index(rows, x_l, y);
    shade_gouraud_run(rows.pixels + at, rows.depth + at, x_r - x_l, rows.width - x_l, run);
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
