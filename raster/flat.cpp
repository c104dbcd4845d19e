// Flat shading: one colour per triangle, fixed depth (z * 1024) or float depth.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "raster/depth_blocks.h"
#include "raster/integer_walk.h"
#include "raster/raster.h"

namespace veltrana {

namespace {

constexpr int fixed_bits = 10;          // x and depth of the fixed-depth walk
constexpr int float_walk_x_bits = 8;    // x of the float-depth walk

// Bubble the vertices into ascending rows; equal rows keep their order.
template <typename Vertex>
void sort_by_row(Vertex (&v)[3]) {
    for (;;) {
        if (v[0].y > v[1].y) std::swap(v[0], v[1]);
        if (v[1].y <= v[2].y) return;
        std::swap(v[1], v[2]);
    }
}

// ---- fixed depth ----

struct FixedVertex {
    int32_t x, y, z;
};

struct FixedEdge {
    int32_t x, z;  // both with fixed_bits fraction bits
    int32_t x_step, z_step;
};

// (d * (65536 / dy)) >> 6 with the product in 64 bits: it passes 32 bits only on one-row edges.
int32_t fixed_edge_step(int32_t difference, int32_t reciprocal) {
    return static_cast<int32_t>((int64_t{difference} * reciprocal) >> 6);
}

FixedEdge fixed_edge(const FixedVertex& from, const FixedVertex& to) {
    FixedEdge edge{from.x * (1 << fixed_bits), from.z * (1 << fixed_bits), 0, 0};
    int32_t dy = to.y - from.y;
    if (dy != 0) {
        int32_t reciprocal = 65536 / dy;
        edge.x_step = fixed_edge_step(to.x - from.x, reciprocal);
        edge.z_step = fixed_edge_step(to.z - from.z, reciprocal);
    }
    return edge;
}

void step_edge(FixedEdge& edge) {
    edge.x += edge.x_step;
    edge.z += edge.z_step;
}

struct FixedSpanTarget {
    uint32_t* pixels;
    uint32_t* depth;
    int32_t width;
    int32_t row_start, row_end;  // already limited to the target's rows
    uint32_t colour;
};

int32_t depth_of_pixel(int32_t z, int32_t step, int32_t i) {
    return static_cast<int32_t>(static_cast<uint32_t>(z) + static_cast<uint32_t>(i) * static_cast<uint32_t>(step));
}

// Four neighbouring pixels: those nearer than their stored depth, among the lanes `inside`
// selects, take the colour and their depth; the others are stored back unchanged. The lanes
// that took theirs are added to `written`.
void fill_fixed_group(uint32_t* pixels, uint32_t* depth, __m128i lanes, __m128i inside, __m128i colours,
                      __m128i& written) {
    __m128i* pixel_group = reinterpret_cast<__m128i*>(pixels);
    __m128i* depth_group = reinterpret_cast<__m128i*>(depth);
    __m128i stored = _mm_loadu_si128(depth_group);
    __m128i nearer = _mm_and_si128(inside, _mm_cmplt_epi32(lanes, stored));
    _mm_storeu_si128(depth_group, select_bits(nearer, lanes, stored));
    _mm_storeu_si128(pixel_group, select_bits(nearer, colours, _mm_loadu_si128(pixel_group)));
    written = _mm_or_si128(written, nearer);
}

__m128i depth_lanes(int32_t z, int32_t step, int32_t i) { return lanes_from(depth_of_pixel(z, step, i), step); }

// A run of `count` pixels in one row from pixel `first`, depth z + i * step at pixel i, colour
// and the pixels from `first` to the row's end (`room`).
struct FixedRun {
    uint32_t* pixels;
    uint32_t* depth;
    int32_t count, z, step, room;
    uint32_t colour;
};

// The run's pixels from pixel `first` on, four at a time. The last group, where the run does
// not fill it, keeps the lanes past the run as they are. At the row's end, where that group
// would leave the row, the last group is the run's last four pixels instead: it meets some
// pixels a second time, whose stored depth then equals their own, so the strict test leaves
// them alone. Either way the result is the one of doing every pixel once, and no pixel
// outside the row is touched. True when a pixel took its depth.
bool fill_fixed_run(const FixedRun& run, int32_t first) {
    const __m128i colours = _mm_set1_epi32(static_cast<int32_t>(run.colour));
    const __m128i all_lanes = _mm_set1_epi32(-1);
    const __m128i group_step = _mm_set1_epi32(wrapping_multiply(run.step, 4));
    uint32_t *pixels = run.pixels, *depth = run.depth;
    __m128i lanes = depth_lanes(run.z, run.step, first), written = _mm_setzero_si128();
    int32_t i = first, count = run.count;
    for (; count - i >= 4; i += 4) {
        fill_fixed_group(pixels + i, depth + i, lanes, all_lanes, colours, written);
        lanes = _mm_add_epi32(lanes, group_step);
    }
    bool wrote = false;
    if (i < count && i + 4 <= run.room) {
        fill_fixed_group(pixels + i, depth + i, lanes, lanes_below(count - i), colours, written);
    } else if (i < count && count >= 4) {
        fill_fixed_group(pixels + count - 4, depth + count - 4, depth_lanes(run.z, run.step, count - 4), all_lanes,
                         colours, written);
    } else {
        for (; i < count; ++i) {
            int32_t z = depth_of_pixel(run.z, run.step, i);
            if (z >= static_cast<int32_t>(depth[i])) continue;
            depth[i] = static_cast<uint32_t>(z);
            pixels[i] = run.colour;
            wrote = true;
        }
    }
    return wrote || _mm_movemask_epi8(written) != 0;
}

// The same run eight pixels at a time while the row has room for them, the rest as above.
VELTRANA_EIGHT_LANES bool fill_fixed_run_eight(const FixedRun& run) {
    const __m256i colours = _mm256_set1_epi32(static_cast<int32_t>(run.colour));
    const __m256i lane_index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i group_step = _mm256_set1_epi32(wrapping_multiply(run.step, 8));
    __m256i lanes = eight_lanes_from(run.z, run.step);
    __m256i written = _mm256_setzero_si256();
    int32_t i = 0;
    for (; i < run.count && i + 8 <= run.room; i += 8) {
        __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(run.count - i), lane_index);
        auto* depth_group = reinterpret_cast<__m256i*>(run.depth + i);
        auto* pixel_group = reinterpret_cast<__m256i*>(run.pixels + i);
        __m256i stored = _mm256_loadu_si256(depth_group);
        __m256i nearer = _mm256_and_si256(inside, _mm256_cmpgt_epi32(stored, lanes));
        _mm256_storeu_si256(depth_group, _mm256_blendv_epi8(stored, lanes, nearer));
        _mm256_storeu_si256(pixel_group, _mm256_blendv_epi8(_mm256_loadu_si256(pixel_group), colours, nearer));
        written = _mm256_or_si256(written, nearer);
        lanes = _mm256_add_epi32(lanes, group_step);
    }
    bool wrote = _mm256_movemask_epi8(written) != 0;
    return (i < run.count && fill_fixed_run(run, i)) || wrote;
}

using RunFill = bool (*)(const FixedRun&);

bool fill_fixed_run_four(const FixedRun& run) { return fill_fixed_run(run, 0); }

template <RunFill Fill>
bool draw_fixed_span(const FixedSpanTarget& target, int32_t y, int32_t x_l, int32_t z_l, int32_t x_r, int32_t z_r) {
    if (y < target.row_start || y >= target.row_end) return false;
    if (x_l > x_r) {
        std::swap(x_l, x_r);
        std::swap(z_l, z_r);
    }
    if (x_l == x_r || x_l >= target.width || x_r <= 0) return false;
    int32_t step = (z_r - z_l) / (x_r - x_l);
    if (x_l < 0) {
        z_l += step * -x_l;
        x_l = 0;
    }
    x_r = std::min(x_r, target.width);
    std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(target.width);
    return Fill({target.pixels + row + x_l, target.depth + row + x_l, x_r - x_l, z_l, step, target.width - x_l,
                 target.colour});
}

// n row steps at once: integer steps add up exactly, so this is the same as stepping n times.
void skip_rows(FixedEdge& edge, int32_t n) {
    auto rows = static_cast<uint32_t>(n);
    edge.x = static_cast<int32_t>(static_cast<uint32_t>(edge.x) + rows * static_cast<uint32_t>(edge.x_step));
    edge.z = static_cast<int32_t>(static_cast<uint32_t>(edge.z) + rows * static_cast<uint32_t>(edge.z_step));
}

// Rows above the target's rows draw nothing, so the edges jump over them; the walk ends at
// the last row the target holds. Both edges end the walk where stepping every row leaves them.
// True when a pixel took its depth.
template <RunFill Fill>
bool walk_fixed_rows(const FixedSpanTarget& target, FixedEdge& long_edge, FixedEdge& short_edge, int32_t y_from,
                     int32_t y_to) {
    int32_t first = std::clamp(target.row_start, y_from, std::max(y_from, y_to));
    int32_t last = std::clamp(target.row_end, first, std::max(first, y_to));
    // Local copies: the pixel stores could alias the caller's edges and target, which would
    // keep the compiler from holding them in registers.
    const FixedSpanTarget spans = target;
    FixedEdge long_walk = long_edge, short_walk = short_edge;
    skip_rows(long_walk, first - y_from);
    skip_rows(short_walk, first - y_from);
    bool wrote = false;
    for (int32_t y = first; y < last; ++y) {
        wrote |= draw_fixed_span<Fill>(spans, y, long_walk.x >> fixed_bits, long_walk.z, short_walk.x >> fixed_bits,
                                       short_walk.z);
        step_edge(long_walk);
        step_edge(short_walk);
    }
    skip_rows(long_walk, std::max(y_to, last) - last);
    skip_rows(short_walk, std::max(y_to, last) - last);
    long_edge = long_walk;
    short_edge = short_walk;
    return wrote;
}

// Corners sorted by row.
template <RunFill Fill>
bool walk_fixed_triangle(const FixedVertex (&v)[3], const FixedSpanTarget& spans) {
    if (v[0].y >= spans.row_end || v[2].y <= spans.row_start) return false;
    FixedEdge long_edge = fixed_edge(v[0], v[2]);
    FixedEdge short_edge = fixed_edge(v[0], v[1]);
    bool wrote = walk_fixed_rows<Fill>(spans, long_edge, short_edge, v[0].y, v[1].y);
    short_edge = fixed_edge(v[1], v[2]);
    return walk_fixed_rows<Fill>(spans, long_edge, short_edge, v[1].y, v[2].y) || wrote;
}

// The whole walk in eight-lane code, so that the spans are drawn in line.
VELTRANA_EIGHT_LANES __attribute__((flatten)) bool walk_fixed_triangle_eight(const FixedVertex (&v)[3],
                                                                             const FixedSpanTarget& spans) {
    return walk_fixed_triangle<fill_fixed_run_eight>(v, spans);
}

bool walk_flat_triangle(const TriangleCorners& c, uint32_t colour, const Band& band, const PixelTarget& target,
                        ShadingLanes width) {
    FixedVertex v[3] = {{c.p[0].x, c.p[0].y, c.z[0]}, {c.p[1].x, c.p[1].y, c.z[1]}, {c.p[2].x, c.p[2].y, c.z[2]}};
    sort_by_row(v);
    FixedSpanTarget spans{target.pixels, target.depth, target.width, band.row_start,
                          std::min<int32_t>(band.row_end, target.height), colour};
    return width == ShadingLanes::eight ? walk_fixed_triangle_eight(v, spans)
                                        : walk_fixed_triangle<fill_fixed_run_four>(v, spans);
}

// Where the triangle's pixels can lie and the least depth (z * 1024) they can have. An edge
// step falls short of or passes the exact slope by less than |difference| / 64 + 1 units
// (the reciprocal and the shift both round), so over `rows` rows an edge's x and depth stay
// within rows * (|difference| / 64 + 1) units of the exact line; a span's depths lie between
// its ends' (its step is rounded towards zero).
void flat_reach(const TriangleCorners& c, PixelReach& reach, int32_t& nearest) {
    auto [x_min, x_max] = std::minmax({c.p[0].x, c.p[1].x, c.p[2].x});
    auto [y_min, y_max] = std::minmax({c.p[0].y, c.p[1].y, c.p[2].y});
    auto [z_min, z_max] = std::minmax({c.z[0], c.z[1], c.z[2]});
    int32_t rows = y_max - y_min;
    int32_t x_drift = (rows * ((x_max - x_min) / 64 + 1) >> fixed_bits) + 1;
    reach = {y_min, y_max, x_min - x_drift, x_max + x_drift};
    nearest = z_min * (1 << fixed_bits) - rows * ((z_max - z_min) / 64 + 1) - 1;
}

// ---- float depth ----

struct FloatVertex {
    int32_t x, y;
    float z;
};

struct FloatEdge {
    int32_t x;  // float_walk_x_bits fraction bits
    float z;
    int32_t x_step;
    float z_step;
};

FloatEdge float_edge(const FloatVertex& from, const FloatVertex& to) {
    FloatEdge edge{from.x * (1 << float_walk_x_bits), from.z, 0, 0.0f};
    int32_t dy = to.y - from.y;
    if (dy != 0) {
        edge.x_step = (to.x - from.x) * (1 << float_walk_x_bits) / dy;
        edge.z_step = (to.z - from.z) / static_cast<float>(dy);
    }
    return edge;
}

void step_edge(FloatEdge& edge) {
    edge.x += edge.x_step;
    edge.z += edge.z_step;
}

struct FloatSpanTarget {
    uint32_t* cells;
    float* depth;
    int64_t width, height;
    uint32_t value;
    int64_t row_start, row_end;  // inside 0 .. height
};

void write_float_cell(uint32_t* cell, float* depth, float z, uint32_t value) {
    if (z < *depth) {
        *depth = z;
        *cell = value;
    }
}

// A run of cells in one row with depths z + k * step: its cells from the first, how many, and
// how many lie from the first to the row's end.
struct FloatRun {
    uint32_t* cells;
    float* depth;
    int64_t count, room;
    uint32_t value;
};

// Four cells from cell i, depths in `lanes`: those of the lanes `inside` selects that are
// nearer than their stored depth take their depth and the value.
void fill_float_group(const FloatRun& run, int64_t i, __m128 lanes, __m128 inside) {
    __m128i* cell_group = reinterpret_cast<__m128i*>(run.cells + i);
    __m128 stored = _mm_loadu_ps(run.depth + i);
    __m128 nearer = _mm_and_ps(inside, _mm_cmplt_ps(lanes, stored));
    _mm_storeu_ps(run.depth + i, _mm_or_ps(_mm_and_ps(nearer, lanes), _mm_andnot_ps(nearer, stored)));
    __m128i values = _mm_set1_epi32(static_cast<int32_t>(run.value));
    _mm_storeu_si128(cell_group, select_bits(_mm_castps_si128(nearer), values, _mm_loadu_si128(cell_group)));
}

// The first lanes z + k * step (k = 0..3); each group adds 4 * step to the one before.
__m128 first_float_lanes(float z, float step) {
    return _mm_add_ps(_mm_set1_ps(z), _mm_mul_ps(_mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f), _mm_set1_ps(step)));
}

