// Gouraud shading: colours given at the corners and interpolated linearly across the triangle,
// alone (modes 0 and 2, depth z * 256) or multiplying a texture (mode 6, depth z * 128).
#include <algorithm>
#include <cstdint>

#include <immintrin.h>

#include "raster/depth_blocks.h"
#include "raster/integer_walk.h"
#include "raster/raster.h"

namespace veltrana {

namespace {

uint32_t clamp_channel(int32_t channel) { return static_cast<uint32_t>(std::clamp(channel, 0, 255)); }

uint32_t bgr_pixel(uint32_t blue, uint32_t green, uint32_t red) { return blue | (green << 8) | (red << 16); }

// ---- modes 0 and 2: x, z, blue, green, red; one reciprocal per edge and per span ----

constexpr int gouraud_values = 5;
using GouraudCorner = WalkCorner<gouraud_values>;

// Where an edge meets a row: x and depth (z * 256) with 8 fraction bits, and the channels
// blue, green, red likewise in the first three of four lanes (the fourth stays 0).
struct GouraudEnd {
    int32_t x, z;
    __m128i colour;
};

struct GouraudEdge {
    GouraudEnd value, step;
};

// Lane by lane products, wrapped to 32 bits, with the instructions every x86-64 has.
__m128i multiply_lanes(__m128i a, __m128i b) {
    __m128i even = _mm_mul_epu32(a, b);
    __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

void advance_edge(GouraudEdge& edge) {
    edge.value.x = wrapping_add(edge.value.x, edge.step.x);
    edge.value.z = wrapping_add(edge.value.z, edge.step.z);
    edge.value.colour = _mm_add_epi32(edge.value.colour, edge.step.colour);
}

void advance_edge(GouraudEdge& edge, int32_t k) {
    edge.value.x = wrapping_add(edge.value.x, wrapping_multiply(edge.step.x, k));
    edge.value.z = wrapping_add(edge.value.z, wrapping_multiply(edge.step.z, k));
    edge.value.colour = _mm_add_epi32(edge.value.colour, multiply_lanes(edge.step.colour, _mm_set1_epi32(k)));
}

// The difference over dy with 8 fraction bits: (d * trunc(32768 / dy)) >> 7.
GouraudEdge gouraud_edge(const GouraudCorner& from, const GouraudCorner& to) {
    int32_t dy = to.y - from.y;
    int32_t reciprocal = dy > 0 ? reciprocal_32768(dy) : 0;
    int32_t value[gouraud_values], step[gouraud_values];
    for (int i = 0; i < gouraud_values; ++i) {
        value[i] = from.value[i] * (1 << walk_fraction_bits);
        step[i] = (word_difference(to.value[i], from.value[i]) * reciprocal) >> 7;
    }
    return {{value[0], value[1], _mm_setr_epi32(value[2], value[3], value[4], 0)},
            {step[0], step[1], _mm_setr_epi32(step[2], step[3], step[4], 0)}};
}

// A span's pixels after the clips: the first one's index, their count and the pixels from the
// first to the row's end; the reciprocal of the unclipped length and the pixels the left clip
// passed; the depth (z * 256) at the first pixel and its step per pixel.
struct GouraudSpan {
    std::size_t at;
    int32_t count, room;
    int32_t reciprocal, clipped;
    int32_t z, z_step;
};

// The ends ordered left to right; false when the span draws nothing.
bool clip_gouraud_span(const SpanRows& rows, int32_t y, GouraudEnd& left, GouraudEnd& right, GouraudSpan& span) {
    int32_t x_l = left.x >> walk_fraction_bits, x_r = right.x >> walk_fraction_bits;
    if (x_l > x_r) {
        std::swap(left, right);
        std::swap(x_l, x_r);
    }
    if (x_l == x_r || x_l >= rows.width || x_r <= 0) return false;
    span.reciprocal = reciprocal_32768(x_r - x_l);
    // The depth difference times the reciprocal passes 32 bits on deep triangles: taken in 64.
    span.z_step = static_cast<int32_t>((int64_t{right.z} - left.z) * span.reciprocal >> 15);
    span.clipped = std::max(0, -x_l);
    span.z = wrapping_add(left.z, wrapping_multiply(span.z_step, span.clipped));
    x_l = std::max(0, x_l);
    span.at = pixel_index(rows, x_l, y);
    span.count = std::min(x_r, rows.width) - x_l;
    span.room = rows.width - x_l;
    return true;
}

// The channels (8 fraction bits) at the span's first pixel and their steps per pixel, in the
// lanes of GouraudEnd::colour.
struct GouraudChannels {
    __m128i start, step;
};

// `Multiply` gives lane by lane products wrapped to 32 bits.
template <__m128i (*Multiply)(__m128i, __m128i)>
GouraudChannels span_channels(const GouraudEnd& left, const GouraudEnd& right, const GouraudSpan& span) {
    __m128i left_channel = _mm_srai_epi32(left.colour, walk_fraction_bits);
    __m128i right_channel = _mm_srai_epi32(right.colour, walk_fraction_bits);
    __m128i difference = _mm_sub_epi32(right_channel, left_channel);
    __m128i step = _mm_srai_epi32(Multiply(difference, _mm_set1_epi32(span.reciprocal)), 7);
    __m128i clip = _mm_srai_epi32(Multiply(step, _mm_set1_epi32(span.clipped)), walk_fraction_bits);
    return {_mm_slli_epi32(_mm_add_epi32(left_channel, clip), walk_fraction_bits), step};
}

GouraudChannels gouraud_channels(const GouraudEnd& left, const GouraudEnd& right, const GouraudSpan& span) {
    return span_channels<multiply_lanes>(left, right, span);
}

int32_t gouraud_depth(const GouraudSpan& span, int32_t i) {
    return wrapping_add(span.z, wrapping_multiply(span.z_step, i));
}

// The channels at pixel `first`, each in four lanes for pixels first .. first + 3, with their
// step over four pixels.
struct FourChannels {
    __m128i lanes[3], group_step[3];
};

__m128i lane_everywhere(__m128i lanes, int c) {
    return c == 0 ? _mm_shuffle_epi32(lanes, _MM_SHUFFLE(0, 0, 0, 0))
                  : (c == 1 ? _mm_shuffle_epi32(lanes, _MM_SHUFFLE(1, 1, 1, 1))
                            : _mm_shuffle_epi32(lanes, _MM_SHUFFLE(2, 2, 2, 2)));
}

FourChannels four_channels(const GouraudChannels& channels, int32_t first) {
    __m128i at_first = _mm_add_epi32(channels.start, multiply_lanes(channels.step, _mm_set1_epi32(first)));
    FourChannels four{};
    for (int c = 0; c < 3; ++c) {
        __m128i step = lane_everywhere(channels.step, c);
        __m128i steps = _mm_slli_si128(step, 4);                // 0, s, s, s
        steps = _mm_add_epi32(steps, _mm_slli_si128(steps, 4));  // 0, s, 2s, 2s
        steps = _mm_add_epi32(steps, _mm_slli_si128(steps, 8));  // 0, s, 2s, 3s
        four.lanes[c] = _mm_add_epi32(lane_everywhere(at_first, c), steps);
        four.group_step[c] = _mm_slli_epi32(step, 2);
    }
    return four;
}

void advance_four(FourChannels& four) {
    for (int c = 0; c < 3; ++c) four.lanes[c] = _mm_add_epi32(four.lanes[c], four.group_step[c]);
}

// Four pixels: each channel's integer part limited to 0..255 by the saturating packs, then
// the bytes interleaved as blue, green, red, 0.
__m128i gouraud_pixels(const FourChannels& four) {
    __m128i lanes[3];
    for (int c = 0; c < 3; ++c) lanes[c] = _mm_srai_epi32(four.lanes[c], walk_fraction_bits);
    const __m128i zero = _mm_setzero_si128();
    __m128i blue_green = _mm_packs_epi32(lanes[0], lanes[1]);
    __m128i red = _mm_packs_epi32(lanes[2], zero);
    __m128i bytes = _mm_packus_epi16(blue_green, red);  // b0..b3, g0..g3, r0..r3, 0..0
    __m128i blue_and_green = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 4));  // b0 g0 b1 g1 ...
    __m128i red_and_zero = _mm_unpacklo_epi8(_mm_srli_si128(bytes, 8), zero);     // r0 0 r1 0 ...
    return _mm_unpacklo_epi16(blue_and_green, red_and_zero);
}

__m128i load_lanes(const uint32_t* words) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(words)); }

