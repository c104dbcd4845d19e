// Phong family: the normal interpolated and normalised at every pixel, lit by the three
// lights of the light table, with float depth buffering. Pixels are shaded four or, in the
// owned shading with AVX2, eight at a time, each lane doing one pixel's arithmetic; with AVX2
// the depth pass of the owned shading also tests eight pixels at a time.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "raster/float_shading.h"
#include "raster/float_shading_eight.h"
#include "raster/raster.h"

namespace veltrana {

namespace {

// Lane-wise maximum over 0 and the lights' d * diffuse + ambient + d^8 * specular, each
// times the base colour and limited to 65535.
ChannelQuad phong_light(const PixelQuad& q, const ChannelQuad& base, const LaneLightTable& lights) {
    ChannelQuad result = zero_channels();
    __m128 limit = _mm_set1_ps(65535.0f);
    for (const LaneLight& light : lights) {
        __m128 d = light_dot(light, q), d8 = power8(d);
        for (int c = 0; c < 4; ++c) {
            __m128 term = _mm_add_ps(_mm_mul_ps(d, light.diffuse[c]), light.ambient[c]);
            term = _mm_mul_ps(_mm_add_ps(term, _mm_mul_ps(d8, light.specular[c])), base.channel[c]);
            result.channel[c] = _mm_max_ps(_mm_min_ps(term, limit), result.channel[c]);
        }
    }
    return result;
}

// Lane-wise maximum over 0 and the lights' max(0, d) * diffuse + d^16 * specular, limited to 255.
ChannelQuad bilinear_phong_light(const PixelQuad& q, const LaneLightTable& lights) {
    ChannelQuad result = zero_channels();
    for (const LaneLight& light : lights) {
        __m128 d = _mm_max_ps(light_dot(light, q), _mm_setzero_ps()), d16 = power16(d);
        for (int c = 0; c < 4; ++c) {
            __m128 term = _mm_add_ps(_mm_mul_ps(d, light.diffuse[c]), _mm_mul_ps(d16, light.specular[c]));
            result.channel[c] = _mm_max_ps(term, result.channel[c]);
        }
    }
    return channel_minimum(result, 255.0f);
}

// The depth test of a group: the lanes strictly nearer than the stored depth store theirs
// and are returned as a mask.
inline __m128i nearer_depths(const PixelTarget& target, const ShadedGroup& pixels) {
    uint32_t* depth = target.depth + pixels.index;
    __m128i z = _mm_castps_si128(group_depths(pixels.values)), stored = load_group(depth, pixels.count);
    __m128i nearer = _mm_castps_si128(_mm_cmplt_ps(_mm_castsi128_ps(z), _mm_castsi128_ps(stored)));
    if (_mm_movemask_epi8(nearer) != 0) store_words(depth, pixels.count, select_words(nearer, z, stored));
    return nearer;
}

// The farthest of the span's stored depths.
float farthest_depth(const ShadedSpan& span, const uint32_t* depth) {
    const uint32_t* words = depth + span.index;
    __m128 farthest = _mm_castsi128_ps(load_group(words, std::min<int32_t>(4, span.count)));
    for (int32_t first = 4; first < span.count; first += 4)
        farthest = _mm_max_ps(farthest, _mm_castsi128_ps(load_group(words + first, std::min<int32_t>(4, span.count - first))));
    farthest = _mm_max_ps(farthest, _mm_movehl_ps(farthest, farthest));
    return _mm_cvtss_f32(_mm_max_ss(farthest, _mm_shuffle_ps(farthest, farthest, 1)));
}

// True when no pixel of the span can pass the strict depth test, so the span may be left out
// whole (its values start afresh from the edges, so no other span depends on it). The depths
// are single-precision sums stepped from the first pixel; each sum lies within half a unit in
// the last place of the exact line, so `count` steps stay within the margin, which takes four
// times that bound. Every stored depth at or before the least depth the span can reach then
// hides the whole span.
bool span_hidden(const ShadedSpan& span, const uint32_t* depth) {
    double first = _mm_cvtss_f32(span.values.group[1]), step = _mm_cvtss_f32(span.step.group[1]);
    double last = first + step * (span.count - 1);
    double magnitude = std::max(std::fabs(first), std::fabs(last));
    double margin = span.count * (magnitude * 0x1p-22 + 0x1p-126);
    return farthest_depth(span, depth) <= std::min(first, last) - margin;
}

// Shades the span pixels that pass the depth test with `shade(quad)`.
template <typename Shade>
void draw_depth_tested(const FloatTriangle& triangle, const Band& band, const PixelTarget& target, Shade&& shade) {
    FloatWalkVertex<2> corners[3];
    shaded_corners(triangle, corners);
    draw_float_triangle_spans(corners, band, target.width, [&](const ShadedSpan& span) {
        if (span_hidden(span, target.depth)) return;
        walk_clipped_span_groups(span, [&](const ShadedGroup& pixels) {
            __m128i drawn = nearer_depths(target, pixels);
            if (_mm_movemask_epi8(drawn) == 0) return;
            PixelQuad q = transposed(pixels.values);
            normalise_normals(q);
            store_group(target.pixels + pixels.index, pixels.count, shade(q), drawn);
        });
    });
}

// The same walk as draw_depth_tested, shading only the pixels `owners` gives to `owner`;
// the depth buffer is left as it is.
template <typename Shade>
void draw_owned(const FloatTriangle& triangle, const Band& band, const PixelTarget& target, const uint32_t* owners,
                uint32_t owner, Shade&& shade) {
    FloatWalkVertex<2> corners[3];
    shaded_corners(triangle, corners);
    __m128i own = _mm_set1_epi32(static_cast<int>(owner));
    draw_float_triangle_spans(corners, band, target.width, [&](const ShadedSpan& span) {
        walk_clipped_span_groups(span, [&](const ShadedGroup& pixels) {
            __m128i drawn = _mm_cmpeq_epi32(load_group(owners + pixels.index, pixels.count), own);
            if (_mm_movemask_epi8(drawn) == 0) return;
            PixelQuad q = transposed(pixels.values);
            normalise_normals(q);
            store_group(target.pixels + pixels.index, pixels.count, shade(q), drawn);
        });
    });
}


// ---- eight pixels at a time ----

// phong_light on eight pixels; `base` is the base colour's channels.
VELTRANA_EIGHT_LANES ChannelEight phong_light(const EightPixels& q, const __m256 (&base)[4],
                                              const LightTable& lights) {
    ChannelEight result = {{_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()}};
    __m256 limit = _mm256_set1_ps(65535.0f);
    for (const LightVectors& light : lights) {
        __m256 d = light_dot(light, q), d8 = power8(d);
        for (int c = 0; c < 4; ++c) {
            __m256 term = _mm256_add_ps(_mm256_mul_ps(d, spread(light.diffuse[c])), spread(light.ambient[c]));
            term = _mm256_mul_ps(_mm256_add_ps(term, _mm256_mul_ps(d8, spread(light.specular[c]))), base[c]);
            result.channel[c] = _mm256_max_ps(_mm256_min_ps(term, limit), result.channel[c]);
        }
    }
    return result;
}

// bilinear_phong_light on eight pixels.
VELTRANA_EIGHT_LANES ChannelEight bilinear_phong_light(const EightPixels& q, const LightTable& lights) {
    ChannelEight result = {{_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()}};
    for (const LightVectors& light : lights) {
        __m256 d = _mm256_max_ps(light_dot(light, q), _mm256_setzero_ps()), d8 = power8(d);
        __m256 d16 = _mm256_mul_ps(d8, d8);
        for (int c = 0; c < 4; ++c) {
            __m256 term = _mm256_add_ps(_mm256_mul_ps(d, spread(light.diffuse[c])), _mm256_mul_ps(d16, spread(light.specular[c])));
            result.channel[c] = _mm256_max_ps(term, result.channel[c]);
        }
    }
    __m256 limit = _mm256_set1_ps(255.0f);
    for (__m256& channel : result.channel) channel = _mm256_min_ps(channel, limit);
    return result;
}

// The first `count` lanes of the group at `index` whose pixels `owners` gives to `owner`.
VELTRANA_EIGHT_LANES inline __m256i owned_lanes(const uint32_t* owners, uint32_t owner, std::size_t index,
                                               int32_t count) {
    return _mm256_and_si256(
        _mm256_cmpeq_epi32(load_eight(owners + index, count), _mm256_set1_epi32(static_cast<int>(owner))),
        first_lanes_of_eight(count));
}

// Shades, of each group, the pixels `owners` gives to `owner` with colour(pixels); the
// others, and the lanes past the group's count, are left as they are.
template <typename Colour>
struct OwnedEights {
    const uint32_t* owners;
    uint32_t owner;
    uint32_t* pixels;
    Colour colour;

