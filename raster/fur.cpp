// Fur: the surface lit per pixel, then short strands grown out of every drawn pixel along
// its normal, one point per fur layer, wherever the layer has a strand at the pixel's
// texture coordinate.
#include <emmintrin.h>
#include <pmmintrin.h>

#include <algorithm>

#include "raster/float_shading.h"
#include "raster/float_walk.h"
#include "raster/raster.h"

namespace veltrana {

namespace {

// Group 0 the normal (x, y, z, 0), group 1 (depth, u, v, 0).
using FurLanes = ShadedLanes;

constexpr float strand_unit = 4.0f;  // strand point k lies 4 k along the unit normal
constexpr int border_margin = 2;     // strand points this close to the band's border are dropped

// a . b in every lane, summed as (a0 b0 + a1 b1) + (a2 b2 + a3 b3).
__m128 broadcast_dot(__m128 a, __m128 b) {
    __m128 products = _mm_mul_ps(a, b);
    __m128 pairs = _mm_hadd_ps(products, products);
    return _mm_hadd_ps(pairs, pairs);
}

// n times the exactly rounded reciprocal square root of n . n.
__m128 unit_normal(__m128 n) {
    __m128 length_squared = broadcast_dot(n, n);
    return _mm_mul_ps(n, _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(length_squared)));
}

// Lane-wise maximum over 0 and the lights' d * diffuse + d^8 * specular, each limited to 255;
// no ambient, d not clamped.
uint32_t fur_colour(__m128 n, const LightTable& lights) {
    __m128 result = _mm_setzero_ps(), limit = _mm_set1_ps(255.0f);
    for (const LightVectors& light : lights) {
        __m128 d = broadcast_dot(_mm_load_ps(light.direction), n);
        __m128 term = _mm_add_ps(_mm_mul_ps(d, _mm_load_ps(light.diffuse)),
                                 _mm_mul_ps(power8(d), _mm_load_ps(light.specular)));
        result = _mm_max_ps(_mm_min_ps(term, limit), result);
    }
    __m128i words = _mm_cvtps_epi32(result);
    words = _mm_packs_epi32(words, words);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

int32_t rounded(float value) { return _mm_cvtss_si32(_mm_set_ss(value)); }

// trunc(value) held to a map row or column.
int32_t map_index(float value) { return std::clamp(_mm_cvttss_si32(_mm_set_ss(value)), 0, 511); }

struct FurTarget {
    const Band& band;
    const uint8_t* layers;
    const LightTable& lights;
    const PixelTarget& pixels;
};

bool inside_strand_border(const Band& band, int64_t x, int64_t y) {
    return band.col_start + border_margin < x && x <= band.col_end - border_margin &&
           band.row_start + border_margin < y && y <= band.row_end - border_margin;
}

// Layer k's strand at the pixel's texture coordinate (row u, column v of the layer), placed
// at 4 k n' with depth z + 4 k n'.z.
void grow_strands(const FurTarget& target, int32_t x, int32_t y, float z, __m128 n, __m128 values) {
    float* depth = reinterpret_cast<float*>(target.pixels.depth);
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, values);
    std::size_t texel = static_cast<std::size_t>(map_index(lanes[1])) * 512 + map_index(lanes[2]);
    for (int k = 1; k <= fur_strand_layers; ++k) {
        uint8_t strand = target.layers[k * fur_layer_bytes + texel];
        if (strand == 0) continue;
        alignas(16) float offset[4];
        _mm_store_ps(offset, _mm_mul_ps(n, _mm_set1_ps(strand_unit * static_cast<float>(k))));
        int64_t sx = int64_t{x} + rounded(offset[0]), sy = int64_t{y} + rounded(offset[1]);
        if (!inside_strand_border(target.band, sx, sy)) continue;
        std::size_t at = static_cast<std::size_t>(sy) * static_cast<std::size_t>(target.pixels.width) +
                         static_cast<std::size_t>(sx);
        float strand_depth = z + offset[2];
        if (!(strand_depth < depth[at])) continue;
        depth[at] = strand_depth;
        target.pixels.pixels[at] = static_cast<uint32_t>(strand) * 32u;
    }
}

void fur_pixel(const FurTarget& target, int32_t x, int32_t y, std::size_t index, const FurLanes& values) {
    float* depth = reinterpret_cast<float*>(target.pixels.depth);
    float z = _mm_cvtss_f32(values.group[1]);
    if (!(z < depth[index])) return;
    depth[index] = z;
    __m128 n = unit_normal(values.group[0]);
    target.pixels.pixels[index] = fur_colour(n, target.lights);
    grow_strands(target, x, y, z, n, values.group[1]);
}

}  // namespace

void draw_fur_triangle(const FloatTriangle& triangle, const Band& band, const uint8_t* fur_layers,
                       const LightTable& lights, const PixelTarget& target) {
    FloatWalkVertex<2> corners[3];
    shaded_corners(triangle, corners);
    sort_float_vertices(corners);
    if (!float_triangle_meets_band(corners, band)) return;
    const FurTarget fur{band, fur_layers, lights, target};
    auto row = [&](int32_t y, int32_t x_a, const FurLanes& a, int32_t x_b, const FurLanes& b) {
        std::size_t first = static_cast<std::size_t>(y) * static_cast<std::size_t>(target.width);
        walk_float_span(band, target.width, y, x_a, a, x_b, b, [&](std::size_t index, const FurLanes& values) {
            fur_pixel(fur, static_cast<int32_t>(index - first), y, index, values);
        });
    };
    walk_float_triangle(corners, band.row_end, row);
}

}  // namespace veltrana
