// Texture, environment and bump mapping: pixels looked up in 512 x 512 maps at affinely
// interpolated map coordinates (nearest texel), fixed depth z * 256.
#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "raster/depth_blocks.h"
#include "raster/exact_reciprocals.h"
#include "raster/float_shading_eight.h"
#include "raster/integer_walk.h"
#include "raster/narrow_quotients.h"
#include "raster/raster.h"

namespace veltrana {

namespace {

// Every member carries x and z first, then its map coordinates in (u, v) pairs.
constexpr int depth_value = 1;
constexpr int first_coord = 2;

uint32_t map_u(MapCoord coord) { return coord & 0xFFFF; }
uint32_t map_v(MapCoord coord) { return coord >> 16; }

// Pixels first .. count - 1 of a textured run one at a time; true when one took its depth.
bool textured_pixels(uint32_t* pixels, uint32_t* depth, int32_t first, int32_t count, const int32_t (&value)[4],
                     const int32_t (&step)[4], const uint32_t* map) {
    bool wrote = false;
    for (int32_t i = first; i < count; ++i) {
        int32_t at[4];
        for (int k = depth_value; k < 4; ++k) at[k] = wrapping_add(value[k], wrapping_multiply(step[k], i));
        if (at[depth_value] >= static_cast<int32_t>(depth[i])) continue;
        depth[i] = static_cast<uint32_t>(at[depth_value]);
        pixels[i] = map[wrapped_texel_index(at[first_coord], at[first_coord + 1])];
        wrote = true;
    }
    return wrote;
}

// A textured run of `count` pixels in groups of four lanes of depth and map coordinates; a last
// group shorter than four keeps its other lanes where the row has `room` for them, and past the
// row's end its pixels are done one at a time with the values the lanes would have had. True when a
// pixel took the run's depth.
bool textured_run(uint32_t* pixels, uint32_t* depth, int32_t count, int32_t room, const int32_t (&value)[4],
                  const int32_t (&step)[4], const uint32_t* map) {
    __m128i z = lanes_from(value[depth_value], step[depth_value]);
    __m128i u = lanes_from(value[first_coord], step[first_coord]);
    __m128i v = lanes_from(value[first_coord + 1], step[first_coord + 1]);
    const __m128i z_group_step = _mm_set1_epi32(wrapping_multiply(step[depth_value], 4));
    const __m128i u_group_step = _mm_set1_epi32(wrapping_multiply(step[first_coord], 4));
    const __m128i v_group_step = _mm_set1_epi32(wrapping_multiply(step[first_coord + 1], 4));
    const __m128i index_mask = _mm_set1_epi32(static_cast<int32_t>(map_index_mask));
    alignas(16) uint32_t index[4];
    bool wrote = false;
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
            wrote = true;
            __m128i row_start = _mm_slli_epi32(_mm_srai_epi32(v, walk_fraction_bits),
                                               9);  // times the row length
            _mm_store_si128(reinterpret_cast<__m128i*>(index),
                            _mm_and_si128(_mm_add_epi32(row_start, _mm_srai_epi32(u, walk_fraction_bits)), index_mask));
            __m128i texels = _mm_setr_epi32(static_cast<int32_t>(map[index[0]]), static_cast<int32_t>(map[index[1]]),
                                            static_cast<int32_t>(map[index[2]]), static_cast<int32_t>(map[index[3]]));
            _mm_storeu_si128(depth_group, select_bits(nearer, z, stored));
            _mm_storeu_si128(pixel_group, select_bits(nearer, texels, _mm_loadu_si128(pixel_group)));
        }
        z = _mm_add_epi32(z, z_group_step);
        u = _mm_add_epi32(u, u_group_step);
        v = _mm_add_epi32(v, v_group_step);
    }
    return textured_pixels(pixels, depth, i, count, value, step, map) || wrote;
}

