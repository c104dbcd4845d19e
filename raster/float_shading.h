#pragma once
// Per-pixel pieces of the float generation's shading, four lanes in blue, green, red,
// fourth order: the unit normal, dot products, powers by squaring, the bilinear texel
// and the conversions back to pixel bytes.
#include <emmintrin.h>
#include <pmmintrin.h>

#include <cstdint>

#include "pipeline/vector_math.h"
#include "raster/float_walk.h"
#include "raster/raster.h"

namespace veltrana {

// The interpolated values of the lit members: group 0 the normal (x, y, z, 0),
// group 1 (depth, u, v, 0).
using ShadedLanes = FloatLanes<2>;

inline __m128 interpolated_normal(const ShadedLanes& values) { return values.group[0]; }
inline float interpolated_depth(const ShadedLanes& values) { return _mm_cvtss_f32(values.group[1]); }
inline __m128 interpolated_uv(const ShadedLanes& values) { return values.group[1]; }

inline void shaded_corners(const FloatTriangle& t, FloatWalkVertex<2> (&v)[3]) {
    for (int k = 0; k < 3; ++k) {
        v[k].x = t.p[k].x;
        v[k].y = t.p[k].y;
        v[k].values.group[0] = _mm_setr_ps(t.normal[k][0], t.normal[k][1], t.normal[k][2], 0.0f);
        v[k].values.group[1] = _mm_setr_ps(t.z[k], static_cast<float>(t.tex[k] & 0xFFFF),
                                           static_cast<float>(t.tex[k] >> 16), 0.0f);
    }
}

// a . b in every lane, summed as (a0 b0 + a1 b1) + (a2 b2 + a3 b3).
inline __m128 broadcast_dot(__m128 a, __m128 b) {
    __m128 products = _mm_mul_ps(a, b);
    __m128 pairs = _mm_hadd_ps(products, products);
    return _mm_hadd_ps(pairs, pairs);
}

// n * rsqrt(n . n), the reciprocal square root exactly rounded.
inline __m128 unit_normal(__m128 n) {
    float length_squared = _mm_cvtss_f32(broadcast_dot(n, n));
    return _mm_mul_ps(n, _mm_set1_ps(approximate_reciprocal_sqrt(length_squared)));
}

inline __m128 power8(__m128 d) {
    __m128 p = _mm_mul_ps(d, d);
    p = _mm_mul_ps(p, p);
    return _mm_mul_ps(p, p);
}

inline __m128 power16(__m128 d) {
    __m128 p = power8(d);
    return _mm_mul_ps(p, p);
}

inline __m128 light_vector(const float (&lanes)[4]) { return _mm_load_ps(lanes); }

inline __m128 texel_lanes(uint32_t texel) {
    __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(texel));
    __m128i zero = _mm_setzero_si128();
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
}

// The texture at (u, v) with u and v in lanes 1 and 2 of `uv`: both clamped to 0 .. 510,
// the four texels at the integer parts and their right and lower neighbours weighted by
// the fractions, so no texel past row or column 511 is read.
inline __m128 bilinear_texel(const uint32_t* texture, __m128 uv) {
    __m128 clamped = _mm_min_ps(_mm_max_ps(uv, _mm_setzero_ps()), _mm_set1_ps(510.0f));
    __m128i whole = _mm_cvttps_epi32(clamped);
    __m128 fraction = _mm_sub_ps(clamped, _mm_cvtepi32_ps(whole));
    int iu = _mm_cvtsi128_si32(_mm_shuffle_epi32(whole, 1)), iv = _mm_cvtsi128_si32(_mm_shuffle_epi32(whole, 2));
    __m128 fu = _mm_shuffle_ps(fraction, fraction, 0x55), fv = _mm_shuffle_ps(fraction, fraction, 0xAA);
    __m128 one = _mm_set1_ps(1.0f);
    __m128 gu = _mm_sub_ps(one, fu), gv = _mm_sub_ps(one, fv);
    const uint32_t* row = texture + iv * 512 + iu;
    __m128 sum = _mm_mul_ps(texel_lanes(row[0]), _mm_mul_ps(gu, gv));
    sum = _mm_add_ps(sum, _mm_mul_ps(texel_lanes(row[1]), _mm_mul_ps(fu, gv)));
    sum = _mm_add_ps(sum, _mm_mul_ps(texel_lanes(row[512]), _mm_mul_ps(gu, fv)));
    return _mm_add_ps(sum, _mm_mul_ps(texel_lanes(row[513]), _mm_mul_ps(fu, fv)));
}

// Four 32-bit lanes packed into the bytes of one pixel, each clamped to 0 .. 255.
inline uint32_t packed_pixel(__m128i lanes) {
    __m128i words = _mm_packs_epi32(lanes, lanes);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

// Lanes rounded to nearest and clamped to 0 .. 255.
inline uint32_t rounded_pixel(__m128 lanes) { return packed_pixel(_mm_cvtps_epi32(lanes)); }

// Lanes rounded to nearest, shifted right by 8 and clamped to 0 .. 255.
inline uint32_t scaled_down_pixel(__m128 lanes) { return packed_pixel(_mm_srai_epi32(_mm_cvtps_epi32(lanes), 8)); }

// Byte by byte, saturating at 255.
inline uint32_t saturating_add(uint32_t pixel, uint32_t colour) {
    __m128i sum = _mm_adds_epu8(_mm_cvtsi32_si128(static_cast<int>(pixel)), _mm_cvtsi32_si128(static_cast<int>(colour)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(sum));
}

// z - 1.1 < stored <= z + 1.1: the fragment belongs to the surface whose depth was stored.
inline bool in_front(float z, float stored) { return z - 1.1f < stored && stored <= z + 1.1f; }

}  // namespace veltrana
