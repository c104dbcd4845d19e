// Glass and weighted transparency: every face adds its light to the pixels it covers,
// saturating at 255. The depth buffer, filled by the pre-pass, only tells which fragments
// belong to the front surface (or, in mode 19, to which of the four nearest); it is never
// written here. Pixels are shaded four or, with AVX2, eight at a time, each lane doing one
// pixel's arithmetic.
#include <algorithm>

#include "raster/float_shading.h"
#include "raster/float_shading_eight.h"
#include "raster/raster.h"

namespace veltrana {

namespace {

constexpr float rank_weights[4] = {0.8f, 0.5f, 0.3f, 0.2f};  // slots 0 to 3
constexpr float no_rank_weight = 0.1f;

const float* depth_words(const PixelTarget& target) { return reinterpret_cast<const float*>(target.depth); }

// The normals with their z made non-negative: faces turned away are lit like faces towards the viewer.
void make_two_sided(PixelQuad& q) { q.nz = _mm_andnot_ps(_mm_set1_ps(-0.0f), q.nz); }

// Lane-wise maximum over 0 and the lights' d * diffuse + ambient (+ d^8 * specular in the
// front lanes), each term limited to 255.
ChannelQuad glass_light(const PixelQuad& q, __m128 front, const LaneLightTable& lights) {
    ChannelQuad result = zero_channels();
    __m128 limit = _mm_set1_ps(255.0f);
    for (const LaneLight& light : lights) {
        __m128 d = light_dot(light, q), d8 = power8(d);
        for (int c = 0; c < 4; ++c) {
            __m128 term = _mm_add_ps(_mm_mul_ps(d, light.diffuse[c]), light.ambient[c]);
            term = select_lanes(front, _mm_add_ps(term, _mm_mul_ps(d8, light.specular[c])), term);
            result.channel[c] = _mm_max_ps(_mm_min_ps(term, limit), result.channel[c]);
        }
    }
    return result;
}

// Lane-wise maximum over 0 and the lights' max(0, d) * diffuse + ambient (+ d^16 * specular
// in the highlighted lanes), limited to 255.
ChannelQuad textured_glass_light(const PixelQuad& q, __m128 highlighted, const LaneLightTable& lights) {
    ChannelQuad result = zero_channels();
    for (const LaneLight& light : lights) {
        __m128 d = light_dot(light, q), lit = _mm_max_ps(d, _mm_setzero_ps()), d16 = power16(d);
        for (int c = 0; c < 4; ++c) {
            __m128 term = _mm_add_ps(_mm_mul_ps(lit, light.diffuse[c]), light.ambient[c]);
            term = select_lanes(highlighted, _mm_add_ps(term, _mm_mul_ps(d16, light.specular[c])), term);
            result.channel[c] = _mm_max_ps(term, result.channel[c]);
        }
    }
    return channel_minimum(result, 255.0f);
}

// Slot k of the group's pixels in slot[k], four depths per pixel.
void load_slots(const float* depth, const ShadedGroup& pixels, __m128 (&slot)[4]) {
    for (int k = 0; k < 4; ++k) {
        std::size_t pixel = pixels.index + static_cast<std::size_t>(k < pixels.count ? k : pixels.count - 1);
        slot[k] = _mm_loadu_ps(depth + 4 * pixel);
    }
    _MM_TRANSPOSE4_PS(slot[0], slot[1], slot[2], slot[3]);
}

// The weight by depth rank: the one slot that passes the front test gives its weight; when
// none or several pass, the weight of no rank. `nearest` is set where slot 0 alone passes.
__m128 rank_weight(__m128 z, const __m128 (&slot)[4], __m128& nearest) {
    __m128i passing = _mm_setzero_si128();
    __m128 weight = _mm_set1_ps(no_rank_weight), first = _mm_setzero_ps();
    for (int k = 0; k < 4; ++k) {
        __m128 passes = in_front(z, slot[k]);
        passing = _mm_sub_epi32(passing, _mm_castps_si128(passes));
        weight = select_lanes(passes, _mm_set1_ps(rank_weights[k]), weight);
        if (k == 0) first = passes;
    }
    __m128 alone = _mm_castsi128_ps(_mm_cmpeq_epi32(passing, _mm_set1_epi32(1)));
    nearest = _mm_and_ps(alone, first);
    return select_lanes(alone, weight, _mm_set1_ps(no_rank_weight));
}

// Adds `colour(quad, pixels)` to the pixels of every group of the triangle.
template <typename Colour>
void add_shaded(const FloatTriangle& triangle, const Band& band, const PixelTarget& target, Colour&& colour) {
    FloatWalkVertex<2> corners[3];
    shaded_corners(triangle, corners);
    draw_float_triangle_groups(corners, band, target.width, [&](const ShadedGroup& pixels) {
        PixelQuad q = transposed(pixels.values);
        normalise_normals(q);
        add_to_pixels(target.pixels + pixels.index, pixels.count, colour(q, pixels));
    });
}


// ---- eight pixels at a time ----

// glass_light on eight pixels. The highlight is worked out only where a lane is in front.
VELTRANA_EIGHT_LANES ChannelEight glass_light(const EightPixels& q, __m256 front, const LightTable& lights) {
    ChannelEight result = {{_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()}};
    __m256 limit = _mm256_set1_ps(255.0f);
    bool highlighted = _mm256_movemask_ps(front) != 0;
    for (const LightVectors& light : lights) {
        __m256 d = light_dot(light, q), d8 = highlighted ? power8(d) : d;
        for (int c = 0; c < 4; ++c) {
            __m256 term = _mm256_add_ps(_mm256_mul_ps(d, spread(light.diffuse[c])), spread(light.ambient[c]));
            if (highlighted) term = select_lanes(front, _mm256_add_ps(term, _mm256_mul_ps(d8, spread(light.specular[c]))), term);
            result.channel[c] = _mm256_max_ps(_mm256_min_ps(term, limit), result.channel[c]);
        }
    }
    return result;
}

// textured_glass_light on eight pixels in the first `Channels` channels, the others left 0.
// The highlight is worked out only where a lane has one.
template <int Channels>
VELTRANA_EIGHT_LANES ChannelEight textured_glass_light(const EightPixels& q, __m256 highlighted,
                                                       const LightTable& lights) {
    ChannelEight result = {{_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()}};
    bool any_highlight = _mm256_movemask_ps(highlighted) != 0;
    for (const LightVectors& light : lights) {
        __m256 d = light_dot(light, q), lit = _mm256_max_ps(d, _mm256_setzero_ps());
        __m256 d16 = any_highlight ? _mm256_mul_ps(power8(d), power8(d)) : d;
        for (int c = 0; c < Channels; ++c) {
            __m256 term = _mm256_add_ps(_mm256_mul_ps(lit, spread(light.diffuse[c])), spread(light.ambient[c]));
            if (any_highlight)
                term = select_lanes(highlighted, _mm256_add_ps(term, _mm256_mul_ps(d16, spread(light.specular[c]))), term);
            result.channel[c] = _mm256_max_ps(term, result.channel[c]);
        }
    }
    __m256 limit = _mm256_set1_ps(255.0f);
    for (int c = 0; c < Channels; ++c) result.channel[c] = _mm256_min_ps(result.channel[c], limit);
    return result;
}

// True when no light has a diffuse or ambient fourth channel. Without a highlight the fourth
// channel's light is then 0 at every pixel (each term is 0 or not a number, and neither
// raises the maximum above 0), its product with the texel is 0, and the fourth byte of the
// colour 0, so it need not be worked out.
bool fourth_channel_unlit(const LightTable& lights) {
    for (const LightVectors& light : lights)
        if (light.diffuse[3] != 0.0f || light.ambient[3] != 0.0f) return false;
    return true;
}

// Where the eight lanes of a group go: `count` pixels from `index`, or, when `paired`, lanes 0
// to 3 and lanes 4 to 7 each a run of up to four pixels of its own (two short span ends of one
// triangle shaded as one group). Lanes past a run's count repeat its last pixel.
struct GroupPlace {
    std::size_t index[2];
    int32_t count[2];
    bool paired;
};

// The pixel whose values lane `lane` holds.
std::size_t lane_pixel(const GroupPlace& place, int lane) {
    if (!place.paired) return place.index[0] + static_cast<std::size_t>(std::min(lane, place.count[0] - 1));
    int half = lane / 4;
    return place.index[half] + static_cast<std::size_t>(std::min(lane % 4, place.count[half] - 1));
}

// The group's words of `words`; nothing past a run's count is read.
[[gnu::always_inline]] VELTRANA_EIGHT_LANES inline __m256 load_group_words(const float* words, const GroupPlace& place) {
    if (!place.paired) return load_eight(words + place.index[0], place.count[0]);
    return _mm256_insertf128_ps(_mm256_castps128_ps256(load_group(words + place.index[0], place.count[0])),
                                load_group(words + place.index[1], place.count[1]), 1);
}

// Adds the colours to the group's pixels byte by byte, saturating at 255.
[[gnu::always_inline]] VELTRANA_EIGHT_LANES inline void add_to_group(uint32_t* pixels, const GroupPlace& place, __m256i colours) {
    if (!place.paired) {
        add_to_eight_pixels(pixels + place.index[0], place.count[0], colours);
        return;
    }
    add_to_pixels(pixels + place.index[0], place.count[0], _mm256_castsi256_si128(colours));
    add_to_pixels(pixels + place.index[1], place.count[1], _mm256_extracti128_si256(colours, 1));
}

struct GlassEights {
    const LightTable& lights;
    const float* depth;
    uint32_t* pixels;

