// Glass and weighted transparency: every face adds its light to the pixels it covers,
// saturating at 255. The depth buffer, filled by the pre-pass, only tells which fragments
// belong to the front surface (or, in mode 19, to which of the four nearest); it is never
// written here.
#include "raster/float_shading.h"
#include "raster/raster.h"

namespace veltrana {

namespace {

constexpr float rank_weights[5] = {0.8f, 0.5f, 0.3f, 0.2f, 0.1f};  // slots 0 to 3, then none
constexpr int no_rank = 4;

const float* depth_words(const PixelTarget& target) { return reinterpret_cast<const float*>(target.depth); }

// The normal with its z made non-negative: faces turned away are lit like faces towards the viewer.
__m128 two_sided(__m128 n) {
    return _mm_andnot_ps(_mm_castsi128_ps(_mm_setr_epi32(0, 0, INT32_MIN, 0)), n);
}

// Lane-wise maximum over 0 and the lights' d * diffuse + ambient (+ d^8 * specular in
// front), each lane limited to 255.
__m128 glass_light(__m128 n, bool front, const LightTable& lights) {
    __m128 result = _mm_setzero_ps(), limit = _mm_set1_ps(255.0f);
    for (const LightVectors& light : lights) {
        __m128 d = broadcast_dot(light_vector(light.direction), n);
        __m128 term = _mm_add_ps(_mm_mul_ps(d, light_vector(light.diffuse)), light_vector(light.ambient));
        if (front) term = _mm_add_ps(term, _mm_mul_ps(power8(d), light_vector(light.specular)));
        result = _mm_max_ps(_mm_min_ps(term, limit), result);
    }
    return result;
}

// Lane-wise maximum over 0 and the lights' max(0, d) * diffuse + ambient (+ d^16 * specular
// when highlighted), limited to 255.
__m128 textured_glass_light(__m128 n, bool highlighted, const LightTable& lights) {
    __m128 result = _mm_setzero_ps();
    for (const LightVectors& light : lights) {
        __m128 d = broadcast_dot(light_vector(light.direction), n);
        __m128 term = _mm_add_ps(_mm_mul_ps(_mm_max_ps(d, _mm_setzero_ps()), light_vector(light.diffuse)),
                                 light_vector(light.ambient));
        if (highlighted) term = _mm_add_ps(term, _mm_mul_ps(power16(d), light_vector(light.specular)));
        result = _mm_max_ps(term, result);
    }
    return _mm_min_ps(result, _mm_set1_ps(255.0f));
}

// The slot whose depth alone passes the front test, or no_rank when none or several do.
int depth_rank(float z, const float* slots) {
    int rank = no_rank, passing = 0;
    for (int k = 0; k < 4; ++k) {
        if (!in_front(z, slots[k])) continue;
        rank = k;
        ++passing;
    }
    return passing == 1 ? rank : no_rank;
}

}  // namespace

void draw_glass_triangle(const FloatTriangle& triangle, const Band& band, const LightTable& lights,
                         const PixelTarget& target) {
    FloatWalkVertex<2> corners[3];
    shaded_corners(triangle, corners);
    const float* depth = depth_words(target);
    draw_float_triangle(corners, band, target.width, [&](std::size_t index, const ShadedLanes& values) {
        __m128 n = two_sided(unit_normal(interpolated_normal(values)));
        bool front = in_front(interpolated_depth(values), depth[index]);
        target.pixels[index] = saturating_add(target.pixels[index], rounded_pixel(glass_light(n, front, lights)));
    });
}

void draw_glass_texture_triangle(const FloatTriangle& triangle, const Band& band, const uint32_t* texture,
                                 const LightTable& lights, const PixelTarget& target) {
    FloatWalkVertex<2> corners[3];
    shaded_corners(triangle, corners);
    const float* depth = depth_words(target);
    draw_float_triangle(corners, band, target.width, [&](std::size_t index, const ShadedLanes& values) {
        __m128 n = unit_normal(interpolated_normal(values));
        bool front = in_front(interpolated_depth(values), depth[index]);
        __m128 colour = _mm_mul_ps(textured_glass_light(n, front, lights), bilinear_texel(texture, interpolated_uv(values)));
        target.pixels[index] = saturating_add(target.pixels[index], scaled_down_pixel(colour));
    });
}

void draw_weighted_transparency_triangle(const FloatTriangle& triangle, const Band& band, const uint32_t* texture,
                                         const LightTable& lights, const PixelTarget& target) {
    FloatWalkVertex<2> corners[3];
    shaded_corners(triangle, corners);
    const float* depth = depth_words(target);
    draw_float_triangle(corners, band, target.width, [&](std::size_t index, const ShadedLanes& values) {
        __m128 n = unit_normal(interpolated_normal(values));
        int rank = depth_rank(interpolated_depth(values), depth + 4 * index);
        __m128 colour = _mm_mul_ps(textured_glass_light(n, rank == 0, lights), bilinear_texel(texture, interpolated_uv(values)));
        colour = _mm_min_ps(_mm_mul_ps(colour, _mm_set1_ps(rank_weights[rank])), _mm_set1_ps(65535.0f));
        target.pixels[index] = saturating_add(target.pixels[index], scaled_down_pixel(colour));
    });
}

}  // namespace veltrana
