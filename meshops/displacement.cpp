/*
 * Pushes each vertex along its normal by a step proportional to the brightness of the texel at its
 * texture coordinate. Vertices are handled independently in one pass, and only positions are
 * written, so the normals stay those of the surface before the move.
 */
#include "meshops/displacement.h"

#include <cassert>
#include <cmath>

#include "geometry/vector_math.h"
#include "scene/surface_maps.h"

namespace veltrana {

namespace {

constexpr const char* displacement_progress_text = "Making displacement ..";
constexpr uint32_t colour_bits = 0xFFFFFF;

// Row v, column u of the texture; u = 512 is the first texel of the next row.
uint32_t texel_at(const std::vector<uint32_t>& texture, TexCoord t) {
    // Row 1, column 3 gives 515. The mask keeps the index inside the texture even when it is
    // negative: -1 reads the last texel.
    int32_t index = int32_t{t.v} * map_size + t.u;
    return texture[static_cast<uint32_t>(index) & (map_texels - 1)];
}

// Ranges from 0 to 765; the top byte is ignored.
uint32_t brightness(uint32_t texel) { return (texel & 0xFF) + ((texel >> 8) & 0xFF) + ((texel >> 16) & 0xFF); }

}  // namespace

uint32_t displace(Mesh& mesh, const std::vector<uint32_t>& texture, const DisplacementSettings& settings,
              const Feedback& feedback) {
    assert(texture.size() == map_texels && mesh.tex_coords.records >= mesh.vertex_count &&
           mesh.vertex_normals.records >= mesh.vertex_count && mesh.view_vertex_normals.records >= mesh.vertex_count);
    report_progress(feedback, displacement_progress_text);
    const float k = approximate_reciprocal(static_cast<float>(settings.divisor));
    uint32_t moved = 0;
    for (uint32_t i = 0; i < mesh.vertex_count; ++i) {
        uint32_t texel = texel_at(texture, mesh.tex_coords[i]);
        if ((texel & colour_bits) == settings.still_colour) continue;
        // A negative z faces the viewer; the sign bit test also lets -0.0 through.
        if (settings.facing_side_only && !std::signbit(mesh.view_vertex_normals[i].z)) continue;
        float amount = static_cast<float>(brightness(texel)) * k;
        Float3& p = mesh.positions[i];
        const Float3& n = mesh.vertex_normals[i];
        p = {p.x + n.x * amount, p.y + n.y * amount, p.z + n.z * amount};
        // Black texels give a zero step and are not counted.
        moved += amount != 0.0f;
    }
    return moved;
}

}  // namespace veltrana