// The run's cells from cell `first`, whose lanes are `lanes`, four at a time. The last group,
// where the run does not fill it, keeps the lanes past the run as they are when the row has
// room for it; at the row's end the leftover cells take the next lanes one by one.
void fill_float_groups(const FloatRun& run, int64_t first, __m128 lanes, __m128 group_step) {
    const __m128 all_lanes = _mm_castsi128_ps(_mm_set1_epi32(-1));
    int64_t i = first;
    for (; run.count - i >= 4; i += 4) {
        fill_float_group(run, i, lanes, all_lanes);
        lanes = _mm_add_ps(lanes, group_step);
    }
    if (i == run.count) return;
    if (i + 4 <= run.room) {
        fill_float_group(run, i, lanes, _mm_castsi128_ps(lanes_below(static_cast<int32_t>(run.count - i))));
        return;
    }
    alignas(16) float leftover[4];
    _mm_store_ps(leftover, lanes);
    for (int k = 0; i < run.count; ++i, ++k) write_float_cell(run.cells + i, run.depth + i, leftover[k], run.value);
}

void fill_float_run(const FloatRun& run, float z, float step) {
    fill_float_groups(run, 0, first_float_lanes(z, step), _mm_set1_ps(4.0f * step));
}

// Eight cells from cell i, lanes `lanes`.
VELTRANA_EIGHT_LANES void fill_float_eight(const FloatRun& run, int64_t i, __m256 lanes, __m256 inside) {
    auto* cell_group = reinterpret_cast<__m256i*>(run.cells + i);
    __m256 stored = _mm256_loadu_ps(run.depth + i);
    __m256 nearer = _mm256_and_ps(inside, _mm256_cmp_ps(lanes, stored, _CMP_LT_OQ));
    _mm256_storeu_ps(run.depth + i, _mm256_blendv_ps(stored, lanes, nearer));
    __m256i values = _mm256_set1_epi32(static_cast<int32_t>(run.value));
    _mm256_storeu_si256(cell_group,
                        _mm256_blendv_epi8(_mm256_loadu_si256(cell_group), values, _mm256_castps_si256(nearer)));
}

