// Ray-cast shadows: the float-generation walk with steps formed by reciprocals of the row and
// column counts, and per visible pixel one shadow ray towards each of the three lights.
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "raster/integer_walk.h"
#include "raster/raster.h"

namespace veltrana {

namespace {

// Edge x positions are fixed point with 10 fraction bits, and shifting right by this many gives
// the pixel column, rounded down even for negative x.
constexpr int x_bits = 10;
// Depth is only read here, so an earlier step must have stored it. A pixel is shaded when the
// stored depth lies in (z - 1, z + 1].
constexpr float visible_within = 1.0f;
// The ray ends one unit before the shaded point, so geometry right at that point lies beyond its
// end.
constexpr float ray_stops_short = 1.0f;

// Depth and the normal's x, y, z in the lanes of one register.
struct RayVertex {
    int32_t x, y;
    __m128 values;
};

// An edge at its current row: x in fixed point, the other values in float, both advanced together
// by step_edge.
struct RayEdge {
    int32_t x, x_step;
    __m128 values, steps;
};

// The count must not be zero; callers rule that out first.
__m128 steps_over(__m128 from, __m128 to, int32_t count) {
    return _mm_mul_ps(_mm_sub_ps(to, from), _mm_set1_ps(1.0f / static_cast<float>(count)));
}

RayEdge ray_edge(const RayVertex& from, const RayVertex& to) {
    RayEdge edge{from.x * (1 << x_bits), 0, from.values, _mm_setzero_ps()};
    int32_t dy = to.y - from.y;
    if (dy != 0) {
        // The division truncates towards zero: 10 columns over 3 rows give 10240 / 3 = 3413 per
        // row. A horizontal edge keeps zero steps, and walk_rows gives it no rows.
        edge.x_step = (to.x - from.x) * (1 << x_bits) / dy;
        edge.steps = steps_over(from.values, to.values, dy);
    }
    return edge;
}

void step_edge(RayEdge& edge) {
    edge.x += edge.x_step;
    edge.values = _mm_add_ps(edge.values, edge.steps);
}

float lane(__m128 v, int k) {
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return lanes[k];
}

struct ShadowSpanInputs {
    uint32_t* last_blockers;  // per light, the face that blocked its last ray
    const Band& band;
    uint32_t face_index;
    const LightTable& lights;
    const float (&positions)[3][4];
    const ShadowRays& rays;
    const PixelTarget& target;
};

// The colour of a visible pixel at (x, y, z) with the interpolated normal n.
uint32_t lit_pixel(const ShadowSpanInputs& in, float x, float y, float z, const float (&n)[3]) {
    // Linear interpolation between corner normals shortens them, so the length is restored for
    // each pixel.
    float scale = 1.0f / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const float normal[3] = {n[0] * scale, n[1] * scale, n[2] * scale};
    float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        const float* light = in.positions[i];
        const float v[3] = {x - light[0], y - light[1], z - light[2]};
        float distance = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        float inverse = 1.0f / distance;
        const float towards_pixel[3] = {v[0] * inverse, v[1] * inverse, v[2] * inverse};
        // Towards the light, so that a surface facing a light is lit by it.
        float d = -(towards_pixel[0] * normal[0] + towards_pixel[1] * normal[1] + towards_pixel[2] * normal[2]);
        float d2 = d * d, d4 = d2 * d2;
        float term[4];
        bool raises = false;
        for (int c = 0; c < 4; ++c) {
            // With d = 0.5, diffuse 200 and specular 80 the term is 100 + 0.0625 * 80 = 105.
            term[c] = std::min(d * in.lights[i].diffuse[c] + d4 * in.lights[i].specular[c], 255.0f);
            raises = raises || colour[c] < term[c];
        }
        if (!raises) continue;  // the light could change nothing, shadowed or not: no ray
        const float origin[3] = {light[0], light[1], light[2]};
        uint32_t& last = in.last_blockers[i];
        // The previous result for this light goes in as a hint and is replaced by the new one,
        // which is no_blocking_face when the ray gets through.
        last = in.rays.blocker(in.rays.context, origin, towards_pixel, distance - ray_stops_short, in.face_index, last);
        if (last != no_blocking_face) continue;
        // Lights combine by maximum, not by sum: 120 and 90 give 120. The early skip above depends
        // on this, because a term that exceeds no channel cannot alter the result.
        for (int c = 0; c < 4; ++c) colour[c] = std::max(colour[c], term[c]);
    }
    uint32_t pixel = 0;
    for (int c = 0; c < 4; ++c) {
        auto byte = static_cast<uint32_t>(std::clamp(round_to_nearest(colour[c]), 0, 255));
        pixel |= byte << (8 * c);
    }
    return pixel;
}

void shadow_ray_span(const ShadowSpanInputs& in, int32_t y, int32_t x_l, __m128 left, int32_t x_r, __m128 right) {
    const Band& band = in.band;
    if (y < band.row_start || y >= band.row_end) return;
    if (x_l > x_r) {
        std::swap(x_l, x_r);
        std::swap(left, right);
    }
    // Spans cover x_l up to but excluding x_r, so neighbours sharing an edge do not both draw its
    // column. Rejecting empty spans also keeps the divisor below from being zero.
    if (x_l == x_r || x_l >= band.col_end || x_r <= band.col_start) return;
    // The step is taken over the full span before clipping; computed afterwards it would change
    // with the band's borders.
    __m128 step = steps_over(left, right, x_r - x_l);
    if (x_l < band.col_start) {
        left = _mm_add_ps(left, _mm_mul_ps(step, _mm_set1_ps(static_cast<float>(band.col_start - x_l))));
        x_l = band.col_start;
    }
    x_r = std::min<int32_t>(x_r, band.col_end);
    // The depth buffer's words are read as float bit patterns, so whatever fills it must have
    // stored floats.
    const auto* depth = reinterpret_cast<const float*>(in.target.depth);
    std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(in.target.width);
    for (int32_t x = x_l; x < x_r; ++x, left = _mm_add_ps(left, step)) {
        float z = lane(left, 0), stored = depth[row + x];
        if (!(z - visible_within < stored && stored <= z + visible_within)) continue;
        const float normal[3] = {lane(left, 1), lane(left, 2), lane(left, 3)};
        in.target.pixels[row + x] = lit_pixel(in, static_cast<float>(x), static_cast<float>(y), z, normal);
    }
}

// Rows above the band are still stepped, since each edge position builds on the last;
// shadow_ray_span discards them. The edges are references, so the long edge carries its state into
// the second call.
void walk_rows(const ShadowSpanInputs& in, RayEdge& long_edge, RayEdge& short_edge, int32_t y_from, int32_t y_to) {
    for (int32_t y = y_from; y < y_to && y < in.band.row_end; ++y) {
        shadow_ray_span(in, y, long_edge.x >> x_bits, long_edge.values, short_edge.x >> x_bits, short_edge.values);
        step_edge(long_edge);
        step_edge(short_edge);
    }
}

}  // namespace

