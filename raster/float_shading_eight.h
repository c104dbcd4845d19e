#pragma once
// Per-pixel shading of the float generation eight pixels at a time, for processors with
// AVX2. Lane k of every vector belongs to pixel k of a group and does exactly the
// single-precision operations, in the same order and with the same operands, that the
// four-lane shading of float_shading.h does for that pixel; no operation is fused, so the
// pictures are the same bits whichever width shades them. Every routine here carries the
// `eight_lanes` target and may only run where the processor has AVX2.
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "raster/float_shading.h"

namespace veltrana {

// Eight pixels' values, one pixel per lane.
struct EightPixels {
    __m256 nx, ny, nz;
    __m256 z, u, v;
};

// Blue, green, red and fourth channel of eight pixels.
struct ChannelEight {
    __m256 channel[4];
};

// A light table value in all eight lanes, read from the table where it is used: a broadcast
// load costs no more than loading a copy spread beforehand, and a triangle then needs no set-up.
VELTRANA_EIGHT_LANES inline __m256 spread(const float& value) { return _mm256_broadcast_ss(&value); }

// A pixel's two attribute groups side by side: (normal x, y, z, 0 | depth, u, v, 0).
VELTRANA_EIGHT_LANES inline __m256 joined_groups(const ShadedLanes& values) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(values.group[0]), values.group[1], 1);
}

// Pixel k's joined groups in pixel[k] turned into one attribute per vector.
VELTRANA_EIGHT_LANES inline EightPixels transposed_eight(const __m256 (&pixel)[8]) {
    __m256 normal[4], rest[4];  // pixel k in the low half, pixel k + 4 in the high half
    for (int k = 0; k < 4; ++k) {
        normal[k] = _mm256_permute2f128_ps(pixel[k], pixel[k + 4], 0x20);
        rest[k] = _mm256_permute2f128_ps(pixel[k], pixel[k + 4], 0x31);
    }
    __m256 n01 = _mm256_unpacklo_ps(normal[0], normal[1]), n23 = _mm256_unpacklo_ps(normal[2], normal[3]);
    __m256 z01 = _mm256_unpackhi_ps(normal[0], normal[1]), z23 = _mm256_unpackhi_ps(normal[2], normal[3]);
    __m256 a01 = _mm256_unpacklo_ps(rest[0], rest[1]), a23 = _mm256_unpacklo_ps(rest[2], rest[3]);
    __m256 v01 = _mm256_unpackhi_ps(rest[0], rest[1]), v23 = _mm256_unpackhi_ps(rest[2], rest[3]);
    return {_mm256_shuffle_ps(n01, n23, 0x44), _mm256_shuffle_ps(n01, n23, 0xEE), _mm256_shuffle_ps(z01, z23, 0x44),
            _mm256_shuffle_ps(a01, a23, 0x44), _mm256_shuffle_ps(a01, a23, 0xEE), _mm256_shuffle_ps(v01, v23, 0x44)};
}

// The next `count` (1 to 8) pixels of a span from `value` (joined groups), one step apart;
// lanes past `count` repeat the last pixel, and `value` moves on to the pixel after the eighth.
[[gnu::always_inline]] VELTRANA_EIGHT_LANES inline EightPixels next_eight(__m256& value, __m256 step, int32_t count) {
    __m256 pixel[8];
    pixel[0] = value;
    for (int k = 1; k < 8; ++k) pixel[k] = k < count ? _mm256_add_ps(pixel[k - 1], step) : pixel[k - 1];
    value = _mm256_add_ps(pixel[7], step);
    return transposed_eight(pixel);
}

// Groups of eight pixels walked but not yet shaded, from one or more spans.
struct WalkedEights {
    static constexpr int32_t capacity = 32;
    int32_t groups = 0;
    std::size_t index[capacity];
    int32_t count[capacity];
    EightPixels pixels[capacity];
};

// Shades the walked groups in order, shade(index, count, pixels), and empties `walked`.
template <typename Shade>
VELTRANA_EIGHT_LANES inline void shade_walked(WalkedEights& walked, const Shade& shade) {
    for (int32_t g = 0; g < walked.groups; ++g) shade(walked.index[g], walked.count[g], walked.pixels[g]);
    walked.groups = 0;
}

// Walks a clipped span in groups of eight pixels into `walked`, the values advanced one step
// per pixel as the four-lane walk does; lanes past the end of the last group repeat its last
// pixel. Each group is prepared with shade.prepare(pixels) as it is walked, and only shaded
// once `walked` is full or the caller is done: the long latencies of preparing (the square
// root and division of the normals) then overlap the walk instead of holding up the shading.
template <typename Shade>
VELTRANA_EIGHT_LANES inline void walk_span_eights(const ShadedSpan& span, WalkedEights& walked, const Shade& shade) {
    __m256 value = joined_groups(span.values), step = joined_groups(span.step);
    for (int32_t first = 0; first < span.count; first += 8) {
        if (walked.groups == WalkedEights::capacity) shade_walked(walked, shade);
        int32_t count = std::min(8, span.count - first);
        int32_t g = walked.groups++;
        walked.index[g] = span.index + static_cast<std::size_t>(first);
        walked.count[g] = count;
        walked.pixels[g] = next_eight(value, step, count);
        shade.prepare(walked.pixels[g]);
    }
}

