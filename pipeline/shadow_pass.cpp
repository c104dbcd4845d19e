/*
 * Draws a new light position and shadow plane in place from the caller's random state, then
 * rescales the plane.
 */
#include "pipeline/shadow_pass.h"

#include "geometry/vector_math.h"

namespace veltrana {

void normalise_shadow_plane(float plane[4]) {
    // The offset counts towards the length too; one factor on all four components leaves the plane
    // where it was.
    float scale = approximate_reciprocal_sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2] +
                                              plane[3] * plane[3]);
    for (int i = 0; i < 4; ++i) plane[i] *= scale;
}

void randomize_shadow(Lights& lights, float shadow_plane[4], RandomState& random) {
    float* spot_light = lights.positions[0];
    spot_light[0] = static_cast<float>(random_in_range(random, -1000, 1000));
    spot_light[1] = static_cast<float>(random_in_range(random, -1000, 1000));
    shadow_plane[0] = static_cast<float>(random_in_range(random, 0, 255)) / 255.0f;
    shadow_plane[1] = static_cast<float>(random_in_range(random, 0, 255)) / 255.0f;
    normalise_shadow_plane(shadow_plane);
}

}  // namespace veltrana