    VELTRANA_EIGHT_LANES void operator()(std::size_t index, int32_t count, const EightPixels& q) const {
        _mm256_maskstore_epi32(reinterpret_cast<int*>(pixels + index), owned_lanes(owners, owner, index, count), colour(q));
    }
};

// walk_span_eights for the owned shading: the span is walked only up to its last group with
// an owned pixel, and only such groups are transposed, normalised and kept, so a span the face
// owns nothing of costs no more than reading its owners.
template <typename Colour>
VELTRANA_EIGHT_LANES void walk_owned_span(const ShadedSpan& span, WalkedEights& walked, const OwnedEights<Colour>& shade) {
    int32_t end = 0;
    for (int32_t first = 0; first < span.count; first += 8) {
        __m256i owned = owned_lanes(shade.owners, shade.owner, span.index + first, std::min(8, span.count - first));
        if (!_mm256_testz_si256(owned, owned)) end = first + 8;
    }
    __m256 value = joined_groups(span.values), step = joined_groups(span.step);
    for (int32_t first = 0; first < end; first += 8) {
        int32_t count = std::min(8, span.count - first);
        __m256 pixel[8];
        pixel[0] = value;
        for (int k = 1; k < 8; ++k) pixel[k] = k < count ? _mm256_add_ps(pixel[k - 1], step) : pixel[k - 1];
        value = _mm256_add_ps(pixel[7], step);
        std::size_t index = span.index + static_cast<std::size_t>(first);
        __m256i owned = owned_lanes(shade.owners, shade.owner, index, count);
        if (_mm256_testz_si256(owned, owned)) continue;
        if (walked.groups == WalkedEights::capacity) shade_walked(walked, shade);
        int32_t g = walked.groups++;
        walked.index[g] = index;
        walked.count[g] = count;
        walked.pixels[g] = transposed_eight(pixel);
        normalise_normals(walked.pixels[g]);
    }
}

// Flattened, as the walk's own routines are built without AVX2 and could not take the span
// work in otherwise: each span would be a call.
template <typename Colour>
VELTRANA_EIGHT_LANES __attribute__((flatten)) void draw_owned_eights(const FloatTriangle& triangle, const Band& band,
                                                                     const PixelTarget& target, const uint32_t* owners,
                                                                     uint32_t owner, const Colour& colour) {
    FloatWalkVertex<2> corners[3];
    shaded_corners(triangle, corners);
    OwnedEights<Colour> shade{owners, owner, target.pixels, colour};
    WalkedEights walked;
    draw_float_triangle_spans(corners, band, target.width,
                              [&](const ShadedSpan& span) { walk_owned_span(span, walked, shade); });
    shade_walked(walked, shade);
}

struct PhongColourEight {
    const LightTable& lights;
    __m256 base[4];