// The run of textured_run eight lanes at a time, for processors with AVX2; the same bits. The
// gather reads only the lanes that pass the depth test and keeps the other pixels.
VELTRANA_EIGHT_LANES bool textured_run_eight(uint32_t* pixels, uint32_t* depth, int32_t count, int32_t room,
                                             const int32_t (&value)[4], const int32_t (&step)[4], const uint32_t* map) {
    __m256i z = eight_lanes_from(value[depth_value], step[depth_value]);
    __m256i u = eight_lanes_from(value[first_coord], step[first_coord]);
    __m256i v = eight_lanes_from(value[first_coord + 1], step[first_coord + 1]);
    const __m256i z_group_step = _mm256_set1_epi32(wrapping_multiply(step[depth_value], 8));
    const __m256i u_group_step = _mm256_set1_epi32(wrapping_multiply(step[first_coord], 8));
    const __m256i v_group_step = _mm256_set1_epi32(wrapping_multiply(step[first_coord + 1], 8));
    const __m256i index_mask = _mm256_set1_epi32(static_cast<int32_t>(map_index_mask));
    const auto* texels = reinterpret_cast<const int*>(map);
    bool wrote = false;
    int32_t i = 0;
    for (; i < count; i += 8) {
        bool whole_group = i + 8 <= count;
        if (!whole_group && i + 8 > room) break;
        auto* depth_group = reinterpret_cast<__m256i*>(depth + i);
        auto* pixel_group = reinterpret_cast<__m256i*>(pixels + i);
        __m256i stored = _mm256_loadu_si256(depth_group);
        __m256i nearer = _mm256_cmpgt_epi32(stored, z);
        if (!whole_group) nearer = _mm256_and_si256(nearer, first_lanes_of_eight(count - i));
        if (!_mm256_testz_si256(nearer, nearer)) {
            wrote = true;
            __m256i row_start = _mm256_slli_epi32(_mm256_srai_epi32(v, walk_fraction_bits), 9);
            __m256i index =
                _mm256_and_si256(_mm256_add_epi32(row_start, _mm256_srai_epi32(u, walk_fraction_bits)), index_mask);
            __m256i shown = _mm256_mask_i32gather_epi32(_mm256_loadu_si256(pixel_group), texels, index, nearer, 4);
            _mm256_storeu_si256(depth_group, _mm256_blendv_epi8(stored, z, nearer));
            _mm256_storeu_si256(pixel_group, shown);
        }
        z = _mm256_add_epi32(z, z_group_step);
        u = _mm256_add_epi32(u, u_group_step);
        v = _mm256_add_epi32(v, v_group_step);
    }
    return textured_pixels(pixels, depth, i, count, value, step, map) || wrote;
}

// Truncating quotients of the depth and the map coordinates over the span's length, by
// double-precision division: for 32-bit operands the rounded quotient never reaches the next
// integer, so truncating it gives the integer quotient exactly.
void wide_span_quotients(const int32_t* left, const int32_t* right, int32_t length, int32_t (&quotient)[4]) {
    const __m128d divisor = _mm_set1_pd(static_cast<double>(length));
    __m128d z_u = _mm_cvtepi32_pd(
        _mm_setr_epi32(right[depth_value] - left[depth_value], right[first_coord] - left[first_coord], 0, 0));
    __m128d v = _mm_cvtepi32_pd(_mm_cvtsi32_si128(right[first_coord + 1] - left[first_coord + 1]));
    __m128i truncated =
        _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_div_pd(z_u, divisor)), _mm_cvttpd_epi32(_mm_div_pd(v, divisor)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(quotient), _mm_slli_si128(truncated, 4));
}

// The same where the triangle's corner depths lie within 32767 of each other: the ends' values
// then stay between the corners' (map coordinates below 512 * 256, depths within 32767 * 256),
// so their differences are narrow enough for single precision.
void narrow_span_quotients(const int32_t* left, const int32_t* right, int32_t length, int32_t (&quotient)[4]) {
    __m128i difference = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(right)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(left)));
    difference = _mm_and_si128(difference, _mm_setr_epi32(0, -1, -1, -1));  // x is not stepped per pixel
    _mm_storeu_si128(reinterpret_cast<__m128i*>(quotient), narrow_quotients(difference, length));
}

using SpanQuotients = void (*)(const int32_t*, const int32_t*, int32_t, int32_t (&)[4]);
using TexturedRun = bool (*)(uint32_t*, uint32_t*, int32_t, int32_t, const int32_t (&)[4], const int32_t (&)[4],
                             const uint32_t*);

// A span of the plain textured member ready to run: where it starts, its length, the room the
// row has from there, and its values and steps by truncating division.
struct TexturedSpan {
    uint32_t* pixels;
    uint32_t* depth;
    int32_t count, room;
    int32_t value[4], step[4];
};

