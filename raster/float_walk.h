#pragma once
// The float generation's triangle walk, shared by every rasterizer that interpolates
// float attributes: x with 10 fraction bits, and groups of four float attributes
// (depth, normal components, texture coordinates ...) interpolated four lanes at a time.
// The walk visits every row of the triangle and hands each span to the caller; the
// quadrant span skeleton clips it to a band and hands each pixel to the caller.
#include <xmmintrin.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "raster/raster.h"

namespace veltrana {

inline constexpr int float_walk_x_bits = 10;

// Groups x four float attributes; every lane is interpolated on its own.
template <int Groups>
struct FloatLanes {
    __m128 group[Groups];
};

template <int Groups>
FloatLanes<Groups> operator+(const FloatLanes<Groups>& a, const FloatLanes<Groups>& b) {
    FloatLanes<Groups> sum;
    for (int g = 0; g < Groups; ++g) sum.group[g] = _mm_add_ps(a.group[g], b.group[g]);
    return sum;
}

// (end - start) / count, lane by lane, in single precision.
template <int Groups>
FloatLanes<Groups> lanes_step(const FloatLanes<Groups>& start, const FloatLanes<Groups>& end, int32_t count) {
    __m128 divisor = _mm_set1_ps(static_cast<float>(count));
    FloatLanes<Groups> step;
    for (int g = 0; g < Groups; ++g) step.group[g] = _mm_div_ps(_mm_sub_ps(end.group[g], start.group[g]), divisor);
    return step;
}

// value + step * times, lane by lane.
template <int Groups>
FloatLanes<Groups> lanes_advanced(const FloatLanes<Groups>& value, const FloatLanes<Groups>& step, int32_t times) {
    __m128 factor = _mm_set1_ps(static_cast<float>(times));
    FloatLanes<Groups> advanced;
    for (int g = 0; g < Groups; ++g) advanced.group[g] = _mm_add_ps(value.group[g], _mm_mul_ps(step.group[g], factor));
    return advanced;
}

// Values stepped one by one from `first`, each the single-precision sum of the one before and
// a step: when they keep first's sign and exponent, each sum adds the step rounded to that
// binade's spacing u, or in a half-way case whichever neighbour is an even multiple of u, which
// from the second value on is the same amount every time. So value k >= 1 is then exactly
// second + (k - 1) * increment, all products being multiples of u below 2^24 u. The lowest value
// of the binade is left out at the ends, since below it the spacing halves.
struct EvenSums {
    float second, increment;
};

// True when the `count` values from `first` are evenly spaced as above; sets `sums`.
inline bool evenly_spaced_sums(float first, float step, int32_t count, EvenSums& sums) {
    sums.second = first + step;
    float third = sums.second + step;
    sums.increment = third - sums.second;
    float last = sums.second + static_cast<float>(std::max(count - 2, 0)) * sums.increment;
    uint32_t first_bits = std::bit_cast<uint32_t>(first), last_bits = std::bit_cast<uint32_t>(last);
    uint32_t exponent = (first_bits >> 23) & 0xFFu;
    uint32_t differing = (first_bits ^ std::bit_cast<uint32_t>(sums.second)) | (first_bits ^ std::bit_cast<uint32_t>(third)) |
                         (first_bits ^ last_bits);
    return exponent != 0 && exponent != 0xFFu && differing >> 23 == 0 && (last_bits & 0x7FFFFFu) != 0;
}

template <int Groups>
struct FloatWalkVertex {
    int32_t x, y;
    FloatLanes<Groups> values;
};

// Bubbles the vertices into ascending rows; equal rows are never swapped.
template <int Groups>
void sort_float_vertices(FloatWalkVertex<Groups> (&v)[3]) {
    for (;;) {
        if (v[0].y > v[1].y) std::swap(v[0], v[1]);
        if (v[1].y <= v[2].y) return;
        std::swap(v[1], v[2]);
    }
}

// Sorted vertices: do the triangle's rows y0 .. y2 - 1 and its x range meet the band?
// Pixels of a triangle never lie outside its vertices' x range, so a triangle this
// rejects would draw nothing in the band.
template <int Groups>
bool float_triangle_meets_band(const FloatWalkVertex<Groups> (&v)[3], const Band& band) {
    if (v[0].y >= band.row_end || v[2].y <= band.row_start) return false;
    int32_t x_min = std::min({v[0].x, v[1].x, v[2].x}), x_max = std::max({v[0].x, v[1].x, v[2].x});
    return x_min < band.col_end && x_max > band.col_start;
}

template <int Groups>
struct FloatWalkEdge {
    int32_t x;  // float_walk_x_bits fraction bits
    int32_t x_step;
    FloatLanes<Groups> values, steps;
};

// trunc(dx * 1024 / dy) for dy != 0.
inline int32_t float_walk_x_step(int32_t dx, int32_t dy) { return dx * (1 << float_walk_x_bits) / dy; }

// x step trunc(dx * 1024 / dy); attribute steps (end - start) / dy; all 0 when dy is 0.
template <int Groups>
FloatWalkEdge<Groups> float_walk_edge(const FloatWalkVertex<Groups>& from, const FloatWalkVertex<Groups>& to) {
    FloatWalkEdge<Groups> edge{from.x * (1 << float_walk_x_bits), 0, from.values, {}};
    int32_t dy = to.y - from.y;
    for (int g = 0; g < Groups; ++g) edge.steps.group[g] = _mm_setzero_ps();
    if (dy != 0) {
        edge.x_step = float_walk_x_step(to.x - from.x, dy);
        edge.steps = lanes_step(from.values, to.values, dy);
    }
    return edge;
}

template <int Groups>
void step_float_edge(FloatWalkEdge<Groups>& edge) {
    edge.x += edge.x_step;
    edge.values = edge.values + edge.steps;
}

// Walks sorted vertices row by row from y0 up to y2 - 1, the long edge (0 to 2) against
// the short edges (0 to 1, then 1 to 2), and calls
//   span(y, x_a, values_a, x_b, values_b)
// for every row, with x the edges' accumulators shifted right (the floor). Every row is
// stepped, so the values of a row never depend on which rows the caller keeps. The walk
// stops before row `row_end`: a caller that keeps no row from there on loses nothing.
template <int Groups, typename Span>
void walk_float_triangle(const FloatWalkVertex<Groups> (&v)[3], int32_t row_end, Span&& span) {
    FloatWalkEdge<Groups> long_edge = float_walk_edge(v[0], v[2]);
    FloatWalkEdge<Groups> short_edge = float_walk_edge(v[0], v[1]);
    for (int32_t y = v[0].y, end = std::min(v[1].y, row_end); y < end; ++y) {
        span(y, long_edge.x >> float_walk_x_bits, long_edge.values, short_edge.x >> float_walk_x_bits,
             short_edge.values);
        step_float_edge(long_edge);
        step_float_edge(short_edge);
    }
    if (v[1].y >= row_end) return;
    short_edge = float_walk_edge(v[1], v[2]);
    for (int32_t y = v[1].y, end = std::min(v[2].y, row_end); y < end; ++y) {
        span(y, long_edge.x >> float_walk_x_bits, long_edge.values, short_edge.x >> float_walk_x_bits,
             short_edge.values);
        step_float_edge(long_edge);
        step_float_edge(short_edge);
    }
}

// Every row of the triangle.
template <int Groups, typename Span>
void walk_float_triangle(const FloatWalkVertex<Groups> (&v)[3], Span&& span) {
    walk_float_triangle(v, INT32_MAX, span);
}

// A span clipped to a band: `count` pixels from pixel `index`, the first with `values`.
template <int Groups>
struct ClippedFloatSpan {
    std::size_t index;
    int32_t count;
    FloatLanes<Groups> values, step;
};

// The quadrant span rules: rows outside the band are dropped, the ends ordered, the span
// clipped to the band's columns, the left end advanced by its steps times the columns cut
// off. False when nothing is left.
template <int Groups>
bool clip_float_span(const Band& band, int width, int32_t y, int32_t x_l, FloatLanes<Groups> left, int32_t x_r,
                     FloatLanes<Groups> right, ClippedFloatSpan<Groups>& span) {
    if (y < band.row_start || y >= band.row_end) return false;
    if (x_l > x_r) {
        std::swap(x_l, x_r);
        std::swap(left, right);
    }
    if (x_l == x_r || x_l >= band.col_end || x_r <= band.col_start) return false;
    span.step = lanes_step(left, right, x_r - x_l);
    if (x_l < band.col_start) {
        left = lanes_advanced(left, span.step, band.col_start - x_l);
        x_l = band.col_start;
    }
    x_r = std::min<int32_t>(x_r, band.col_end);
    span.index = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x_l);
    span.count = x_r - x_l;
    span.values = left;
    return true;
}

