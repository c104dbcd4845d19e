// Depth peeling's three walks over a triangle: counting its pixels, putting its depths into
// the pixels' sorted runs, and adding its light by the layer each depth lies in.
#include <algorithm>

#include "raster/float_shading.h"
#include "raster/float_walk.h"
#include "raster/raster.h"

namespace veltrana {

namespace {

// Group 0 (depth, 0, 0, 0).
using DepthLanes = FloatLanes<1>;

void depth_corners(const FloatTriangle& t, FloatWalkVertex<1> (&v)[3]) {
    for (int k = 0; k < 3; ++k) v[k] = {t.p[k].x, t.p[k].y, {{_mm_set_ss(t.z[k])}}};
}

// Calls span(clipped) for every row of the triangle inside the band.
template <typename Span>
void walk_depth_spans(const FloatTriangle& triangle, const Band& band, int width, Span&& span) {
    FloatWalkVertex<1> corners[3];
    depth_corners(triangle, corners);
    sort_float_vertices(corners);
    if (!float_triangle_meets_band(corners, band)) return;
    auto row = [&](int32_t y, int32_t x_a, const DepthLanes& a, int32_t x_b, const DepthLanes& b) {
        ClippedFloatSpan<1> clipped;
        if (clip_float_span(band, width, y, x_a, a, x_b, b, clipped)) span(clipped);
    };
    walk_float_triangle(corners, band.row_end, row);
}

// The run keeps its n nearest depths ascending: z goes in front of the first depth it is
// nearer than, and the farthest falls off.
void insert_fragment(float* run, int n, float z) {
    int k = 0;
    while (k < n && !(z < run[k])) ++k;
    if (k == n) return;
    std::copy_backward(run + k, run + n - 1, run + n);
    run[k] = z;
}

constexpr float far_depth = 60000.1f;

// Puts z into the pixel's run: in the next free place while the run has room for all its
// fragments, else by insertion. A depth that insertion would not take is placed as the far
// depth the run was filled with.
void place_fragment(const FragmentRuns& runs, std::size_t p, float z) {
    int n = runs.counts[p];
    if (n == 0) return;
    float* run = runs.lists + runs.starts[p];
    if (n < peeling_count_limit && runs.placed[p] < static_cast<uint32_t>(n)) {
        run[runs.placed[p]++] = z < far_depth ? z : far_depth;
        return;
    }
    insert_fragment(run, n, z);
}

// Sorts run[0 .. n - 1] ascending by insertion; equal depths keep their order.
void insertion_sort(float* run, int n) {
    for (int i = 1; i < n; ++i) {
        float z = run[i];
        int j = i;
        for (; j > 0 && z < run[j - 1]; --j) run[j] = run[j - 1];
        run[j] = z;
    }
}

// Leaves the ten nearest of run[0 .. n - 1] at its front, ascending, equal depths in the
// order they came (the front the insertion of every depth gives); the others follow in no
// particular order. A depth not nearer than the tenth is passed over, so a run costs about
// one comparison per depth.
void order_run(float* run, int n) {
    const int front = std::min(n, peeling_shaded_layers);
    insertion_sort(run, front);
    for (int i = front; i < n; ++i) {
        float z = run[i];
        if (!(z < run[front - 1])) continue;
        run[i] = run[front - 1];
        int j = front - 1;
        for (; j > 0 && z < run[j - 1]; --j) run[j] = run[j - 1];
        run[j] = z;
    }
}

// The layer a fragment at depth z lies in: the first stored depth within 1.1 of it; the
// count when none is and there are fewer than ten; -1 when it lies deeper than ten layers.
int fragment_layer(const float* run, int n, float z) {
    for (int j = 0; j < peeling_shaded_layers; ++j) {
        if (j == n) return n;
        if (z - 1.1f < run[j] && run[j] <= z + 1.1f) return j;
    }
    return -1;
}

// Lane-wise maximum over 0 and the lights' max(0, e) diffuse + ambient, with e^16 specular
// (of the unclamped e) in the lanes of `nearest` only; limited to 255.
ChannelQuad layer_light(const PixelQuad& q, __m128 nearest, const LaneLightTable& lights) {
    ChannelQuad result = zero_channels();
    for (const LaneLight& light : lights) {
        __m128 e = light_dot(light, q);
        __m128 lit = _mm_max_ps(e, _mm_setzero_ps()), highlight = _mm_and_ps(nearest, power16(e));
        for (int c = 0; c < 4; ++c) {
            __m128 term = _mm_add_ps(_mm_mul_ps(lit, light.diffuse[c]), light.ambient[c]);
            term = _mm_add_ps(term, _mm_mul_ps(highlight, light.specular[c]));  // + 0 past the nearest layer
            result.channel[c] = _mm_max_ps(result.channel[c], term);
        }
    }
    return channel_minimum(result, 255.0f);
}

// light x texel x (10 - k) x 0.1, limited to 65535, rounded, shifted right by 8, limited to
// 255; blue, green and red only.
__m128i layer_colours(const ChannelQuad& light, const ChannelQuad& texel, __m128 weight) {
    ChannelQuad value = channel_product(light, texel);
    for (__m128& channel : value.channel) channel = _mm_mul_ps(_mm_mul_ps(channel, weight), _mm_set1_ps(0.1f));
    return _mm_and_si128(scaled_down_pixels(channel_minimum(value, 65535.0f)), _mm_set1_epi32(0x00FFFFFF));
}

struct GroupLayers {
    __m128 drawn, nearest, weight;  // lane masks, and 10 - k
};

GroupLayers group_layers(const ShadedGroup& pixels, const FragmentRuns& runs) {
    alignas(16) int32_t drawn[4] = {0, 0, 0, 0}, nearest[4] = {0, 0, 0, 0};
    alignas(16) float weight[4] = {0, 0, 0, 0};
    for (int k = 0; k < pixels.count; ++k) {
        std::size_t p = pixels.index + static_cast<std::size_t>(k);
        int n = runs.counts[p];
        if (n == 0) continue;
        int layer = fragment_layer(runs.lists + runs.starts[p], n, _mm_cvtss_f32(pixels.values[k].group[1]));
        if (layer < 0) continue;
        drawn[k] = -1;
        nearest[k] = layer == 0 ? -1 : 0;
        weight[k] = static_cast<float>(peeling_shaded_layers - layer);
    }
    return {_mm_load_ps(reinterpret_cast<const float*>(drawn)), _mm_load_ps(reinterpret_cast<const float*>(nearest)),
            _mm_load_ps(weight)};
}

}  // namespace

void count_peel_triangle(const FloatTriangle& triangle, const Band& clip, const FragmentRuns& runs) {
    walk_depth_spans(triangle, clip, runs.width, [&](const ClippedFloatSpan<1>& span) {
        uint8_t* count = runs.counts + span.index;
        for (int32_t i = 0; i < span.count; ++i)
            count[i] = static_cast<uint8_t>(count[i] + (count[i] != peeling_count_limit));
    });
}

void insert_peel_triangle(const FloatTriangle& triangle, const Band& band, const FragmentRuns& runs) {
    walk_depth_spans(triangle, band, runs.width, [&](const ClippedFloatSpan<1>& span) {
        DepthLanes values = span.values;
        for (int32_t i = 0; i < span.count; ++i, values = values + span.step)
            place_fragment(runs, span.index + static_cast<std::size_t>(i), _mm_cvtss_f32(values.group[0]));
    });
}

void order_fragment_runs(const Band& clip, const FragmentRuns& runs) {
    for (int y = clip.row_start; y < clip.row_end; ++y) {
        std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(runs.width);
        for (std::size_t p = row + clip.col_start; p < row + clip.col_end; ++p) {
            int n = runs.counts[p];
            if (n != 0 && n < peeling_count_limit) order_run(runs.lists + runs.starts[p], n);
        }
    }
}

void shade_peel_triangle(const FloatTriangle& triangle, const Band& band, const uint32_t* texture,
                         const LightTable& lights, const FragmentRuns& runs, uint32_t* frame) {
    LaneLightTable lanes;
    lane_lights(lights, lanes);
    FloatWalkVertex<2> corners[3];
    shaded_corners(triangle, corners);
    draw_float_triangle_groups(corners, band, runs.width, [&](const ShadedGroup& pixels) {
        GroupLayers layers = group_layers(pixels, runs);
        if (_mm_movemask_ps(layers.drawn) == 0) return;
        PixelQuad q = transposed(pixels.values);
        normalise_normals(q);
        ChannelQuad light = layer_light(q, layers.nearest, lanes);
        __m128i colours = layer_colours(light, bilinear_texels(texture, q), layers.weight);
        add_to_pixels(frame + pixels.index, pixels.count, _mm_and_si128(colours, _mm_castps_si128(layers.drawn)));
    });
}

}  // namespace veltrana