template <SpanQuotients quotients>
bool prepare_textured_span(const SpanRows& rows, int32_t y, const int32_t* left, const int32_t* right,
                           TexturedSpan& span) {
    if (!order_span_ends(left, right, rows.width)) return false;
    int32_t x_l = left[0] >> walk_fraction_bits, x_r = right[0] >> walk_fraction_bits;
    quotients(left, right, x_r - x_l, span.step);
    for (int i = 0; i < 4; ++i) span.value[i] = left[i];
    if (x_l < 0) {
        for (int i = depth_value; i < 4; ++i)
            span.value[i] = wrapping_add(span.value[i], wrapping_multiply(span.step[i], -x_l));
        x_l = 0;
    }
    std::size_t at = pixel_index(rows, x_l, y);
    span.pixels = rows.pixels + at;
    span.depth = rows.depth + at;
    span.count = std::min(x_r, rows.width) - x_l;
    span.room = rows.width - x_l;
    return true;
}

template <int N, typename MakeEdge, typename SpanStep, typename ShadePixel>
bool draw_map_triangle(WalkCorner<N> (&v)[3], const Band& band, const PixelTarget& target, MakeEdge make_edge,
                       SpanStep span_step, ShadePixel shade_pixel) {
    SpanRows rows = span_rows(band, target);
    bool wrote = false;
    walk_triangle(v, rows, make_edge, [&](int32_t y, const int32_t* a, const int32_t* b) {
        wrote |= depth_tested_span<N, depth_value>(rows, y, a, b, span_step, shade_pixel);
    });
    return wrote;
}

// Corner k with x, z and the given coordinate pairs.
template <int N>
WalkCorner<N> map_corner(const TriangleCorners& corners, int k, std::initializer_list<MapCoord> coords) {
    WalkCorner<N> corner{corners.p[k].y, {corners.p[k].x, corners.z[k]}};
    int i = first_coord;
    for (MapCoord coord : coords) {
        corner.value[i++] = static_cast<int32_t>(map_u(coord));
        corner.value[i++] = static_cast<int32_t>(map_v(coord));
    }
    return corner;
}

// ---- edge and span steps ----

// Every value by truncating division: (d * 256) / dy along edges, d / length along spans. The
// first four values' quotients are taken together in single precision, exact for |d * 256| <= 2^23.
template <int N>
WalkEdge<N> dividing_edge(const WalkCorner<N>& from, const WalkCorner<N>& to) {
    static_assert(N >= 4);
    WalkEdge<N> edge{};
    int32_t dy = to.y - from.y;
    for (int i = 0; i < N; ++i) edge.value[i] = from.value[i] * (1 << walk_fraction_bits);
    if (dy <= 0) return edge;
    __m128i difference = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(to.value)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from.value)));
    __m128i scaled_word = _mm_srai_epi32(_mm_slli_epi32(difference, 16), 16 - walk_fraction_bits);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(edge.step), narrow_quotients(scaled_word, dy));
    for (int i = 4; i < N; ++i)
        edge.step[i] = word_difference(to.value[i], from.value[i]) * (1 << walk_fraction_bits) / dy;
    return edge;
}

// x and z by truncating division; the coordinates advance d * 255 / dy with an approximate
// reciprocal of dy, so an edge ends 255/256 of the way to its far corner's coordinates.
template <int N>
WalkEdge<N> reciprocal_edge(const WalkCorner<N>& from, const WalkCorner<N>& to) {
    WalkEdge<N> edge = dividing_edge(from, to);
    int32_t dy = to.y - from.y;
    if (dy <= 0) return edge;
    float reciprocal = approximate_reciprocal(static_cast<float>(dy));
    for (int i = first_coord; i < N; ++i)
        edge.step[i] =
            round_to_nearest(static_cast<float>(word_difference(to.value[i], from.value[i]) * 255) * reciprocal);
    return edge;
}

int32_t rounded_quotient(int32_t difference, int32_t length) {
    return round_to_nearest(static_cast<float>(difference) / static_cast<float>(length));
}

// Coordinates by rounded single-precision division, depth by truncating division.
int32_t coordinate_span_step(int i, int32_t difference, int32_t length) {
    return i >= first_coord ? rounded_quotient(difference, length) : difference / length;
}

// Every value, x and z included, advances d * 255 / dy rounded, divided exactly.
template <int N>
WalkEdge<N> scaled_division_edge(const WalkCorner<N>& from, const WalkCorner<N>& to) {
    WalkEdge<N> edge{};
    int32_t dy = to.y - from.y;
    for (int i = 0; i < N; ++i) {
        edge.value[i] = from.value[i] * (1 << walk_fraction_bits);
        edge.step[i] = dy > 0 ? round_to_nearest(static_cast<float>(word_difference(to.value[i], from.value[i]) * 255) /
                                                 static_cast<float>(dy))
                              : 0;
    }
    return edge;
}