// The quadrant span, pixel by pixel:
//   pixel(index, values)
// for x_l .. x_r - 1 with index = y * width + x, the values advanced by one step per pixel.
template <int Groups, typename Pixel>
void walk_float_span(const Band& band, int width, int32_t y, int32_t x_l, FloatLanes<Groups> left, int32_t x_r,
                     FloatLanes<Groups> right, Pixel&& pixel) {
    ClippedFloatSpan<Groups> span;
    if (!clip_float_span(band, width, y, x_l, left, x_r, right, span)) return;
    for (int32_t i = 0; i < span.count; ++i) {
        pixel(span.index + static_cast<std::size_t>(i), span.values);
        span.values = span.values + span.step;
    }
}

// Up to four consecutive pixels of a span: values[k] belong to pixel index + k for
// k < count; the lanes past count repeat the last pixel.
template <int Groups>
struct FloatPixelGroup {
    std::size_t index;
    int32_t count;
    FloatLanes<Groups> values[4];
};

// A clipped span in groups of four pixels, the values still advanced one step per pixel,
// so each pixel has exactly the values walk_float_span gives it:
//   group(pixel_group)
template <int Groups, typename Group>
void walk_clipped_span_groups(ClippedFloatSpan<Groups> span, Group&& group) {
    FloatPixelGroup<Groups> pixels;
    pixels.index = span.index;
    pixels.count = 4;
    int32_t first = 0;
    for (; first + 4 <= span.count; first += 4, pixels.index += 4) {
        pixels.values[0] = span.values;
        pixels.values[1] = pixels.values[0] + span.step;
        pixels.values[2] = pixels.values[1] + span.step;
        pixels.values[3] = pixels.values[2] + span.step;
        span.values = pixels.values[3] + span.step;
        group(static_cast<const FloatPixelGroup<Groups>&>(pixels));
    }
    if (first == span.count) return;
    pixels.count = span.count - first;
    pixels.values[0] = span.values;
    for (int k = 1; k < 4; ++k) pixels.values[k] = k < pixels.count ? pixels.values[k - 1] + span.step : pixels.values[k - 1];
    group(static_cast<const FloatPixelGroup<Groups>&>(pixels));
}

