#pragma once
// Per-pixel shading of the float generation, four pixels at a time: lane k of every vector
// belongs to pixel k of a group, and each lane does exactly the single-precision arithmetic
// of one pixel (the unit normal, dot products, powers by squaring, the bilinear texel), so
// the results are those of shading the pixels one by one.
#include <emmintrin.h>
#include <pmmintrin.h>

#include <cstdint>

#include "raster/float_walk.h"
#include "raster/raster.h"

namespace veltrana {

// The interpolated values of the lit members: group 0 the normal (x, y, z, 0),
// group 1 (depth, u, v, 0).
using ShadedLanes = FloatLanes<2>;
using ShadedGroup = FloatPixelGroup<2>;
using ShadedSpan = ClippedFloatSpan<2>;

inline void shaded_corners(const FloatTriangle& t, FloatWalkVertex<2> (&v)[3]) {
    for (int k = 0; k < 3; ++k) {
        v[k].x = t.p[k].x;
        v[k].y = t.p[k].y;
        v[k].values.group[0] = _mm_setr_ps(t.normal[k][0], t.normal[k][1], t.normal[k][2], 0.0f);
        v[k].values.group[1] = _mm_setr_ps(t.z[k], static_cast<float>(t.tex[k] & 0xFFFF),
                                           static_cast<float>(t.tex[k] >> 16), 0.0f);
    }
}

// Four pixels' values, one pixel per lane.
struct PixelQuad {
    __m128 nx, ny, nz;
    __m128 z, u, v;
};

// The depths of four consecutive pixels' values, without the rest of the transposition.
inline __m128 group_depths(const ShadedLanes* values) {
    __m128 low = _mm_unpacklo_ps(values[0].group[1], values[1].group[1]);
    __m128 high = _mm_unpacklo_ps(values[2].group[1], values[3].group[1]);
    return _mm_movelh_ps(low, high);
}

// Four consecutive pixels' values, one pixel per lane.
inline PixelQuad transposed(const ShadedLanes* values) {
    __m128 n0 = values[0].group[0], n1 = values[1].group[0];
    __m128 n2 = values[2].group[0], n3 = values[3].group[0];
    __m128 a0 = values[0].group[1], a1 = values[1].group[1];
    __m128 a2 = values[2].group[1], a3 = values[3].group[1];
    _MM_TRANSPOSE4_PS(n0, n1, n2, n3);
    _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
    return {n0, n1, n2, a0, a1, a2};
}

// n * rsqrt(n . n) for each pixel. The square root and the division are exactly rounded
// lane by lane, so each lane holds the project's reciprocal square root of its pixel.
inline void normalise_normals(PixelQuad& q) {
    __m128 length_squared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(q.nx, q.nx), _mm_mul_ps(q.ny, q.ny)), _mm_mul_ps(q.nz, q.nz));
    __m128 scale = _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(length_squared));
    q.nx = _mm_mul_ps(q.nx, scale);
    q.ny = _mm_mul_ps(q.ny, scale);
    q.nz = _mm_mul_ps(q.nz, scale);
}

// One light of the table with every value spread over the four lanes, so each lane (pixel)
// reads the same number.
struct LaneLight {
    __m128 direction[3];
    __m128 diffuse[4], ambient[4], specular[4];
};
using LaneLightTable = LaneLight[3];

inline void lane_lights(const LightTable& lights, LaneLightTable& lanes) {
    for (int l = 0; l < 3; ++l) {
        for (int i = 0; i < 3; ++i) lanes[l].direction[i] = _mm_set1_ps(lights[l].direction[i]);
        for (int c = 0; c < 4; ++c) {
            lanes[l].diffuse[c] = _mm_set1_ps(lights[l].diffuse[c]);
            lanes[l].ambient[c] = _mm_set1_ps(lights[l].ambient[c]);
            lanes[l].specular[c] = _mm_set1_ps(lights[l].specular[c]);
        }
    }
}

// direction . n for each pixel, summed as (x + y) + z.
inline __m128 light_dot(const LaneLight& light, const PixelQuad& q) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(light.direction[0], q.nx), _mm_mul_ps(light.direction[1], q.ny)),
                      _mm_mul_ps(light.direction[2], q.nz));
}

// The lanes of `mask` from `chosen`, the others from `otherwise`.
inline __m128 select_lanes(__m128 mask, __m128 chosen, __m128 otherwise) {
    return _mm_or_ps(_mm_and_ps(mask, chosen), _mm_andnot_ps(mask, otherwise));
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

// Blue, green, red and fourth channel of four pixels, one pixel per lane.
struct ChannelQuad {
    __m128 channel[4];
};

inline ChannelQuad zero_channels() { return {{_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()}}; }

// Channel c of four texels.
inline ChannelQuad texel_channels(__m128i texels) {
    __m128i low_byte = _mm_set1_epi32(0xFF);
    ChannelQuad q;
    for (int c = 0; c < 4; ++c) q.channel[c] = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(texels, 8 * c), low_byte));
    return q;
}