    VELTRANA_EIGHT_LANES __m256i operator()(const EightPixels& q) const {
        return scaled_down_eight(phong_light(q, base, lights));
    }
};

struct PhongBilinearColourEight {
    const LightTable& lights;
    const uint32_t* texture;

    VELTRANA_EIGHT_LANES __m256i operator()(const EightPixels& q) const {
        return scaled_down_eight(channel_product(bilinear_phong_light(q, lights), bilinear_texels(texture, q)));
    }
};

VELTRANA_EIGHT_LANES void draw_owned_phong_eights(const FloatTriangle& triangle, const Band& band, uint32_t base_colour,
                                                  const LightTable& lights, const PixelTarget& target,
                                                  const uint32_t* owners, uint32_t owner) {
    PhongColourEight colour{lights, {}};
    for (int c = 0; c < 4; ++c) colour.base[c] = _mm256_set1_ps(static_cast<float>((base_colour >> (8 * c)) & 0xFF));
    draw_owned_eights(triangle, band, target, owners, owner, colour);
}

VELTRANA_EIGHT_LANES void draw_owned_phong_bilinear_eights(const FloatTriangle& triangle, const Band& band,
                                                           const uint32_t* texture, const LightTable& lights,
                                                           const PixelTarget& target, const uint32_t* owners,
                                                           uint32_t owner) {
    draw_owned_eights(triangle, band, target, owners, owner, PhongBilinearColourEight{lights, texture});
}

void depth_corners(const FloatTriangle& triangle, FloatWalkVertex<1> (&corners)[3]) {
    for (int k = 0; k < 3; ++k) {
        corners[k].x = triangle.p[k].x;
        corners[k].y = triangle.p[k].y;
        corners[k].values.group[0] = _mm_set_ss(triangle.z[k]);
    }
}

// The next eight depths from `z` on, a step apart, each the sum of the one before and the
// step; `z` ends one step past them.
struct SteppedDepths {
    float z, step;

