#pragma once
// Generated objects of chosen size for the benchmarks.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "meshops/edge_table.h"
#include "meshops/normals.h"
#include "scene/object_model.h"

namespace veltrana {

// A torus of rings x sides quads, two triangles each: 2 x rings x sides faces.
inline void make_torus(Mesh& mesh, uint32_t rings, uint32_t sides) {
    mesh.vertex_count = rings * sides;
    mesh.face_count = 2 * rings * sides;
    if (!allocate_mesh_arrays(mesh, AllocationScope::whole, {})) std::abort();
    for (uint32_t i = 0; i < rings; ++i) {
        float u = 6.2831853f * static_cast<float>(i) / static_cast<float>(rings);
        for (uint32_t j = 0; j < sides; ++j) {
            float v = 6.2831853f * static_cast<float>(j) / static_cast<float>(sides);
            float r = 2.0f + 0.8f * std::cos(v);
            mesh.positions[i * sides + j] = {r * std::cos(u), r * std::sin(u), 0.8f * std::sin(v)};
        }
    }
    for (uint32_t i = 0; i < rings; ++i) {
        for (uint32_t j = 0; j < sides; ++j) {
            uint32_t a = i * sides + j, b = i * sides + (j + 1) % sides;
            uint32_t c = ((i + 1) % rings) * sides + j, d = ((i + 1) % rings) * sides + (j + 1) % sides;
            mesh.faces[2 * a] = {a, c, b};
            mesh.faces[2 * a + 1] = {b, c, d};
        }
    }
}

}  // namespace veltrana

namespace veltrana {

// A closed torus of rings x sides quads whose seam is open: the last ring of vertices repeats
// the first, moved by `seam_offset` in x, as a file that stores each patch's border twice.
// Fitted into the unit cube, with normals and the edge table, as a loaded object.
inline void make_seamed_torus(Mesh& mesh, uint32_t rings, uint32_t sides, float seam_offset) {
    mesh.vertex_count = (rings + 1) * sides;
    mesh.face_count = 2 * rings * sides;
    if (!allocate_mesh_arrays(mesh, AllocationScope::whole, {})) std::abort();
    for (uint32_t i = 0; i <= rings; ++i) {
        float u = 6.2831853f * static_cast<float>(i % rings) / static_cast<float>(rings);
        for (uint32_t j = 0; j < sides; ++j) {
            float v = 6.2831853f * static_cast<float>(j) / static_cast<float>(sides);
            float r = 2.0f + 0.8f * std::cos(v);
            mesh.positions[i * sides + j] = {r * std::cos(u), r * std::sin(u), 0.8f * std::sin(v)};
        }
    }
    fit_to_unit_cube(mesh.positions.data(), mesh.vertex_count, mesh.object_half_size);
    for (uint32_t j = 0; j < sides; ++j) mesh.positions[rings * sides + j].x += seam_offset;
    for (uint32_t i = 0; i < rings; ++i) {
        for (uint32_t j = 0; j < sides; ++j) {
            uint32_t a = i * sides + j, b = i * sides + (j + 1) % sides;
            uint32_t c = (i + 1) * sides + j, d = (i + 1) * sides + (j + 1) % sides;
            mesh.faces[2 * a] = {a, c, b};
            mesh.faces[2 * a + 1] = {b, c, d};
        }
    }
    compute_face_normals(mesh, all_slices, {});
    compute_vertex_normals_threaded(mesh, {});
    build_edge_table(mesh, {});
}

}  // namespace veltrana
