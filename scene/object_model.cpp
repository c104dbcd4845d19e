/*
 * Allocates and frees the arrays of a Mesh by its counts, and moves positions between file
 * coordinates and the unit cube. The counts must be set before allocate_mesh_arrays, which frees
 * the arrays of the requested scope before it allocates them again, so their content is lost.
 * fit_to_unit_cube changes the points in place and returns the fit; compose_fit folds that into a
 * FileFrame, and to_file_coordinates applies the frame to go back.
 */
#include "scene/object_model.h"

#include <algorithm>

#include "geometry/bounds.h"
#include "geometry/vector_math.h"

namespace veltrana {

namespace {


// Room for the case where no two faces share an edge. Widening first keeps the product from
// wrapping at 32 bits where size_t is larger: 1500000000 faces need 4500000000 edges.
std::size_t edge_room(const Mesh& mesh) { return 3 * std::size_t{mesh.face_count}; }

bool allocate_whole_arrays(Mesh& mesh) {
    return allocate_block(mesh.positions, mesh.vertex_count, position_spare_bytes) &&
           allocate_block(mesh.faces, mesh.face_count, wide_spare_bytes);
}

// In the order the derived arrays are listed for the Mesh.
bool allocate_derived_arrays(Mesh& mesh) {
    if (mesh.chunk_count != 0 && !allocate_block(mesh.face_chunk, mesh.face_count, narrow_spare_bytes)) {
        return false;
    }
    return allocate_block(mesh.edges, edge_room(mesh), wide_spare_bytes) &&
           allocate_block(mesh.face_normals, mesh.face_count, wide_spare_bytes) &&
           allocate_block(mesh.view_face_normals, mesh.face_count, wide_spare_bytes) &&
           allocate_block(mesh.vertex_normals, mesh.vertex_count, wide_spare_bytes) &&
           allocate_block(mesh.view_vertex_normals, mesh.vertex_count, wide_spare_bytes) &&
           allocate_block(mesh.view_positions, mesh.vertex_count, wide_spare_bytes) &&
           allocate_block(mesh.tex_coords, mesh.vertex_count, narrow_spare_bytes);
}

void free_derived_arrays(Mesh& mesh) {
    release_block(mesh.edges);
    release_block(mesh.face_normals);
    release_block(mesh.view_face_normals);
    release_block(mesh.vertex_normals);
    release_block(mesh.view_vertex_normals);
    release_block(mesh.view_positions);
    release_block(mesh.tex_coords);
}

void centre_and_scale(Float3* points, uint32_t count, Float3 centre, float scale) {
    for (uint32_t i = 0; i < count; ++i) {
        Float3& p = points[i];
        p = {(p.x - centre.x) * scale, (p.y - centre.y) * scale, (p.z - centre.z) * scale};
    }
}


}  // namespace

bool allocate_mesh_arrays(Mesh& mesh, AllocationScope scope, const Feedback& feedback) {
    // Freeing first means that the old and the new arrays of the scope never take up memory
    // together.
    free_mesh_arrays(mesh, scope);
    // free_mesh_arrays does not touch face_chunk, and with a chunk_count of 0 nothing below
    // replaces it, so the old object's numbers are released here.
    if (scope == AllocationScope::whole) release_block(mesh.face_chunk);
    bool allocated =
        (scope == AllocationScope::derived || allocate_whole_arrays(mesh)) && allocate_derived_arrays(mesh);
    if (allocated) return true;
    // Nothing half-sized stays behind: the scope's arrays are all absent after a failure.
    free_mesh_arrays(mesh, scope);
    report_failure(feedback, memory_fail_text);
    return false;
}

void free_mesh_arrays(Mesh& mesh, AllocationScope scope) {
    if (scope == AllocationScope::whole) {
        release_block(mesh.positions);
        release_block(mesh.faces);
    }
    free_derived_arrays(mesh);
}

// A single point or a flat object (largest half-extent 0) is only centred: there is no
// extent to scale by.
FitResult fit_to_unit_cube(Float3* points, uint32_t count, float& object_half_size) {
    // No points have no bounds, so the fit is one that changes nothing.
    if (count == 0) {
        object_half_size = 0.0f;
        return {{0.0f, 0.0f, 0.0f}, 1.0f};
    }
    Box box = bounding_box(points, count);
    Float3 half = {(box.high.x - box.low.x) / 2.0f, (box.high.y - box.low.y) / 2.0f, (box.high.z - box.low.z) / 2.0f};
    // An axis from 1 to 5 has half 2 and centre 3; if it is the longest, the scale is about 0.5
    // and its ends land near -1 and 1.
    Float3 centre = {box.high.x - half.x, box.high.y - half.y, box.high.z - half.z};
    float largest = std::max(std::max(half.x, half.y), half.z);
    object_half_size = largest;
    float scale = largest > 0.0f ? approximate_reciprocal(largest) : 1.0f;
    centre_and_scale(points, count, centre, scale);
    // Returns the factor really applied, which may differ slightly from the exact reciprocal, so
    // that compose_fit undoes the same one.
    return {centre, scale};
}

// p' = (p - centre) x s, so p = p' / s + centre, and file = p' x (k / s) + (centre x k + o).
FileFrame compose_fit(const FileFrame& frame, FitResult fit) {
    const double centre[3] = {fit.centre.x, fit.centre.y, fit.centre.z};
    FileFrame composed;
    // From a frame of scale 1 and offset 0, centre 3 and factor 0.5 give scale 2 and offset 3, so
    // a fitted -1 goes back to -2 + 3 = 1.
    composed.scale = frame.scale / static_cast<double>(fit.scale);
    for (int axis = 0; axis < 3; ++axis) composed.offset[axis] = centre[axis] * frame.scale + frame.offset[axis];
    return composed;
}

Float3 to_file_coordinates(const FileFrame& frame, Float3 position) {
    auto back = [&](float value, int axis) {
        return static_cast<float>(static_cast<double>(value) * frame.scale + frame.offset[axis]);
    };
    return {back(position.x, 0), back(position.y, 1), back(position.z, 2)};
}

// The switches are references, so clearing them in this by-value copy clears the caller's own.
void drop_analysis_results(Mesh& mesh, AnalysisSwitches switches) {
    if (switches.mark_inner_vertices != 0) {
        release_block(mesh.inner_vertex_marks);
        switches.mark_inner_vertices = 0;
    }
    if (mesh.chunk_count != 0) {
        release_block(mesh.face_chunk);
        switches.search_chunks = 0;
        // Goes to 0 together with face_chunk, because other code takes a nonzero count to mean
        // that face_chunk can be read.
        mesh.chunk_count = 0;
    }
    if (switches.mark_collided_edges != 0) {
        release_block(mesh.collided_edge_bits);
        switches.mark_collided_edges = 0;
    }
}

}  // namespace veltrana