void draw_shadow_ray_triangle(const FloatTriangle& triangle, const Band& band, uint32_t face_index,
                              const LightTable& lights, const float (&light_positions)[3][4], const ShadowRays& rays,
                              const PixelTarget& target) {
    RayVertex v[3];
    for (int k = 0; k < 3; ++k)
        v[k] = {triangle.p[k].x, triangle.p[k].y,
                _mm_setr_ps(triangle.z[k], triangle.normal[k][0], triangle.normal[k][1], triangle.normal[k][2])};
    for (;;) {  // ascending rows; equal rows are never swapped
        if (v[0].y > v[1].y) std::swap(v[0], v[1]);
        if (v[1].y <= v[2].y) break;
        std::swap(v[1], v[2]);
    }
    // The lowest vertex's row is never drawn, hence <= on that side.
    if (v[0].y >= band.row_end || v[2].y <= band.row_start) return;
    int32_t x_min = std::min({v[0].x, v[1].x, v[2].x}), x_max = std::max({v[0].x, v[1].x, v[2].x});
    if (x_min >= band.col_end || x_max <= band.col_start) return;
    // The hints start empty for each triangle and then pass from pixel to pixel across all its
    // rows.
    uint32_t last_blockers[3] = {no_blocking_face, no_blocking_face, no_blocking_face};
    const ShadowSpanInputs in{last_blockers, band, face_index, lights, light_positions, rays, target};
    RayEdge long_edge = ray_edge(v[0], v[2]);
    RayEdge short_edge = ray_edge(v[0], v[1]);
    // The long edge spans both halves while the short edge is replaced at the middle vertex. With
    // a flat top this first walk covers no rows and leaves the long edge at its start.
    walk_rows(in, long_edge, short_edge, v[0].y, v[1].y);
    short_edge = ray_edge(v[1], v[2]);
    walk_rows(in, long_edge, short_edge, v[1].y, v[2].y);
}

}  // namespace veltrana