// The quadrant span in groups of four pixels.
template <int Groups, typename Group>
void walk_float_span_groups(const Band& band, int width, int32_t y, int32_t x_l, FloatLanes<Groups> left,
                            int32_t x_r, FloatLanes<Groups> right, Group&& group) {
    ClippedFloatSpan<Groups> span;
    if (clip_float_span(band, width, y, x_l, left, x_r, right, span)) walk_clipped_span_groups(span, group);
}

// Sorts, pre-tests against the band and walks the triangle, clipping every span to the
// band; the common frame of the quadrant rasterizers.
template <int Groups, typename Pixel>
void draw_float_triangle(FloatWalkVertex<Groups> (&v)[3], const Band& band, int width, Pixel&& pixel) {
    sort_float_vertices(v);
    if (!float_triangle_meets_band(v, band)) return;
    walk_float_triangle(v, band.row_end, [&](int32_t y, int32_t x_a, const FloatLanes<Groups>& a, int32_t x_b,
                               const FloatLanes<Groups>& b) { walk_float_span(band, width, y, x_a, a, x_b, b, pixel); });
}

// The same, handing the pixels of each span over in groups of four.
template <int Groups, typename Group>
void draw_float_triangle_groups(FloatWalkVertex<Groups> (&v)[3], const Band& band, int width, Group&& group) {
    sort_float_vertices(v);
    if (!float_triangle_meets_band(v, band)) return;
    walk_float_triangle(v, band.row_end, [&](int32_t y, int32_t x_a, const FloatLanes<Groups>& a, int32_t x_b,
                               const FloatLanes<Groups>& b) {
        walk_float_span_groups(band, width, y, x_a, a, x_b, b, group);
    });
}