    VELTRANA_EIGHT_LANES void prepare(EightPixels& q) const {
        normalise_normals(q);
        q.nz = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), q.nz);
    }

    VELTRANA_EIGHT_LANES void operator()(const GroupPlace& place, const EightPixels& q) const {
        __m256 front = in_front(q.z, load_group_words(depth, place));
        add_to_group(pixels, place, rounded_eight(glass_light(q, front, lights)));
    }
};

// The light of the highlighted lanes times the filtered texels, in the first `Channels` channels.
template <int Channels>
VELTRANA_EIGHT_LANES ChannelEight lit_texels(const EightPixels& q, __m256 highlighted, const LightTable& lights,
                                             const uint32_t* texture) {
    return channel_product(textured_glass_light<Channels>(q, highlighted, lights), bilinear_texels<Channels>(texture, q));
}

// Slot k of the group's pixels in slot[k], four depths per pixel.
VELTRANA_EIGHT_LANES void load_slots(const float* depth, const GroupPlace& place, __m256 (&slot)[4]) {
    __m256 pixel[4];  // lane k in the low half, lane k + 4 in the high half
    for (int k = 0; k < 4; ++k) {
        std::size_t low = lane_pixel(place, k), high = lane_pixel(place, k + 4);
        pixel[k] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(depth + 4 * low)), _mm_loadu_ps(depth + 4 * high), 1);
    }
    __m256 slots01_low = _mm256_unpacklo_ps(pixel[0], pixel[1]), slots01_high = _mm256_unpacklo_ps(pixel[2], pixel[3]);
    __m256 slots23_low = _mm256_unpackhi_ps(pixel[0], pixel[1]), slots23_high = _mm256_unpackhi_ps(pixel[2], pixel[3]);
    slot[0] = _mm256_shuffle_ps(slots01_low, slots01_high, 0x44);
    slot[1] = _mm256_shuffle_ps(slots01_low, slots01_high, 0xEE);
    slot[2] = _mm256_shuffle_ps(slots23_low, slots23_high, 0x44);
    slot[3] = _mm256_shuffle_ps(slots23_low, slots23_high, 0xEE);
}