void store_lanes(uint32_t* words, __m128i mask, __m128i chosen, __m128i kept) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words), select_bits(mask, chosen, kept));
}

// The span's pixels from pixel `first` on, four at a time while the row has room for a group:
// the lanes of the span that are nearer than their stored depth take their depth and colour,
// the others (and those past the span) are stored back unchanged. Past the row's end the last
// pixels are drawn one at a time. True when a pixel took its depth.
bool gouraud_groups_of_four(const GouraudSpan& span, const GouraudChannels& channels, int32_t first,
                            uint32_t* pixels, uint32_t* depth) {
    FourChannels four = four_channels(channels, first);
    __m128i z = lanes_from(gouraud_depth(span, first), span.z_step);
    const __m128i z_group_step = _mm_set1_epi32(wrapping_multiply(span.z_step, 4));
    __m128i written = _mm_setzero_si128();
    int32_t i = first;
    for (; i < span.count && i + 4 <= span.room; i += 4) {
        __m128i stored = load_lanes(depth + i);
        __m128i nearer = _mm_and_si128(lanes_below(span.count - i), _mm_cmplt_epi32(z, stored));
        store_lanes(depth + i, nearer, z, stored);
        store_lanes(pixels + i, nearer, gouraud_pixels(four), load_lanes(pixels + i));
        written = _mm_or_si128(written, nearer);
        z = _mm_add_epi32(z, z_group_step);
        advance_four(four);
    }
    bool wrote = _mm_movemask_epi8(written) != 0;
    alignas(16) uint32_t colours[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(colours), gouraud_pixels(four));
    for (int k = 0; i < span.count; ++i, ++k) {
        int32_t pixel_z = gouraud_depth(span, i);
        if (pixel_z >= static_cast<int32_t>(depth[i])) continue;
        depth[i] = static_cast<uint32_t>(pixel_z);
        pixels[i] = colours[k];
        wrote = true;
    }
    return wrote;
}