// The same, handing each span over whole once it is clipped to the band:
//   span(clipped_span)
template <int Groups, typename Span>
void draw_float_triangle_spans(FloatWalkVertex<Groups> (&v)[3], const Band& band, int width, Span&& span) {
    sort_float_vertices(v);
    if (!float_triangle_meets_band(v, band)) return;
    walk_float_triangle(v, band.row_end, [&](int32_t y, int32_t x_a, const FloatLanes<Groups>& a, int32_t x_b,
                                             const FloatLanes<Groups>& b) {
        ClippedFloatSpan<Groups> clipped;
        if (clip_float_span(band, width, y, x_a, a, x_b, b, clipped)) span(static_cast<const ClippedFloatSpan<Groups>&>(clipped));
    });
}

// As flat_triangle_covers_no_pixel, for the float walk clipped to the band's rows and
// columns: its edges' x alone, stepped as float_walk_edge steps them. The depths are not read.
static_assert(tiny_triangle_rows == 4, "the steps below divide by 1 to 4 rows");
inline bool float_triangle_covers_no_pixel(const TriangleCorners& corners, const Band& band, const PixelTarget&) {
    FloatWalkVertex<1> v[3];
    for (int k = 0; k < 3; ++k) v[k] = {corners.p[k].x, corners.p[k].y, {{_mm_setzero_ps()}}};
    sort_float_vertices(v);
    if (v[2].y - v[0].y > tiny_triangle_rows) return false;
    auto x_step = [](const FloatWalkVertex<1>& from, const FloatWalkVertex<1>& to) {
        int32_t dx = to.x - from.x;
        switch (to.y - from.y) {  // each divisor a constant the compiler divides by without a division
            case 0: return 0;
            case 1: return float_walk_x_step(dx, 1);
            case 2: return float_walk_x_step(dx, 2);
            case 3: return float_walk_x_step(dx, 3);
            default: return float_walk_x_step(dx, 4);
        }
    };
    int32_t long_x = v[0].x * (1 << float_walk_x_bits), long_step = x_step(v[0], v[2]);
    for (int part = 0; part < 2; ++part) {
        int32_t short_x = v[part].x * (1 << float_walk_x_bits), short_step = x_step(v[part], v[part + 1]);
        for (int32_t y = v[part].y; y < v[part + 1].y; ++y, long_x += long_step, short_x += short_step) {
            int32_t x_l = std::min(long_x, short_x) >> float_walk_x_bits, x_r = std::max(long_x, short_x) >> float_walk_x_bits;
            bool in_rows = y >= band.row_start && y < band.row_end;
            if (in_rows && x_l != x_r && x_l < band.col_end && x_r > band.col_start) return false;
        }
    }
    return true;
}

}  // namespace veltrana