// n * rsqrt(n . n) for each pixel, the square root and the division exactly rounded.
VELTRANA_EIGHT_LANES inline void normalise_normals(EightPixels& q) {
    __m256 length_squared = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(q.nx, q.nx), _mm256_mul_ps(q.ny, q.ny)),
                                          _mm256_mul_ps(q.nz, q.nz));
    __m256 scale = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_sqrt_ps(length_squared));
    q.nx = _mm256_mul_ps(q.nx, scale);
    q.ny = _mm256_mul_ps(q.ny, scale);
    q.nz = _mm256_mul_ps(q.nz, scale);
}

// direction . n for each pixel, summed as (x + y) + z.
VELTRANA_EIGHT_LANES inline __m256 light_dot(const LightVectors& light, const EightPixels& q) {
    return _mm256_add_ps(
        _mm256_add_ps(_mm256_mul_ps(spread(light.direction[0]), q.nx), _mm256_mul_ps(spread(light.direction[1]), q.ny)),
        _mm256_mul_ps(spread(light.direction[2]), q.nz));
}

VELTRANA_EIGHT_LANES inline __m256 power8(__m256 d) {
    __m256 p = _mm256_mul_ps(d, d);
    p = _mm256_mul_ps(p, p);
    return _mm256_mul_ps(p, p);
}

// The lanes of `mask` (all ones or all zeros) from `chosen`, the others from `otherwise`.
VELTRANA_EIGHT_LANES inline __m256 select_lanes(__m256 mask, __m256 chosen, __m256 otherwise) {
    return _mm256_blendv_ps(otherwise, chosen, mask);
}

// z - 1.1 < stored <= z + 1.1 for each pixel.
VELTRANA_EIGHT_LANES inline __m256 in_front(__m256 z, __m256 stored) {
    __m256 margin = _mm256_set1_ps(1.1f);
    return _mm256_and_ps(_mm256_cmp_ps(_mm256_sub_ps(z, margin), stored, _CMP_LT_OS),
                         _mm256_cmp_ps(stored, _mm256_add_ps(z, margin), _CMP_LE_OS));
}

// The lanes below `count`, of eight.
VELTRANA_EIGHT_LANES inline __m256i first_lanes_of_eight(int32_t count) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// The first `count` words from `words`, zeros in the other lanes; nothing past the count is read.
VELTRANA_EIGHT_LANES inline __m256i load_eight(const uint32_t* words, int32_t count) {
    if (count == 8) return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
    return _mm256_maskload_epi32(reinterpret_cast<const int*>(words), first_lanes_of_eight(count));
}

VELTRANA_EIGHT_LANES inline __m256 load_eight(const float* words, int32_t count) {
    return _mm256_castsi256_ps(load_eight(reinterpret_cast<const uint32_t*>(words), count));
}

// Adds the colours to the first `count` pixels byte by byte, saturating at 255.
VELTRANA_EIGHT_LANES inline void add_to_eight_pixels(uint32_t* pixels, int32_t count, __m256i colours) {
    __m256i sum = _mm256_adds_epu8(load_eight(pixels, count), colours);
    if (count == 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels), sum);
        return;
    }
    _mm256_maskstore_epi32(reinterpret_cast<int*>(pixels), first_lanes_of_eight(count), sum);
}

// Eight pixels of 32-bit channel lanes packed into pixel bytes, each clamped to 0 .. 255.
VELTRANA_EIGHT_LANES inline __m256i packed_eight(const __m256i (&channel)[4]) {
    __m256i blue_red = _mm256_packs_epi32(channel[0], channel[2]);
    __m256i green_fourth = _mm256_packs_epi32(channel[1], channel[3]);
    __m256i bytes = _mm256_packus_epi16(blue_red, green_fourth);  // per half: B0..B3 R0..R3 G0..G3 X0..X3
    const __m256i order = _mm256_setr_epi8(0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15,  //
                                           0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15);
    return _mm256_shuffle_epi8(bytes, order);
}

// Channels rounded to nearest and clamped to 0 .. 255.
VELTRANA_EIGHT_LANES inline __m256i rounded_eight(const ChannelEight& q) {
    const __m256i channel[4] = {_mm256_cvtps_epi32(q.channel[0]), _mm256_cvtps_epi32(q.channel[1]),
                                _mm256_cvtps_epi32(q.channel[2]), _mm256_cvtps_epi32(q.channel[3])};
    return packed_eight(channel);
}