// Each pixel nearer than its stored depth takes its depth and colour; true when one did.
bool gouraud_span(const SpanRows& rows, int32_t y, GouraudEnd left, GouraudEnd right) {
    GouraudSpan span;
    if (!clip_gouraud_span(rows, y, left, right, span)) return false;
    return gouraud_groups_of_four(span, gouraud_channels(left, right, span), 0, rows.pixels + span.at,
                                  rows.depth + span.at);
}

// ---- the same spans eight pixels at a time, for processors with AVX2 ----

VELTRANA_EIGHT_LANES __m128i multiply_lanes_eight(__m128i a, __m128i b) { return _mm_mullo_epi32(a, b); }

// One channel of eight pixels from the span's first, and its step over eight pixels.
struct EightChannel {
    __m256i lanes, group_step;
};

VELTRANA_EIGHT_LANES EightChannel eight_channel(__m128i start, __m128i step) {
    __m256i steps = _mm256_broadcastd_epi32(step);
    __m256i lanes = _mm256_mullo_epi32(steps, _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    return {_mm256_add_epi32(_mm256_broadcastd_epi32(start), lanes), _mm256_slli_epi32(steps, 3)};
}

// The interpolated channels of eight pixels packed as gouraud_pixels packs four: each
// channel's integer part limited to 0..255, bytes blue, green, red, 0.
VELTRANA_EIGHT_LANES __m256i gouraud_eight_pixels(__m256i blue, __m256i green, __m256i red) {
    __m256i b = _mm256_srai_epi32(blue, walk_fraction_bits), g = _mm256_srai_epi32(green, walk_fraction_bits);
    __m256i r = _mm256_srai_epi32(red, walk_fraction_bits);
    __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(b, g), _mm256_packs_epi32(r, r));  // b0..3 g0..3 r0..3 r0..3
    const __m256i interleave = _mm256_setr_epi8(0, 4, 8, -128, 1, 5, 9, -128, 2, 6, 10, -128, 3, 7, 11, -128,
                                                0, 4, 8, -128, 1, 5, 9, -128, 2, 6, 10, -128, 3, 7, 11, -128);
    return _mm256_shuffle_epi8(bytes, interleave);
}

