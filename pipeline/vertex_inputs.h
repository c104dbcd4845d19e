#pragma once
// Per-vertex rasterizer inputs made from the view arrays.
#include <emmintrin.h>

#include <cstdint>

#include "raster/raster.h"
#include "scene/mesh.h"
#include "scene/surface_maps.h"

namespace veltrana {

// Rounds to nearest (ties to even) and saturates to 16 bits, as the vector conversion does.
inline int16_t round_saturate16(float value) {
    __m128i whole = _mm_cvtps_epi32(_mm_set_ss(value));
    return static_cast<int16_t>(_mm_cvtsi128_si32(_mm_packs_epi32(whole, whole)));
}

inline ScreenPoint screen_point(const Float3& p) { return {round_saturate16(p.x), round_saturate16(p.y)}; }

inline int16_t integer_depth(const Float3& p) { return round_saturate16(p.z); }

// n * 255 + 255 rounded; 0..510 for a unit component, held inside the map for any other.
inline uint32_t normal_map_coord(float component) {
    int coord = _mm_cvtss_si32(_mm_set_ss(component * 255.0f + 255.0f));
    return static_cast<uint32_t>(coord < 0 ? 0 : (coord > map_size - 1 ? map_size - 1 : coord));
}

inline MapCoord map_coord_from_normal(const Float3& n) {
    return normal_map_coord(n.x) | (normal_map_coord(n.y) << 16);
}

inline uint32_t map_texel(const uint32_t* map, MapCoord coord) {
    return map[(coord >> 16) * map_size + (coord & 0xFFFF)];
}

// x and y of ((a + b) + c) / 3 in extended precision, each rounded to float; z is 0.
inline Float3 extended_mean_plane_normal(const Float3& a, const Float3& b, const Float3& c) {
    long double x = (static_cast<long double>(a.x) + b.x + c.x) / 3;
    long double y = (static_cast<long double>(a.y) + b.y + c.y) / 3;
    return {static_cast<float>(x), static_cast<float>(y), 0.0f};
}

// Inputs of 0 or of magnitude 2^-20 up to 16 are multiples of 2^-43 below 16, so both sums are
// exact; the double quotient by 3 is then the exact mean or lies nearer to it than any float
// rounding boundary does, as the extended one does: both round to the same float.
inline bool mean_exact_in_double(__m128d v) {
    __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), v);
    __m128d in_range = _mm_and_pd(_mm_cmpge_pd(magnitude, _mm_set1_pd(0x1p-20)), _mm_cmplt_pd(magnitude, _mm_set1_pd(16.0)));
    return _mm_movemask_pd(_mm_or_pd(in_range, _mm_cmpeq_pd(v, _mm_setzero_pd()))) == 3;
}

inline __m128d plane_lanes(const Float3& p) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p))));
}

// The extended mean's bits, from a double quotient where that is provably the same.
inline Float3 mean_plane_normal(const Float3& a, const Float3& b, const Float3& c) {
    __m128d pa = plane_lanes(a), pb = plane_lanes(b), pc = plane_lanes(c);
    if (!mean_exact_in_double(pa) || !mean_exact_in_double(pb) || !mean_exact_in_double(pc))
        return extended_mean_plane_normal(a, b, c);
    __m128 mean = _mm_cvtpd_ps(_mm_div_pd(_mm_add_pd(_mm_add_pd(pa, pb), pc), _mm_set1_pd(3.0)));
    return {_mm_cvtss_f32(mean), _mm_cvtss_f32(_mm_shuffle_ps(mean, mean, 1)), 0.0f};
}

}  // namespace veltrana