// Eight cells at a time while the row has room for them. The upper four lanes are the next
// group of four and each eight steps as two groups of four do, so every cell gets the depth
// the four-lane run gives it.
VELTRANA_EIGHT_LANES void fill_float_run_eight(const FloatRun& run, float z, float step) {
    __m128 group_step = _mm_set1_ps(4.0f * step);
    __m128 low = first_float_lanes(z, step), high = _mm_add_ps(low, group_step);
    const __m256i lane_index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int64_t i = 0;
    for (; i < run.count && i + 8 <= run.room; i += 8) {
        __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int32_t>(std::min<int64_t>(run.count - i, 8))),
                                            lane_index);
        fill_float_eight(run, i, _mm256_set_m128(high, low), _mm256_castsi256_ps(inside));
        low = _mm_add_ps(high, group_step);
        high = _mm_add_ps(low, group_step);
    }
    if (i < run.count) fill_float_groups(run, i, low, group_step);
}

using FloatFill = void (*)(const FloatRun&, float, float);

template <FloatFill Fill>
void draw_float_span(const FloatSpanTarget& target, int32_t y, int32_t x_l, float z_l, int32_t x_r, float z_r) {
    if (y < target.row_start || y >= target.row_end) return;
    if (x_l > x_r) {
        std::swap(x_l, x_r);
        std::swap(z_l, z_r);
    }
    // An empty span draws nothing; leaving early also keeps its zero width out of the division.
    if (x_l == x_r || x_l > target.width || x_r <= 0) return;
    float step = (z_r - z_l) / static_cast<float>(x_r - x_l);
    if (x_l < 0) {
        z_l += step * static_cast<float>(-x_l);
        x_l = 0;
    }
    int64_t right = std::min<int64_t>(x_r, target.width);
    int64_t at = y * target.width + x_l;
    Fill({target.cells + at, target.depth + at, right - x_l, target.width - x_l, target.value}, z_l, step);
}

