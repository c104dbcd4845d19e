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

}  // namespace veltrana
