/*
 * Fits a mesh's positions, then rebuilds the data computed from them. The fit comes first because
 * normals and texture coordinates read the positions it works on. Dropping degenerate faces is a
 * separate step that derives nothing again.
 */
#include "meshops/prepare_object.h"

#include "meshops/edge_table.h"
#include "meshops/normals.h"
#include "pipeline/worker_pool.h"
#include "scene/object_model.h"

namespace veltrana {

namespace {

constexpr uint32_t removed_index = 0xFFFFFFFFu;

bool normals_on_threads(uint32_t count) { return count >= threaded_normals_threshold && usable_processor_count() > 1; }

// Compares indices, not positions: a zero-area face with three distinct vertices stays and gets a
// zero normal.
bool is_degenerate(const Face& face) { return face.a == face.b || face.a == face.c || face.b == face.c; }

}  // namespace

bool prepare_object(Mesh& mesh, TexProjection projection, bool keep_edges, const Feedback& feedback) {
    FitResult fit = fit_to_unit_cube(mesh.positions.data(), mesh.vertex_count, mesh.object_half_size);
    mesh.file_frame = compose_fit(mesh.file_frame, fit);
    return derive_object_data(mesh, projection, keep_edges, feedback);
}

bool derive_object_data(Mesh& mesh, TexProjection projection, bool keep_edges, const Feedback& feedback) {
    // Face normals must be complete before the vertex normals, which sum them.
    if (normals_on_threads(mesh.face_count)) {
        compute_face_normals_threaded(mesh, feedback);
    } else {
        compute_face_normals(mesh, all_slices, feedback);
    }
    bool vertex_normals_built = normals_on_threads(mesh.vertex_count) ? compute_vertex_normals_threaded(mesh, feedback)
                                                                      : compute_vertex_normals(mesh, all_slices, feedback);
    compute_tex_coords(projection, mesh.positions.data(), mesh.vertex_count, mesh.tex_coords.data());
    // Stays true when the edges are kept, so skipping the build counts as success.
    bool edges_built = true;
    if (!keep_edges) build_edge_table(mesh, feedback, &edges_built);
    return vertex_normals_built && edges_built;
}

// Face normals are stored by face index, so they no longer match once faces move down.
void remove_degenerate_faces(Mesh& mesh) {
    Face* faces = mesh.faces.data();
    for (uint32_t f = 0; f < mesh.face_count; ++f) {
        if (is_degenerate(faces[f])) faces[f] = {removed_index, removed_index, removed_index};
    }
    uint32_t kept = 0;
    for (uint32_t f = 0; f < mesh.face_count; ++f) {
        // `kept` never passes `f`, so no unread face is overwritten: with face 1 of three
        // degenerate, face 2 moves to slot 1 and the count becomes 2.
        if (faces[f].a != removed_index) faces[kept++] = faces[f];
    }
    mesh.face_count = kept;
}

}  // namespace veltrana