template <FloatFill Fill>
void walk_float_rows(const FloatSpanTarget& target, FloatEdge& long_edge, FloatEdge& short_edge, int32_t y_from,
                     int32_t y_to) {
    const FloatSpanTarget spans = target;  // in registers, as above
    FloatEdge long_walk = long_edge, short_walk = short_edge;
    for (int32_t y = y_from; y < y_to; ++y) {
        draw_float_span<Fill>(spans, y, long_walk.x >> float_walk_x_bits, long_walk.z,
                              short_walk.x >> float_walk_x_bits, short_walk.z);
        step_edge(long_walk);
        step_edge(short_walk);
    }
    long_edge = long_walk;
    short_edge = short_walk;
}

// Corners sorted by row.
template <FloatFill Fill>
void walk_float_triangle(const FloatVertex (&v)[3], const FloatSpanTarget& spans) {
    FloatEdge long_edge = float_edge(v[0], v[2]);
    FloatEdge short_edge = float_edge(v[0], v[1]);
    walk_float_rows<Fill>(spans, long_edge, short_edge, v[0].y, v[1].y);
    short_edge = float_edge(v[1], v[2]);
    walk_float_rows<Fill>(spans, long_edge, short_edge, v[1].y, v[2].y);
}

// The whole walk in eight-lane code, so that the spans are drawn in line.
VELTRANA_EIGHT_LANES __attribute__((flatten)) void walk_float_triangle_eight(const FloatVertex (&v)[3],
                                                                             const FloatSpanTarget& spans) {
    walk_float_triangle<fill_float_run_eight>(v, spans);
}