// Groups of eight while the row has room for them, the rest as gouraud_span draws it.
VELTRANA_EIGHT_LANES bool gouraud_span_eight(const SpanRows& rows, int32_t y, GouraudEnd left, GouraudEnd right) {
    GouraudSpan span;
    if (!clip_gouraud_span(rows, y, left, right, span)) return false;
    const GouraudChannels channels = span_channels<multiply_lanes_eight>(left, right, span);
    EightChannel blue = eight_channel(channels.start, channels.step);
    EightChannel green = eight_channel(_mm_srli_si128(channels.start, 4), _mm_srli_si128(channels.step, 4));
    EightChannel red = eight_channel(_mm_srli_si128(channels.start, 8), _mm_srli_si128(channels.step, 8));
    uint32_t *pixels = rows.pixels + span.at, *depth = rows.depth + span.at;
    __m256i z = eight_lanes_from(span.z, span.z_step);
    const __m256i z_group_step = _mm256_set1_epi32(wrapping_multiply(span.z_step, 8));
    const __m256i lane_index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i written = _mm256_setzero_si256();
    int32_t i = 0;
    for (; i < span.count && i + 8 <= span.room; i += 8) {
        __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(span.count - i), lane_index);
        auto* depth_group = reinterpret_cast<__m256i*>(depth + i);
        auto* pixel_group = reinterpret_cast<__m256i*>(pixels + i);
        __m256i stored = _mm256_loadu_si256(depth_group);
        __m256i nearer = _mm256_and_si256(inside, _mm256_cmpgt_epi32(stored, z));
        _mm256_storeu_si256(depth_group, _mm256_blendv_epi8(stored, z, nearer));
        __m256i colour = gouraud_eight_pixels(blue.lanes, green.lanes, red.lanes);
        _mm256_storeu_si256(pixel_group, _mm256_blendv_epi8(_mm256_loadu_si256(pixel_group), colour, nearer));
        written = _mm256_or_si256(written, nearer);
        z = _mm256_add_epi32(z, z_group_step);
        blue.lanes = _mm256_add_epi32(blue.lanes, blue.group_step);
        green.lanes = _mm256_add_epi32(green.lanes, green.group_step);
        red.lanes = _mm256_add_epi32(red.lanes, red.group_step);
    }
    bool wrote = _mm256_movemask_epi8(written) != 0;
    return (i < span.count && gouraud_groups_of_four(span, channels, i, pixels, depth)) || wrote;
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
    auto divided = [](int, int32_t difference, int32_t length) { return difference / length; };
    depth_tested_span<textured_values, textured_depth>(rows, y, left, right, divided, [texture](const int32_t* value) {
        uint32_t texel = texture[wrapped_texel_index(value[1], value[2])];
        uint32_t shaded[3];
        for (int c = 0; c < 3; ++c) {
            uint32_t colour = clamp_channel(value[4 + c] >> walk_fraction_bits);
            shaded[c] = (((texel >> (8 * c)) & 0xFF) * colour) >> 8;
        }
        return bgr_pixel(shaded[0], shaded[1], shaded[2]);
    });
}

// The rows of a triangle handed to `Span`; true when a pixel took the triangle's depth.
template <bool (*Span)(const SpanRows&, int32_t, GouraudEnd, GouraudEnd)>
struct GouraudRows {
    const SpanRows& rows;
    bool& wrote;
    void operator()(int32_t y, const GouraudEnd& a, const GouraudEnd& b) const { wrote |= Span(rows, y, a, b); }
};

template <bool (*Span)(const SpanRows&, int32_t, GouraudEnd, GouraudEnd)>
bool walk_gouraud_rows(GouraudCorner (&v)[3], const SpanRows& rows) {
    bool wrote = false;
    walk_triangle(v, rows, gouraud_edge, GouraudRows<Span>{rows, wrote});
    return wrote;
}