int32_t rounded_span_step(int, int32_t difference, int32_t length) { return rounded_quotient(difference, length); }

// ---- pixels ----

uint32_t texel_product(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (int c = 0; c < 3; ++c) product |= ((((a >> (8 * c)) & 0xFF) * ((b >> (8 * c)) & 0xFF)) >> 8) << (8 * c);
    return product;
}

// The environment texel displaced by the height map's slopes around the texture coordinate, with
// the row from the environment u and the column from its v; black off the map.
bool displaced_environment(const int32_t* value, int bump_u, int environment_u, const uint8_t* bump_map,
                           const uint32_t* environment_map, uint32_t& texel) {
    int32_t b = (value[bump_u + 1] >> walk_fraction_bits) * map_row_length + (value[bump_u] >> walk_fraction_bits);
    auto height = [bump_map](int32_t i) {
        return static_cast<int32_t>(bump_map[static_cast<uint32_t>(i) & map_index_mask]);
    };
    int32_t gx = height(b - 1) - height(b + 1);
    int32_t gy = height(b - map_row_length) - height(b + map_row_length);
    int32_t column = (value[environment_u + 1] >> walk_fraction_bits) + gx;
    int32_t row = (value[environment_u] >> walk_fraction_bits) + gy;
    if (column < 0 || column >= map_row_length || row < 0 || row >= map_row_length) return false;
    texel = environment_map[row * map_row_length + column];
    return true;
}

bool outside_map(MapCoord coord) { return map_u(coord) >= 512 || map_v(coord) >= 512; }

// Edge and span steps fall short of or past the exact lines by less than one unit a step (half a
// unit where rounded), and the 255/256 edges stop short of their far corners: a row's ends lie at
// most one column per 256 rows outside the corners' columns, and depths at most one unit per row
// walked and per pixel of a span below the least corner's. The rounded span steps of single
// precision may add a unit or two on the deepest spans.
bool map_triangle_reach(const TriangleCorners& c, PixelReach& reach, int32_t& nearest) {
    auto [x_min, x_max] = std::minmax({c.p[0].x, c.p[1].x, c.p[2].x});
    auto [y_min, y_max] = std::minmax({c.p[0].y, c.p[1].y, c.p[2].y});
    auto [z_min, z_max] = std::minmax({c.z[0], c.z[1], c.z[2]});
    if (x_max - x_min > INT16_MAX || z_max - z_min > INT16_MAX) return false;
    int32_t rows = y_max - y_min, slack = (rows >> walk_fraction_bits) + 1;
    reach = {y_min, y_max, x_min - slack, x_max + slack};
    constexpr int32_t rounding_margin = 4;
    nearest = z_min * (1 << walk_fraction_bits) - rows - (reach.x_end - reach.x_first) - rounding_margin;
    return true;
}

// Each row's span is set up before the previous row's runs, so that its divisions are under
// way while that run's depth tests branch.
template <SpanQuotients quotients, TexturedRun run>
bool walk_textured(WalkCorner<4> (&v)[3], const uint32_t* map, const Band& band, const PixelTarget& target) {
    SpanRows rows = span_rows(band, target);
    bool wrote = false, pending = false;
    TexturedSpan waiting{};
    auto run_span = [&](const TexturedSpan& s) {
        return run(s.pixels, s.depth, s.count, s.room, s.value, s.step, map);
    };
    walk_triangle(v, rows, dividing_edge<4>, [&](int32_t y, const int32_t* a, const int32_t* b) {
        TexturedSpan next;
        bool ready = prepare_textured_span<quotients>(rows, y, a, b, next);
        if (pending) wrote |= run_span(waiting);
        waiting = next;
        pending = ready;
    });
    if (pending) wrote |= run_span(waiting);
    return wrote;
}

// Each width's walks as one routine with the walk and the runs inlined into it, the eight-lane
// one for AVX2.
__attribute__((flatten)) bool walk_textured_four(WalkCorner<4> (&v)[3], bool narrow, const uint32_t* map,
                                                 const Band& band, const PixelTarget& target) {
    return narrow ? walk_textured<narrow_span_quotients, textured_run>(v, map, band, target)
                  : walk_textured<wide_span_quotients, textured_run>(v, map, band, target);
}