// Rejects the triangle only when all three x or all three y are negative: there is no band test.
void draw_float_triangle_rows(ScreenPoint p0, ScreenPoint p1, ScreenPoint p2, float z0, float z1, float z2,
                              const FloatSpanTarget& spans, ShadingLanes width) {
    if (p0.x < 0 && p1.x < 0 && p2.x < 0) return;
    if (p0.y < 0 && p1.y < 0 && p2.y < 0) return;
    FloatVertex v[3] = {{p0.x, p0.y, z0}, {p1.x, p1.y, z1}, {p2.x, p2.y, z2}};
    sort_by_row(v);
    if (width == ShadingLanes::eight)
        walk_float_triangle_eight(v, spans);
    else
        walk_float_triangle<fill_float_run>(v, spans);
}

}  // namespace

void draw_flat_triangle(ScreenPoint p0, ScreenPoint p1, ScreenPoint p2, int16_t z0, int16_t z1, int16_t z2,
                        uint32_t colour, const Band& band, const PixelTarget& target, ShadingLanes width) {
    walk_flat_triangle({{p0, p1, p2}, {z0, z1, z2}}, colour, band, target, width);
}

bool flat_triangle_hidden(const TriangleCorners& corners, const PixelTarget& target, DepthBlocks& blocks) {
    PixelReach reach;
    int32_t nearest;
    flat_reach(corners, reach, nearest);
    return hidden_behind_blocks(blocks, target.depth, reach, nearest);
}

