#pragma once
// The edge walk of the integer generation's colour and map members: corners carry a fixed
// number of 32-bit values (x first), edges step them row by row, and each row in the band
// hands the long edge's and the short edge's values to the member's span routine.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include <immintrin.h>

#include "raster/raster.h"

namespace veltrana {

inline constexpr int32_t walk_fraction_bits = 8;  // x and map coordinates along edges and spans
inline constexpr int32_t map_row_length = 512;
inline constexpr uint32_t map_index_mask = 512 * 512 - 1;

template <int N>
struct WalkCorner {
    int32_t y;
    int32_t value[N];  // value[0] is x
};

template <int N>
struct WalkEdge {
    int32_t value[N];
    int32_t step[N];
};

// The rows a call may write and where they lie; the end is already limited to the target.
struct SpanRows {
    uint32_t* pixels;
    uint32_t* depth;
    int32_t width;
    int32_t row_start, row_end;
};

inline SpanRows span_rows(const Band& band, const PixelTarget& target) {
    return {target.pixels, target.depth, target.width, band.row_start, std::min<int32_t>(band.row_end, target.height)};
}

inline std::size_t pixel_index(const SpanRows& rows, int32_t x, int32_t y) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(rows.width) + static_cast<std::size_t>(x);
}

// Sums wrap as the 32-bit registers do instead of overflowing.
inline int32_t wrapping_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t wrapping_multiply(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// trunc(32768 / d) for d > 0, from a table for the lengths spans and edges usually have.
inline int32_t reciprocal_32768(int32_t d) {
    static constexpr std::array<int32_t, 4096> table = [] {
        std::array<int32_t, 4096> t{};
        for (int32_t i = 1; i < 4096; ++i) t[static_cast<std::size_t>(i)] = 32768 / i;
        return t;
    }();
    return d < static_cast<int32_t>(table.size()) ? table[static_cast<std::size_t>(d)] : 32768 / d;
}

// Differences of corner values are taken as signed 16-bit words.
inline int32_t word_difference(int32_t end, int32_t start) { return static_cast<int16_t>(end - start); }

inline int32_t round_to_nearest(float value) { return _mm_cvtss_si32(_mm_set_ss(value)); }

// ---- four-lane runs ----

// value + k * step for k = 0..3, wrapped as the 32-bit sums are.
inline __m128i lanes_from(int32_t value, int32_t step) {
    __m128i steps = _mm_slli_si128(_mm_set1_epi32(step), 4);  // 0, s, s, s
    steps = _mm_add_epi32(steps, _mm_slli_si128(steps, 4));   // 0, s, 2s, 2s
    steps = _mm_add_epi32(steps, _mm_slli_si128(steps, 8));   // 0, s, 2s, 3s
    return _mm_add_epi32(_mm_set1_epi32(value), steps);
}

inline __m128i select_bits(__m128i mask, __m128i chosen, __m128i kept) {
    return _mm_or_si128(_mm_and_si128(mask, chosen), _mm_andnot_si128(mask, kept));
}

// Lanes 0 .. count - 1 set.
inline __m128i lanes_below(int32_t count) { return _mm_cmplt_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(count)); }

// value + k * step for k = 0..7, wrapped as the 32-bit sums are; for processors with AVX2.
VELTRANA_EIGHT_LANES inline __m256i eight_lanes_from(int32_t value, int32_t step) {
    return _mm256_add_epi32(_mm256_set1_epi32(value),
                            _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(step)));
}


// Index of the texel at coordinates with walk_fraction_bits fraction bits, wrapped into the map.
inline uint32_t wrapped_texel_index(int32_t u, int32_t v) {
    return static_cast<uint32_t>((v >> walk_fraction_bits) * map_row_length + (u >> walk_fraction_bits)) &
           map_index_mask;
}

// Bubble the corners into ascending rows; equal rows keep their order.
template <int N>
void sort_corners_by_row(WalkCorner<N> (&v)[3]) {
    for (;;) {
        if (v[0].y > v[1].y) std::swap(v[0], v[1]);
        if (v[1].y <= v[2].y) return;
        std::swap(v[1], v[2]);
    }
}

template <int N>
void advance_edge(WalkEdge<N>& edge) {
    for (int i = 0; i < N; ++i) edge.value[i] = wrapping_add(edge.value[i], edge.step[i]);
}