VELTRANA_EIGHT_LANES __attribute__((flatten)) bool walk_textured_eight(WalkCorner<4> (&v)[3], bool narrow,
                                                                       const uint32_t* map, const Band& band,
                                                                       const PixelTarget& target) {
    return narrow ? walk_textured<narrow_span_quotients, textured_run_eight>(v, map, band, target)
                  : walk_textured<wide_span_quotients, textured_run_eight>(v, map, band, target);
}

}  // namespace

bool map_triangle_hidden(const TriangleCorners& corners, const PixelTarget& target, DepthBlocks& blocks) {
    PixelReach reach;
    int32_t nearest;
    return map_triangle_reach(corners, reach, nearest) && hidden_behind_blocks(blocks, target.depth, reach, nearest);
}

void forget_map_triangle_blocks(const TriangleCorners& corners, DepthBlocks& blocks) {
    PixelReach reach{INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX};
    int32_t nearest;
    map_triangle_reach(corners, reach, nearest);
    forget_blocks(blocks, reach);
}

bool draw_textured_triangle(const TriangleCorners& corners, const MapCoord (&coords)[3], const uint32_t* map,
                            const Band& band, const PixelTarget& target, ShadingLanes width) {
    if (std::any_of(coords, coords + 3, outside_map)) return false;
    WalkCorner<4> v[3];
    for (int k = 0; k < 3; ++k) v[k] = map_corner<4>(corners, k, {coords[k]});
    auto [z_min, z_max] = std::minmax({corners.z[0], corners.z[1], corners.z[2]});
    bool narrow = z_max - z_min <= INT16_MAX;
    auto walk = width == ShadingLanes::eight ? walk_textured_eight : walk_textured_four;
    return walk(v, narrow, map, band, target);
}

bool draw_bump_triangle(const TriangleCorners& corners, const MapCoord (&texture_coords)[3],
                        const MapCoord (&environment_coords)[3], const uint8_t* bump_map,
                        const uint32_t* environment_map, const Band& band, const PixelTarget& target) {
    WalkCorner<6> v[3];
    for (int k = 0; k < 3; ++k) v[k] = map_corner<6>(corners, k, {texture_coords[k], environment_coords[k]});
    return draw_map_triangle(
        v, band, target, reciprocal_edge<6>, coordinate_span_step, [bump_map, environment_map](const int32_t* value) {
            uint32_t texel = 0;
            return displaced_environment(value, 2, 4, bump_map, environment_map, texel) ? texel : 0u;
        });
}

bool draw_double_texture_triangle(const TriangleCorners& corners, const MapCoord (&texture_coords)[3],
                                  const MapCoord (&environment_coords)[3], const uint32_t* texture,
                                  const uint32_t* environment_map, const Band& band, const PixelTarget& target) {
    WalkCorner<6> v[3];
    for (int k = 0; k < 3; ++k) v[k] = map_corner<6>(corners, k, {texture_coords[k], environment_coords[k]});
    return draw_map_triangle(v, band, target, reciprocal_edge<6>, coordinate_span_step,
                             [texture, environment_map](const int32_t* value) {
                                 uint32_t environment = environment_map[wrapped_texel_index(value[4], value[5])];
                                 uint32_t surface = texture[wrapped_texel_index(value[2], value[3])];
                                 return texel_product(environment, surface) | 0xFF000000u;
                             });
}

bool draw_bump_texture_triangle(const TriangleCorners& corners, const MapCoord (&bump_coords)[3],
                                const MapCoord (&environment_coords)[3], const MapCoord (&texture_coords)[3],
                                const uint8_t* bump_map, const uint32_t* environment_map, const uint32_t* texture,
                                const Band& band, const PixelTarget& target) {
    WalkCorner<8> v[3];
    for (int k = 0; k < 3; ++k)
        v[k] = map_corner<8>(corners, k, {bump_coords[k], environment_coords[k], texture_coords[k]});
    return draw_map_triangle(v, band, target, scaled_division_edge<8>, rounded_span_step,
                             [bump_map, environment_map, texture](const int32_t* value) {
                                 uint32_t environment = 0;
                                 if (!displaced_environment(value, 2, 4, bump_map, environment_map, environment))
                                     return 0u;
                                 return texel_product(environment, texture[wrapped_texel_index(value[6], value[7])]);
                             });
}

}  // namespace veltrana