    VELTRANA_EIGHT_LANES __m256 next() {
        float z1 = z + step, z2 = z1 + step, z3 = z2 + step, z4 = z3 + step, z5 = z4 + step, z6 = z5 + step,
              z7 = z6 + step;
        __m256 group = _mm256_setr_ps(z, z1, z2, z3, z4, z5, z6, z7);
        z = z7 + step;
        return group;
    }
};

// The same depths where evenly_spaced_sums holds, none waiting for the one before: depth k is
// the first for k = 0 and second + (k - 1) * increment after it.
struct SpacedDepths {
    __m256 second, increment, steps, first;
    __m256 at_first;  // the first lane of the first group only

    VELTRANA_EIGHT_LANES SpacedDepths(float z, const EvenSums& sums)
        : second(_mm256_set1_ps(sums.second)), increment(_mm256_set1_ps(sums.increment)),
          steps(_mm256_setr_ps(-1.0f, 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f)), first(_mm256_set1_ps(z)),
          at_first(_mm256_castsi256_ps(_mm256_setr_epi32(-1, 0, 0, 0, 0, 0, 0, 0))) {}

    VELTRANA_EIGHT_LANES __m256 next() {
        __m256 group = _mm256_add_ps(second, _mm256_mul_ps(steps, increment));
        group = _mm256_blendv_ps(group, first, at_first);
        steps = _mm256_add_ps(steps, _mm256_set1_ps(8.0f));
        at_first = _mm256_setzero_ps();
        return group;
    }
};

// keep_nearest_depths eight pixels at a time, with the depths of the four-lane walk, the lanes
// past a span's end masked off, so no branch depends on where in its group a span ends.
struct NearestEights {
    uint32_t* depth;
    uint32_t* owners;
    uint32_t owner;

    VELTRANA_EIGHT_LANES void operator()(const ClippedFloatSpan<1>& span) const {
        float z = _mm_cvtss_f32(span.values.group[0]), step = _mm_cvtss_f32(span.step.group[0]);
        EvenSums sums;
        if (evenly_spaced_sums(z, step, span.count, sums)) keep_nearer(span, SpacedDepths(z, sums));
        else keep_nearer(span, SteppedDepths{z, step});
    }

    template <typename Depths>
    VELTRANA_EIGHT_LANES void keep_nearer(const ClippedFloatSpan<1>& span, Depths depths) const {
        const __m256i own = _mm256_set1_epi32(static_cast<int>(owner));
        uint32_t* depths_of = depth + span.index;
        uint32_t* owner_of = owners + span.index;
        const int32_t count = span.count;
        int32_t first = 0;
        for (; first + 8 <= count; first += 8) {
            __m256 group = depths.next();
            __m256i stored = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(depths_of + first));
            __m256 nearer = _mm256_cmp_ps(group, _mm256_castsi256_ps(stored), _CMP_LT_OQ);
            _mm256_storeu_ps(reinterpret_cast<float*>(depths_of + first), _mm256_blendv_ps(_mm256_castsi256_ps(stored), group, nearer));
            __m256i* owned = reinterpret_cast<__m256i*>(owner_of + first);
            __m256 before = _mm256_castsi256_ps(_mm256_loadu_si256(owned));
            _mm256_storeu_si256(owned, _mm256_castps_si256(_mm256_blendv_ps(before, _mm256_castsi256_ps(own), nearer)));
        }
        if (first == count) return;
        __m256 group = depths.next();
        int* tail = reinterpret_cast<int*>(depths_of + first);
        __m256i inside = first_lanes_of_eight(count - first);
        __m256 stored = _mm256_castsi256_ps(_mm256_maskload_epi32(tail, inside));
        __m256i nearer = _mm256_and_si256(_mm256_castps_si256(_mm256_cmp_ps(group, stored, _CMP_LT_OQ)), inside);
        _mm256_maskstore_epi32(tail, nearer, _mm256_castps_si256(group));
        _mm256_maskstore_epi32(reinterpret_cast<int*>(owner_of + first), nearer, own);
    }
};

// Flattened, as draw_owned_eights is.
VELTRANA_EIGHT_LANES __attribute__((flatten)) void keep_nearest_eights(FloatWalkVertex<1> (&corners)[3], const Band& band,
                                                                       const PixelTarget& target, uint32_t* owners,
                                                                       uint32_t owner) {
    draw_float_triangle_spans(corners, band, target.width, NearestEights{target.depth, owners, owner});
}

}  // namespace