// rank_weight on eight pixels, four at a time.
VELTRANA_EIGHT_LANES __m256 rank_weight(__m256 z, const __m256 (&slot)[4], __m256& nearest) {
    __m128 weight[2], near[2];
    for (int half = 0; half < 2; ++half) {
        __m128 quarter[4];
        for (int k = 0; k < 4; ++k) quarter[k] = half == 0 ? _mm256_castps256_ps128(slot[k]) : _mm256_extractf128_ps(slot[k], 1);
        __m128 z_half = half == 0 ? _mm256_castps256_ps128(z) : _mm256_extractf128_ps(z, 1);
        weight[half] = rank_weight(z_half, quarter, near[half]);
    }
    nearest = _mm256_insertf128_ps(_mm256_castps128_ps256(near[0]), near[1], 1);
    return _mm256_insertf128_ps(_mm256_castps128_ps256(weight[0]), weight[1], 1);
}

// Modes 18 and 19 on eight pixels: the light, highlighted in the front lanes, times the
// filtered texels; in mode 19 the front lanes are those whose depth is the nearest alone, and
// the colour is also weighted by the depth rank.
template <bool Weighted>
struct TexturedEights {
    const LightTable& lights;
    const float* depth;
    const uint32_t* texture;
    uint32_t* pixels;
    bool fourth_unlit;

    VELTRANA_EIGHT_LANES void prepare(EightPixels& q) const { normalise_normals(q); }