// The whole walk in eight-lane code, so that the spans are drawn in line.
VELTRANA_EIGHT_LANES __attribute__((flatten)) bool walk_gouraud_rows_eight(GouraudCorner (&v)[3],
                                                                           const SpanRows& rows) {
    return walk_gouraud_rows<gouraud_span_eight>(v, rows);
}

bool walk_gouraud_triangle(const TriangleCorners& corners, const VertexColour (&colours)[3], const Band& band,
                           const PixelTarget& target, ShadingLanes width) {
    GouraudCorner v[3];
    for (int k = 0; k < 3; ++k) {
        const VertexColour& c = colours[k];
        v[k] = {corners.p[k].y, {corners.p[k].x, corners.z[k], c.blue, c.green, c.red}};
    }
    SpanRows rows = span_rows(band, target);
    return width == ShadingLanes::eight ? walk_gouraud_rows_eight(v, rows) : walk_gouraud_rows<gouraud_span>(v, rows);
}

// Where the triangle's pixels can lie and the least depth (z * 256) they can have. Edge and
// span steps are floored, so the walked values fall short of the exact lines by less than
// one unit a step: a row's ends lie at most one column per 256 rows left of the corners'
// columns, and depths at most one unit per row walked and per pixel of a span below the
// least corner's. False where corner differences pass 16 bits and the walk wraps.
bool gouraud_reach(const TriangleCorners& c, PixelReach& reach, int32_t& nearest) {
    auto [x_min, x_max] = std::minmax({c.p[0].x, c.p[1].x, c.p[2].x});
    auto [y_min, y_max] = std::minmax({c.p[0].y, c.p[1].y, c.p[2].y});
    auto [z_min, z_max] = std::minmax({c.z[0], c.z[1], c.z[2]});
    if (x_max - x_min > INT16_MAX || z_max - z_min > INT16_MAX) return false;
    int32_t rows = y_max - y_min, columns = x_max - x_min + (rows >> walk_fraction_bits) + 1;
    reach = {y_min, y_max, x_min - (rows >> walk_fraction_bits) - 1, x_max};
    nearest = z_min * (1 << walk_fraction_bits) - rows - columns - 1;
    return true;
}

}  // namespace

// The walk's own edges and span ends, x only looked at, no pixel touched.
bool gouraud_triangle_covers_no_pixel(const TriangleCorners& corners, const Band& band, const PixelTarget& target) {
    GouraudCorner v[3];
    for (int k = 0; k < 3; ++k) v[k] = {corners.p[k].y, {corners.p[k].x, corners.z[k], 0, 0, 0}};
    sort_corners_by_row(v);
    if (v[2].y - v[0].y > tiny_triangle_rows) return false;
    const SpanRows rows = span_rows(band, target);
    GouraudEdge long_edge = gouraud_edge(v[0], v[2]);
    for (int part = 0; part < 2; ++part) {
        GouraudEdge short_edge = gouraud_edge(v[part], v[part + 1]);
        for (int32_t y = v[part].y; y < v[part + 1].y; ++y) {
            const int32_t *left = &long_edge.value.x, *right = &short_edge.value.x;  // x alone is read
            if (y >= rows.row_start && y < rows.row_end && order_span_ends(left, right, rows.width)) return false;
            advance_edge(long_edge);
            advance_edge(short_edge);
        }
    }
    return true;
}

void draw_gouraud_triangle(const TriangleCorners& corners, const VertexColour (&colours)[3], const Band& band,
                           const PixelTarget& target, ShadingLanes width) {
    walk_gouraud_triangle(corners, colours, band, target, width);
}

bool gouraud_triangle_hidden(const TriangleCorners& corners, const PixelTarget& target, DepthBlocks& blocks) {
    PixelReach reach;
    int32_t nearest;
    return gouraud_reach(corners, reach, nearest) && hidden_behind_blocks(blocks, target.depth, reach, nearest);
}

void draw_gouraud_triangle(const TriangleCorners& corners, const VertexColour (&colours)[3], const Band& band,
                           const PixelTarget& target, DepthBlocks& blocks, ShadingLanes width) {
    if (!walk_gouraud_triangle(corners, colours, band, target, width)) return;
    PixelReach reach{INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX};
    int32_t nearest;
    gouraud_reach(corners, reach, nearest);
    forget_blocks(blocks, reach);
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
