// Phong family: the normal interpolated and normalised at every pixel, lit by the three
// lights of the light table, with float depth buffering.
#include "raster/float_shading.h"
#include "raster/raster.h"

namespace veltrana {

namespace {

// Lane-wise maximum over 0 and the lights' d * diffuse + ambient + d^8 * specular, each
// times the base colour and limited to 65535.
__m128 phong_light(__m128 n, __m128 base, const LightTable& lights) {
    __m128 result = _mm_setzero_ps(), limit = _mm_set1_ps(65535.0f);
    for (const LightVectors& light : lights) {
        __m128 d = broadcast_dot(light_vector(light.direction), n);
        __m128 term = _mm_add_ps(_mm_mul_ps(d, light_vector(light.diffuse)), light_vector(light.ambient));
        term = _mm_add_ps(term, _mm_mul_ps(power8(d), light_vector(light.specular)));
        result = _mm_max_ps(_mm_min_ps(_mm_mul_ps(term, base), limit), result);
    }
    return result;
}

// Lane-wise maximum over 0 and the lights' max(0, d) * diffuse + d^16 * specular, limited to 255.
__m128 bilinear_phong_light(__m128 n, const LightTable& lights) {
    __m128 result = _mm_setzero_ps();
    for (const LightVectors& light : lights) {
        __m128 d = _mm_max_ps(broadcast_dot(light_vector(light.direction), n), _mm_setzero_ps());
        __m128 term = _mm_add_ps(_mm_mul_ps(d, light_vector(light.diffuse)),
                                 _mm_mul_ps(power16(d), light_vector(light.specular)));
        result = _mm_max_ps(term, result);
    }
    return _mm_min_ps(result, _mm_set1_ps(255.0f));
}

float* depth_words(const PixelTarget& target) { return reinterpret_cast<float*>(target.depth); }

}  // namespace

void draw_phong_triangle(const FloatTriangle& triangle, const Band& band, uint32_t base_colour,
                         const LightTable& lights, const PixelTarget& target) {
    FloatWalkVertex<2> corners[3];
    shaded_corners(triangle, corners);
    __m128 base = texel_lanes(base_colour);
    float* depth = depth_words(target);
    draw_float_triangle(corners, band, target.width, [&](std::size_t index, const ShadedLanes& values) {
        float z = interpolated_depth(values);
        if (!(z < depth[index])) return;
        depth[index] = z;
        __m128 n = unit_normal(interpolated_normal(values));
        target.pixels[index] = scaled_down_pixel(phong_light(n, base, lights));
    });
}

void draw_phong_bilinear_triangle(const FloatTriangle& triangle, const Band& band, const uint32_t* texture,
                                  const LightTable& lights, const PixelTarget& target) {
    FloatWalkVertex<2> corners[3];
    shaded_corners(triangle, corners);
    float* depth = depth_words(target);
    draw_float_triangle(corners, band, target.width, [&](std::size_t index, const ShadedLanes& values) {
        float z = interpolated_depth(values);
        if (!(z < depth[index])) return;
        depth[index] = z;
        __m128 light = bilinear_phong_light(unit_normal(interpolated_normal(values)), lights);
        __m128 texel = bilinear_texel(texture, interpolated_uv(values));
        target.pixels[index] = scaled_down_pixel(_mm_mul_ps(light, texel));
    });
}

}  // namespace veltrana