    VELTRANA_EIGHT_LANES void operator()(const GroupPlace& place, const EightPixels& q) const {
        __m256 front, weight;
        if constexpr (Weighted) {
            __m256 slot[4];
            load_slots(depth, place, slot);
            weight = rank_weight(q.z, slot, front);
        } else {
            front = in_front(q.z, load_group_words(depth, place));
        }
        ChannelEight colour = fourth_unlit && _mm256_movemask_ps(front) == 0 ? lit_texels<3>(q, front, lights, texture)
                                                                              : lit_texels<4>(q, front, lights, texture);
        if constexpr (Weighted) {
            for (__m256& channel : colour.channel)
                channel = _mm256_min_ps(_mm256_mul_ps(channel, weight), _mm256_set1_ps(65535.0f));
        }
        add_to_group(pixels, place, scaled_down_eight(colour));
    }
};

// Groups of eight pixels walked and prepared, shaded a few groups later: the square roots
// and divisions of preparing then run beside the shading of the groups before instead of
// all at once. A span end of four pixels or fewer waits for the next one to share a group
// with; the pixels of one triangle are all different, so the order does not matter.
struct EightsInFlight {
    static constexpr uint32_t capacity = 4;
    uint32_t first = 0, end = 0;
    GroupPlace place[capacity];
    EightPixels pixels[capacity];
    int32_t waiting_count = 0;  // pixels of the span end waiting for a partner, 0 when none
    std::size_t waiting_index = 0;
    __m256 waiting[4];
};

template <typename Shade>
VELTRANA_EIGHT_LANES inline void shade_oldest(EightsInFlight& flight, const Shade& shade) {
    uint32_t g = flight.first++ % EightsInFlight::capacity;
    shade(flight.place[g], flight.pixels[g]);
}

// Queues the group's values at `place`, shading the oldest group when full.
template <typename Shade>
[[gnu::always_inline]] VELTRANA_EIGHT_LANES inline void queue_group(EightsInFlight& flight, const GroupPlace& place,
                                                                    const EightPixels& pixels, const Shade& shade) {
    uint32_t g = flight.end++ % EightsInFlight::capacity;
    flight.place[g] = place;
    flight.pixels[g] = pixels;
    shade.prepare(flight.pixels[g]);
    if (flight.end - flight.first == EightsInFlight::capacity) shade_oldest(flight, shade);
}

// The `count` (1 to 4) pixels of a span end from `value` into pixel[0 .. 3], one step apart,
// the rest repeating the last.
VELTRANA_EIGHT_LANES inline void span_end_pixels(__m256 value, __m256 step, int32_t count, __m256* pixel) {
    pixel[0] = value;
    for (int k = 1; k < 4; ++k) pixel[k] = k < count ? _mm256_add_ps(pixel[k - 1], step) : pixel[k - 1];
}

template <typename Shade>
VELTRANA_EIGHT_LANES inline void queue_span_end(EightsInFlight& flight, std::size_t index, int32_t count, __m256 value,
                                                __m256 step, const Shade& shade) {
    if (flight.waiting_count == 0) {
        span_end_pixels(value, step, count, flight.waiting);
        flight.waiting_index = index;
        flight.waiting_count = count;
        return;
    }
    __m256 pixel[8];
    std::copy(flight.waiting, flight.waiting + 4, pixel);
    span_end_pixels(value, step, count, pixel + 4);
    queue_group(flight, {{flight.waiting_index, index}, {flight.waiting_count, count}, true}, transposed_eight(pixel), shade);
    flight.waiting_count = 0;
}

template <typename Shade>
VELTRANA_EIGHT_LANES inline void walk_span_in_flight(const ShadedSpan& span, EightsInFlight& flight, const Shade& shade) {
    __m256 value = joined_groups(span.values), step = joined_groups(span.step);
    for (int32_t first = 0; first < span.count; first += 8) {
        std::size_t index = span.index + static_cast<std::size_t>(first);
        int32_t count = std::min(8, span.count - first);
        if (count <= 4) {
            queue_span_end(flight, index, count, value, step, shade);
            return;
        }
        queue_group(flight, {{index, 0}, {count, 0}, false}, next_eight(value, step, count), shade);
    }
}