void keep_nearest_depths(const FloatTriangle& triangle, const Band& band, uint32_t owner, const PixelTarget& target,
                         uint32_t* owners, ShadingLanes width) {
    FloatWalkVertex<1> corners[3];
    depth_corners(triangle, corners);
    if (width == ShadingLanes::eight) {
        keep_nearest_eights(corners, band, target, owners, owner);
        return;
    }
    __m128i own = _mm_set1_epi32(static_cast<int>(owner));
    draw_float_triangle_spans(corners, band, target.width, [&](const ClippedFloatSpan<1>& span) {
        float z = _mm_cvtss_f32(span.values.group[0]), step = _mm_cvtss_f32(span.step.group[0]);
        for (int32_t first = 0; first < span.count; first += 4) {
            int32_t count = std::min<int32_t>(4, span.count - first);
            float z1 = z + step, z2 = z1 + step, z3 = z2 + step;
            __m128 group = _mm_setr_ps(z, z1, z2, z3);
            z = z3 + step;
            uint32_t* depth = target.depth + span.index + first;
            uint32_t* owner_of = owners + span.index + first;
            __m128i stored = load_group(depth, count);
            __m128i nearer = _mm_castps_si128(_mm_cmplt_ps(group, _mm_castsi128_ps(stored)));
            store_words(depth, count, select_words(nearer, _mm_castps_si128(group), stored));
            store_words(owner_of, count, select_words(nearer, own, load_group(owner_of, count)));
        }
    });
}

void draw_phong_triangle(const FloatTriangle& triangle, const Band& band, uint32_t base_colour,
                         const LightTable& lights, const PixelTarget& target) {
    LaneLightTable lanes;
    lane_lights(lights, lanes);
    ChannelQuad base = texel_channels(_mm_set1_epi32(static_cast<int>(base_colour)));
    draw_depth_tested(triangle, band, target,
                      [&](const PixelQuad& q) { return scaled_down_pixels(phong_light(q, base, lanes)); });
}

void draw_phong_bilinear_triangle(const FloatTriangle& triangle, const Band& band, const uint32_t* texture,
                                  const LightTable& lights, const PixelTarget& target) {
    LaneLightTable lanes;
    lane_lights(lights, lanes);
    draw_depth_tested(triangle, band, target, [&](const PixelQuad& q) {
        return scaled_down_pixels(channel_product(bilinear_phong_light(q, lanes), bilinear_texels(texture, q)));
    });
}

void draw_owned_phong_triangle(const FloatTriangle& triangle, const Band& band, uint32_t base_colour,
                               const LightTable& lights, const PixelTarget& target, const uint32_t* owners, uint32_t owner,
                               ShadingLanes width) {
    if (width == ShadingLanes::eight) {
        draw_owned_phong_eights(triangle, band, base_colour, lights, target, owners, owner);
        return;
    }
    LaneLightTable lanes;
    lane_lights(lights, lanes);
    ChannelQuad base = texel_channels(_mm_set1_epi32(static_cast<int>(base_colour)));
    draw_owned(triangle, band, target, owners, owner,
                 [&](const PixelQuad& q) { return scaled_down_pixels(phong_light(q, base, lanes)); });
}

void draw_owned_phong_bilinear_triangle(const FloatTriangle& triangle, const Band& band, const uint32_t* texture,
                                        const LightTable& lights, const PixelTarget& target,
                                        const uint32_t* owners, uint32_t owner, ShadingLanes width) {
    if (width == ShadingLanes::eight) {
        draw_owned_phong_bilinear_eights(triangle, band, texture, lights, target, owners, owner);
        return;
    }
    LaneLightTable lanes;
    lane_lights(lights, lanes);
    draw_owned(triangle, band, target, owners, owner, [&](const PixelQuad& q) {
        return scaled_down_pixels(channel_product(bilinear_phong_light(q, lanes), bilinear_texels(texture, q)));
    });
}

}  // namespace veltrana
