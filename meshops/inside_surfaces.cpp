/*
 * Runs a visibility survey over a mesh and either drops the faces it did not see or stores a bit
 * for each vertex it saw. Both face removals share one path: the survey fills a flag per face,
 * then the faces are compacted into a new block. They differ in their views and in the points
 * surveyed, which are the object positions or a fitted copy of the view positions. Vertex marking
 * stores the survey's bits in the mesh and then counts the clear ones.
 */
#include "meshops/inside_surfaces.h"

#include <vector>

#include "meshops/visibility_survey.h"
#include "scene/object_model.h"

namespace veltrana {

namespace {

constexpr const char* inside_faces_text = "Remove inside faces ..";
constexpr const char* inside_vertices_text = "Mark inside vertices ..";

// The seen faces, in order, in a fresh block; the chunk numbers and the sub-part follow.
bool keep_seen_faces(Mesh& mesh, const std::vector<uint8_t>& seen, const Feedback& feedback) {
    uint32_t kept = 0;
    // The sum is the size of the new block, so each flag must be exactly 0 or 1.
    for (uint8_t flag : seen) kept += flag;
    Block<Face> faces;
    if (!allocate_block(faces, kept, wide_spare_bytes)) {
        report_failure(feedback, memory_fail_text);
        return false;
    }
    // The merged sub-part is the tail of the face list. With 10 faces, 3 of them merged, it starts
    // at face 7; if faces 2 and 8 are unseen, 8 faces remain and 2 of them are merged.
    const uint32_t first_merged = mesh.face_count - mesh.merged_face_count;
    const bool chunks = mesh.face_chunk && mesh.face_chunk.records >= mesh.face_count;
    uint32_t next = 0, merged_kept = 0;
    for (uint32_t f = 0; f < mesh.face_count; ++f) {
        if (seen[f] == 0) continue;
        // Safe to compact in place because next never exceeds f, so no chunk number is overwritten
        // before it is read.
        if (chunks) mesh.face_chunk[next] = mesh.face_chunk[f];
        merged_kept += f >= first_merged ? 1 : 0;
        faces[next++] = mesh.faces[f];
    }
    mesh.faces = std::move(faces);
    mesh.face_count = kept;
    mesh.merged_face_count = merged_kept;
    return true;
}

bool remove_unseen_faces(Mesh& mesh, const Float3* points, std::span<const SurveyView> views, WorkerPool& pool,
                         const Feedback& feedback) {
    std::vector<uint8_t> seen;
    SurveyObject object{points, mesh.vertex_count, mesh.faces.data(), mesh.face_count};
    if (!survey_seen_faces(object, views, pool, {feedback, inside_faces_text}, seen)) return false;
    return keep_seen_faces(mesh, seen, feedback);
}

}  // namespace

bool remove_inside_faces(Mesh& mesh, WorkerPool& pool, const Feedback& feedback) {
    return reporting_memory_failure(feedback, [&] {
        std::vector<SurveyView> views = inside_face_views();
        return remove_unseen_faces(mesh, mesh.positions.data(), views, pool, feedback);
    });
}

bool crop_front(Mesh& mesh, WorkerPool& pool, const Feedback& feedback) {
    report_progress(feedback, inside_faces_text);
    if (mesh.vertex_count < 2) return true;
    // The fit changes the points it is given, so it works on a copy and the mesh keeps its view
    // positions. Vertex numbers are the same in both, so the survey's face flags apply to the mesh
    // directly.
    Block<Float3> fitted;
    if (!copy_block(mesh.view_positions.data(), mesh.vertex_count, fitted, position_spare_bytes)) {
        report_failure(feedback, memory_fail_text);
        return false;
    }
    float half_size = 0.0f;
    fit_to_unit_cube(fitted.data(), mesh.vertex_count, half_size);
    return reporting_memory_failure(feedback, [&] {
        std::vector<SurveyView> views = crop_front_views();
        return remove_unseen_faces(mesh, fitted.data(), views, pool, feedback);
    });
}

bool mark_inside_vertices(Mesh& mesh, WorkerPool& pool, const Feedback& feedback) {
    // Old marks go first, so every failure below leaves the mesh without marks and with a count of
    // 0.
    release_block(mesh.inner_vertex_marks);
    mesh.inner_vertex_count = 0;
    Block<uint8_t> marks;
    std::vector<uint8_t> seen;
    bool surveyed = reporting_memory_failure(feedback, [&] {
        std::vector<SurveyView> views = inside_vertex_views();
        SurveyObject object{mesh.positions.data(), mesh.vertex_count, mesh.faces.data(), mesh.face_count};
        return survey_seen_vertices(object, views, pool, {feedback, inside_vertices_text}, seen);
    });
    if (!surveyed) return false;
    // Whole 16-byte groups of 128 bits, plus one: 1000 vertices give 7 + 1 groups, or 128 bytes.
    // The survey's bytes must fit in this.
    if (!allocate_block(marks, (mesh.vertex_count / 128 + 1) * std::size_t{16})) {
        report_failure(feedback, memory_fail_text);
        return false;
    }
    std::copy(seen.begin(), seen.end(), marks.data());
    mesh.inner_vertex_marks = std::move(marks);
    mesh.inner_vertex_count = inner_vertices_of(mesh);
    return true;
}

uint32_t inner_vertices_of(const Mesh& mesh) {
    // Marks too short for the current vertex count are not read: 16 bytes cover up to 128
    // vertices.
    if (mesh.inner_vertex_marks.bytes * 8 < mesh.vertex_count) return 0;
    uint32_t inner = 0;
    for (uint32_t v = 0; v < mesh.vertex_count; ++v) inner += bit_is_set(mesh.inner_vertex_marks.data(), v) ? 0 : 1;
    return inner;
}

uint32_t named_vertices_from(const Mesh& mesh, uint32_t first) {
    // Also keeps the unsigned subtraction below from wrapping.
    if (first >= mesh.vertex_count) return 0;
    std::vector<uint8_t> named(mesh.vertex_count - first, 0);
    for (uint32_t f = 0; f < mesh.face_count; ++f)
        for (uint32_t v : {mesh.faces[f].a, mesh.faces[f].b, mesh.faces[f].c})
            if (v >= first && v < mesh.vertex_count) named[v - first] = 1;
    uint32_t count = 0;
    for (uint8_t n : named) count += n;
    return count;
}

}  // namespace veltrana