// Channels rounded to nearest, shifted right by 8 and clamped to 0 .. 255.
VELTRANA_EIGHT_LANES inline __m256i scaled_down_eight(const ChannelEight& q) {
    __m256i channel[4];
    for (int c = 0; c < 4; ++c) channel[c] = _mm256_srai_epi32(_mm256_cvtps_epi32(q.channel[c]), 8);
    return packed_eight(channel);
}

VELTRANA_EIGHT_LANES inline ChannelEight channel_product(const ChannelEight& a, const ChannelEight& b) {
    ChannelEight p;
    for (int c = 0; c < 4; ++c) p.channel[c] = _mm256_mul_ps(a.channel[c], b.channel[c]);
    return p;
}

// Texels at and right of `at` for the pixels (a, b) in the low half and (c, d) in the high
// half: t[a], t[a + 1], t[b], t[b + 1] | t[c], t[c + 1], t[d], t[d + 1].
VELTRANA_EIGHT_LANES inline __m128i texel_pair(const uint32_t* texture, int32_t at) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texture + at));
}

VELTRANA_EIGHT_LANES inline __m256i texel_pairs(const uint32_t* texture, int32_t a, int32_t b, int32_t c, int32_t d) {
    __m128i low = _mm_unpacklo_epi64(texel_pair(texture, a), texel_pair(texture, b));
    __m128i high = _mm_unpacklo_epi64(texel_pair(texture, c), texel_pair(texture, d));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// Byte c of every word as a float.
VELTRANA_EIGHT_LANES inline __m256 texel_channel(__m256i texels, int c) {
    const char none = -1, b0 = static_cast<char>(c), b1 = static_cast<char>(c + 4), b2 = static_cast<char>(c + 8),
               b3 = static_cast<char>(c + 12);
    const __m256i pick = _mm256_setr_epi8(b0, none, none, none, b1, none, none, none, b2, none, none, none, b3, none,
                                          none, none, b0, none, none, none, b1, none, none, none, b2, none, none, none,
                                          b3, none, none, none);
    return _mm256_cvtepi32_ps(_mm256_shuffle_epi8(texels, pick));
}

// The texture at each pixel's (u, v), filtered as bilinear_texels does, in the first
// `Channels` channels; the others are left 0.
template <int Channels = 4>
VELTRANA_EIGHT_LANES inline ChannelEight bilinear_texels(const uint32_t* texture, const EightPixels& q) {
    __m256 zero = _mm256_setzero_ps(), top = _mm256_set1_ps(510.0f), one = _mm256_set1_ps(1.0f);
    __m256 u = _mm256_min_ps(_mm256_max_ps(q.u, zero), top), v = _mm256_min_ps(_mm256_max_ps(q.v, zero), top);
    __m256i iu = _mm256_cvttps_epi32(u), iv = _mm256_cvttps_epi32(v);
    __m256 fu = _mm256_sub_ps(u, _mm256_cvtepi32_ps(iu)), fv = _mm256_sub_ps(v, _mm256_cvtepi32_ps(iv));
    __m256 gu = _mm256_sub_ps(one, fu), gv = _mm256_sub_ps(one, fv);
    const __m256 weights[4] = {_mm256_mul_ps(gu, gv), _mm256_mul_ps(fu, gv), _mm256_mul_ps(gu, fv),
                               _mm256_mul_ps(fu, fv)};
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), _mm256_add_epi32(_mm256_slli_epi32(iv, 9), iu));
    // Pixels 0, 1, 4, 5 in one vector and 2, 3, 6, 7 in the other, so that taking every other
    // word of the two gives the left (or right) texels of pixels 0 to 7 in order.
    __m256i rows[2][2];
    for (int r = 0; r < 2; ++r) {
        int32_t below = 512 * r;
        rows[r][0] = texel_pairs(texture, at[0] + below, at[1] + below, at[4] + below, at[5] + below);
        rows[r][1] = texel_pairs(texture, at[2] + below, at[3] + below, at[6] + below, at[7] + below);
    }
    __m256i texels[4];
    for (int r = 0; r < 2; ++r) {
        __m256 a = _mm256_castsi256_ps(rows[r][0]), b = _mm256_castsi256_ps(rows[r][1]);
        texels[2 * r] = _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0x88));
        texels[2 * r + 1] = _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0xDD));
    }
    ChannelEight sum = {{_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()}};
    for (int c = 0; c < Channels; ++c) {
        sum.channel[c] = _mm256_mul_ps(texel_channel(texels[0], c), weights[0]);
        for (int t = 1; t < 4; ++t)
            sum.channel[c] = _mm256_add_ps(sum.channel[c], _mm256_mul_ps(texel_channel(texels[t], c), weights[t]));
    }
    return sum;
}

}  // namespace veltrana