// The texture at each pixel's (u, v): both clamped to 0 .. 510, the four texels at the
// integer parts and their right and lower neighbours weighted by the fractions, so no
// texel past row or column 511 is read.
inline ChannelQuad bilinear_texels(const uint32_t* texture, const PixelQuad& q) {
    __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(510.0f), one = _mm_set1_ps(1.0f);
    __m128 u = _mm_min_ps(_mm_max_ps(q.u, zero), top), v = _mm_min_ps(_mm_max_ps(q.v, zero), top);
    __m128i iu = _mm_cvttps_epi32(u), iv = _mm_cvttps_epi32(v);
    __m128 fu = _mm_sub_ps(u, _mm_cvtepi32_ps(iu)), fv = _mm_sub_ps(v, _mm_cvtepi32_ps(iv));
    __m128 gu = _mm_sub_ps(one, fu), gv = _mm_sub_ps(one, fv);
    const __m128 weights[4] = {_mm_mul_ps(gu, gv), _mm_mul_ps(fu, gv), _mm_mul_ps(gu, fv), _mm_mul_ps(fu, fv)};
    alignas(16) int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_add_epi32(_mm_slli_epi32(iv, 9), iu));
    const int offsets[4] = {0, 1, 512, 513};
    ChannelQuad sum = zero_channels();
    for (int t = 0; t < 4; ++t) {
        int o = offsets[t];
        ChannelQuad texel = texel_channels(
            _mm_setr_epi32(static_cast<int>(texture[at[0] + o]), static_cast<int>(texture[at[1] + o]),
                           static_cast<int>(texture[at[2] + o]), static_cast<int>(texture[at[3] + o])));
        for (int c = 0; c < 4; ++c) {
            __m128 weighted = _mm_mul_ps(texel.channel[c], weights[t]);
            sum.channel[c] = t == 0 ? weighted : _mm_add_ps(sum.channel[c], weighted);
        }
    }
    return sum;
}

inline ChannelQuad channel_product(const ChannelQuad& a, const ChannelQuad& b) {
    ChannelQuad p;
    for (int c = 0; c < 4; ++c) p.channel[c] = _mm_mul_ps(a.channel[c], b.channel[c]);
    return p;
}

inline ChannelQuad channel_minimum(const ChannelQuad& a, float limit) {
    ChannelQuad m;
    for (int c = 0; c < 4; ++c) m.channel[c] = _mm_min_ps(a.channel[c], _mm_set1_ps(limit));
    return m;
}

// Four pixels of 32-bit channel lanes packed into pixel bytes, each clamped to 0 .. 255:
// pixel k in lane k.
inline __m128i packed_pixels(const __m128i (&channel)[4]) {
    __m128i blue_red = _mm_packs_epi32(channel[0], channel[2]), green_fourth = _mm_packs_epi32(channel[1], channel[3]);
    __m128i bytes = _mm_packus_epi16(blue_red, green_fourth);  // B0..B3 R0..R3 G0..G3 X0..X3
    __m128i pairs = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 8));   // B0 G0 B1 G1 .. R0 X0 R1 X1 ..
    return _mm_unpacklo_epi16(pairs, _mm_srli_si128(pairs, 8));
}

// Channels rounded to nearest and clamped to 0 .. 255.
inline __m128i rounded_pixels(const ChannelQuad& q) {
    const __m128i channel[4] = {_mm_cvtps_epi32(q.channel[0]), _mm_cvtps_epi32(q.channel[1]),
                                _mm_cvtps_epi32(q.channel[2]), _mm_cvtps_epi32(q.channel[3])};
    return packed_pixels(channel);
}

// Channels rounded to nearest, shifted right by 8 and clamped to 0 .. 255.
inline __m128i scaled_down_pixels(const ChannelQuad& q) {
    __m128i channel[4];
    for (int c = 0; c < 4; ++c) channel[c] = _mm_srai_epi32(_mm_cvtps_epi32(q.channel[c]), 8);
    return packed_pixels(channel);
}

// z - 1.1 < stored <= z + 1.1 for each pixel: the fragment belongs to the surface whose
// depth was stored.
inline __m128 in_front(__m128 z, __m128 stored) {
    __m128 margin = _mm_set1_ps(1.1f);
    return _mm_and_ps(_mm_cmplt_ps(_mm_sub_ps(z, margin), stored), _mm_cmple_ps(stored, _mm_add_ps(z, margin)));
}

// The group's first `count` words of `words`; the lanes past count repeat the last word.
// Nothing past the count is read, so a group may end at the end of a buffer.
inline __m128i load_group(const uint32_t* words, int32_t count) {
    switch (count) {
        case 1: return _mm_set1_epi32(static_cast<int>(words[0]));
        case 2: return _mm_shuffle_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(words)), 0x54);
        case 3:
            return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(words)),
                                      _mm_set1_epi32(static_cast<int>(words[2])));
        default: return _mm_loadu_si128(reinterpret_cast<const __m128i*>(words));
    }
}

inline __m128 load_group(const float* words, int32_t count) {
    return _mm_castsi128_ps(load_group(reinterpret_cast<const uint32_t*>(words), count));
}

// Writes the group's first `count` lanes to `words`.
inline void store_words(uint32_t* words, int32_t count, __m128i value) {
    switch (count) {
        case 1: words[0] = static_cast<uint32_t>(_mm_cvtsi128_si32(value)); return;
        case 2: _mm_storel_epi64(reinterpret_cast<__m128i*>(words), value); return;
        case 3:
            _mm_storel_epi64(reinterpret_cast<__m128i*>(words), value);
            words[2] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(value, 8)));
            return;
        default: _mm_storeu_si128(reinterpret_cast<__m128i*>(words), value);
    }
}

inline __m128i select_words(__m128i mask, __m128i chosen, __m128i otherwise) {
    return _mm_or_si128(_mm_and_si128(mask, chosen), _mm_andnot_si128(mask, otherwise));
}

// Writes the lanes of `mask` to the group's first `count` words, leaving the others.
inline void store_group(uint32_t* words, int32_t count, __m128i value, __m128i mask) {
    store_words(words, count, select_words(mask, value, load_group(words, count)));
}

// Adds the colours to the group's pixels byte by byte, saturating at 255.
inline void add_to_pixels(uint32_t* pixels, int32_t count, __m128i colours) {
    store_words(pixels, count, _mm_adds_epu8(load_group(pixels, count), colours));
}

}  // namespace veltrana