// k steps at once: the wrapped product is the wrapped sum of k steps.
template <int N>
void advance_edge(WalkEdge<N>& edge, int32_t k) {
    for (int i = 0; i < N; ++i) edge.value[i] = wrapping_add(edge.value[i], wrapping_multiply(edge.step[i], k));
}

// Rows before the band are jumped; rows after it cannot draw, so the walk stops. An edge is a
// WalkEdge or any record with `value` and advance_edge overloads of its own.
template <typename Edge, typename DrawRow>
void walk_part(Edge& long_edge, Edge& short_edge, int32_t y_from, int32_t y_to, const SpanRows& rows,
               DrawRow& draw_row) {
    int32_t skipped = std::clamp(rows.row_start - y_from, 0, std::max(0, y_to - y_from));
    // Local copies: the pixel stores could alias the caller's edges, which would keep the
    // compiler from holding them in registers across a row.
    Edge long_walk = long_edge, short_walk = short_edge;
    if (skipped > 0) {
        advance_edge(long_walk, skipped);
        advance_edge(short_walk, skipped);
    }
    int32_t y = y_from + skipped;
    for (const int32_t last = std::min(y_to, rows.row_end); y < last; ++y) {
        draw_row(y, long_walk.value, short_walk.value);
        advance_edge(long_walk);
        advance_edge(short_walk);
    }
    long_edge = long_walk;
    short_edge = short_walk;
}

// Upper part between the long edge and edge A, lower part between the long edge and edge C.
template <int N, typename MakeEdge, typename DrawRow>
void walk_triangle(WalkCorner<N> (&v)[3], const SpanRows& rows, MakeEdge make_edge, DrawRow draw_row) {
    sort_corners_by_row(v);
    if (v[0].y >= rows.row_end || v[2].y <= rows.row_start) return;
    auto long_edge = make_edge(v[0], v[2]);
    auto short_edge = make_edge(v[0], v[1]);
    walk_part(long_edge, short_edge, v[0].y, v[1].y, rows, draw_row);
    short_edge = make_edge(v[1], v[2]);
    walk_part(long_edge, short_edge, v[1].y, v[2].y, rows, draw_row);
}

// The span's two ends ordered left to right; false when the span draws nothing on a view of
// this width (empty, or wholly left or right of it).
inline bool order_span_ends(const int32_t*& left, const int32_t*& right, int32_t width) {
    if ((left[0] >> walk_fraction_bits) > (right[0] >> walk_fraction_bits)) std::swap(left, right);
    int32_t x_l = left[0] >> walk_fraction_bits, x_r = right[0] >> walk_fraction_bits;
    return x_l != x_r && x_l < width && x_r > 0;
}

// A span pixel by pixel: x first in the ends' values, the depth at `DepthValue`. Per pixel the
// depth test, then the pixel `shade_pixel` makes of the interpolated values; `span_step` gives
// each value's step per pixel from its difference and the span's length. True when a pixel
// took the span's depth.
template <int N, int DepthValue, typename SpanStep, typename ShadePixel>
bool depth_tested_span(const SpanRows& rows, int32_t y, const int32_t* left, const int32_t* right, SpanStep span_step,
                       ShadePixel shade_pixel) {
    if (!order_span_ends(left, right, rows.width)) return false;
    int32_t x_l = left[0] >> walk_fraction_bits, x_r = right[0] >> walk_fraction_bits;
    int32_t value[N], step[N];
    for (int i = 1; i < N; ++i) {
        step[i] = span_step(i, right[i] - left[i], x_r - x_l);
        value[i] = left[i];
    }
    if (x_l < 0) {
        for (int i = 1; i < N; ++i) value[i] = wrapping_add(value[i], wrapping_multiply(step[i], -x_l));
        x_l = 0;
    }
    x_r = std::min(x_r, rows.width);
    std::size_t at = pixel_index(rows, x_l, y);
    bool wrote = false;
    for (int32_t x = x_l; x < x_r; ++x, ++at) {
        int32_t z = value[DepthValue];
        if (z < static_cast<int32_t>(rows.depth[at])) {
            rows.depth[at] = static_cast<uint32_t>(z);
            rows.pixels[at] = shade_pixel(value);
            wrote = true;
        }
        for (int i = 1; i < N; ++i) value[i] = wrapping_add(value[i], step[i]);
    }
    return wrote;
}

}  // namespace veltrana