// Shades what is still in flight, a waiting span end on its own.
template <typename Shade>
VELTRANA_EIGHT_LANES inline void land_flight(EightsInFlight& flight, const Shade& shade) {
    if (flight.waiting_count != 0) {
        __m256 pixel[8];
        std::copy(flight.waiting, flight.waiting + 4, pixel);
        std::fill(pixel + 4, pixel + 8, flight.waiting[3]);
        queue_group(flight, {{flight.waiting_index, 0}, {flight.waiting_count, 0}, false}, transposed_eight(pixel), shade);
        flight.waiting_count = 0;
    }
    while (flight.first != flight.end) shade_oldest(flight, shade);
}

// Hands every span of the triangle to `shade` in groups of eight pixels. Each row's span is
// clipped, with its divisions, before the previous row's span is walked, so that those
// divisions are under way while that walk runs; the walk and the clipping are inlined into it.
template <typename Shade>
VELTRANA_EIGHT_LANES __attribute__((flatten)) void shade_in_eights(const FloatTriangle& triangle, const Band& band,
                                                                   const PixelTarget& target, const Shade& shade) {
    FloatWalkVertex<2> corners[3];
    shaded_corners(triangle, corners);
    EightsInFlight flight;
    ShadedSpan waiting{};  // no pixels until the first span
    draw_float_triangle_spans(corners, band, target.width, [&](const ShadedSpan& span) {
        walk_span_in_flight(waiting, flight, shade);
        waiting = span;
    });
    walk_span_in_flight(waiting, flight, shade);
    land_flight(flight, shade);
}

VELTRANA_EIGHT_LANES void draw_glass_eights(const FloatTriangle& triangle, const Band& band, const LightTable& lights,
                                            const PixelTarget& target) {
    shade_in_eights(triangle, band, target, GlassEights{lights, depth_words(target), target.pixels});
}

template <bool Weighted>
VELTRANA_EIGHT_LANES void draw_textured_eights(const FloatTriangle& triangle, const Band& band, const uint32_t* texture,
                                               const LightTable& lights, const PixelTarget& target) {
    shade_in_eights(triangle, band, target,
                    TexturedEights<Weighted>{lights, depth_words(target), texture, target.pixels, fourth_channel_unlit(lights)});
}

}  // namespace

void draw_glass_triangle(const FloatTriangle& triangle, const Band& band, const LightTable& lights,
                         const PixelTarget& target, ShadingLanes width) {
    if (width == ShadingLanes::eight) {
        draw_glass_eights(triangle, band, lights, target);
        return;
    }
    LaneLightTable lanes;
    lane_lights(lights, lanes);
    const float* depth = depth_words(target);
    add_shaded(triangle, band, target, [&](PixelQuad& q, const ShadedGroup& pixels) {
        make_two_sided(q);
        __m128 front = in_front(q.z, load_group(depth + pixels.index, pixels.count));
        return rounded_pixels(glass_light(q, front, lanes));
    });
}

void draw_glass_texture_triangle(const FloatTriangle& triangle, const Band& band, const uint32_t* texture,
                                 const LightTable& lights, const PixelTarget& target, ShadingLanes width) {
    if (width == ShadingLanes::eight) {
        draw_textured_eights<false>(triangle, band, texture, lights, target);
        return;
    }
    LaneLightTable lanes;
    lane_lights(lights, lanes);
    const float* depth = depth_words(target);
    add_shaded(triangle, band, target, [&](const PixelQuad& q, const ShadedGroup& pixels) {
        __m128 front = in_front(q.z, load_group(depth + pixels.index, pixels.count));
        return scaled_down_pixels(channel_product(textured_glass_light(q, front, lanes), bilinear_texels(texture, q)));
    });
}

void draw_weighted_transparency_triangle(const FloatTriangle& triangle, const Band& band, const uint32_t* texture,
                                         const LightTable& lights, const PixelTarget& target, ShadingLanes width) {
    if (width == ShadingLanes::eight) {
        draw_textured_eights<true>(triangle, band, texture, lights, target);
        return;
    }
    LaneLightTable lanes;
    lane_lights(lights, lanes);
    const float* depth = depth_words(target);
    add_shaded(triangle, band, target, [&](const PixelQuad& q, const ShadedGroup& pixels) {
        __m128 slot[4], nearest;
        load_slots(depth, pixels, slot);
        __m128 weight = rank_weight(q.z, slot, nearest);
        ChannelQuad colour = channel_product(textured_glass_light(q, nearest, lanes), bilinear_texels(texture, q));
        for (__m128& channel : colour.channel) channel = _mm_min_ps(_mm_mul_ps(channel, weight), _mm_set1_ps(65535.0f));
        return scaled_down_pixels(colour);
    });
}

}  // namespace veltrana
