#pragma once
// The mode-0 light and the plane its shadow falls on.
#include "scene/lights.h"
#include "scene/random.h"

namespace veltrana {

// New random x and y of the spot light and a and b of the shadow plane, then the plane rescaled.
void randomize_shadow(Lights& lights, float shadow_plane[4], RandomState& random);

// The whole four-float plane scaled to unit length.
void normalise_shadow_plane(float shadow_plane[4]);

}  // namespace veltrana