// The walk's own edge steps, x only looked at: each row's span in the band's rows is empty or
// off the view. The reciprocals 65536 / dy of a tiny triangle's edges come from a table.
bool flat_triangle_covers_no_pixel(const TriangleCorners& corners, const Band& band, const PixelTarget& target) {
    static constexpr int32_t reciprocals[tiny_triangle_rows + 1] = {0, 65536, 32768, 21845, 16384};
    FixedVertex v[3];
    for (int k = 0; k < 3; ++k) v[k] = {corners.p[k].x, corners.p[k].y, corners.z[k]};
    sort_by_row(v);
    if (v[2].y - v[0].y > tiny_triangle_rows) return false;
    auto x_step = [](const FixedVertex& from, const FixedVertex& to) {
        return fixed_edge_step(to.x - from.x, reciprocals[to.y - from.y]);
    };
    const int32_t row_start = band.row_start, row_end = std::min<int32_t>(band.row_end, target.height);
    int32_t long_x = v[0].x * (1 << fixed_bits), long_step = x_step(v[0], v[2]);
    for (int part = 0; part < 2; ++part) {
        int32_t short_x = v[part].x * (1 << fixed_bits), short_step = x_step(v[part], v[part + 1]);
        for (int32_t y = v[part].y; y < v[part + 1].y; ++y, long_x += long_step, short_x += short_step) {
            int32_t x_l = std::min(long_x, short_x) >> fixed_bits, x_r = std::max(long_x, short_x) >> fixed_bits;
            if (y >= row_start && y < row_end && x_l != x_r && x_l < target.width && x_r > 0) return false;
        }
    }
    return true;
}

void draw_flat_triangle(const TriangleCorners& corners, uint32_t colour, const Band& band, const PixelTarget& target,
                        DepthBlocks& blocks, ShadingLanes width) {
    if (!walk_flat_triangle(corners, colour, band, target, width)) return;
    PixelReach reach;
    int32_t nearest;
    flat_reach(corners, reach, nearest);
    forget_blocks(blocks, reach);
}

void draw_flat_triangle_float_depth(ScreenPoint p0, ScreenPoint p1, ScreenPoint p2, float z0, float z1, float z2,
                                    uint32_t value, uint32_t width, uint32_t height, uint32_t* target,
                                    float* depth, ShadingLanes lanes) {
    FloatSpanTarget spans{target, depth, width, height, value, 0, height};
    draw_float_triangle_rows(p0, p1, p2, z0, z1, z2, spans, lanes);
}

void draw_flat_triangle_float_depth(ScreenPoint p0, ScreenPoint p1, ScreenPoint p2, float z0, float z1, float z2,
                                    uint32_t value, uint32_t width, uint32_t height, uint32_t* target,
                                    float* depth, const Band& rows, ShadingLanes lanes) {
    FloatSpanTarget spans{target, depth, width, height, value, std::min<int64_t>(rows.row_start, height),
                          std::min<int64_t>(rows.row_end, height)};
    draw_float_triangle_rows(p0, p1, p2, z0, z1, z2, spans, lanes);
}

}  // namespace veltrana
