#pragma once
// Relief from the surface texture: vertices moved along their normals by texel brightness.
#include <cstdint>
#include <vector>

#include "scene/feedback.h"
#include "scene/mesh.h"

namespace veltrana {

struct DisplacementSettings {
    uint32_t divisor;        // "dsp factor": a texel's blue + green + red over this is the step
    uint32_t still_colour;   // "set t. col": texels of this 24-bit colour leave their vertex alone
    bool facing_side_only;   // "t&d wh|pos" "posi": only vertices whose rotated normal faces the viewer
};

// Moves `positions` in place; reads `vertex_normals`, `view_vertex_normals` and `tex_coords`.
// A texture coordinate outside the texture reads the texel its index wraps to. Returns how many
// vertices took a step that is not zero.
uint32_t displace(Mesh& mesh, const std::vector<uint32_t>& texture, const DisplacementSettings& settings,
              const Feedback& feedback);

}  // namespace veltrana
