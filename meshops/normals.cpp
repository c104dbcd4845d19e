#include "meshops/normals.h"

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "pipeline/fan_out.h"
#include "geometry/vector_math.h"

namespace veltrana {

namespace {

constexpr const char* normals_progress_text = "Calculating normals ..";
constexpr int normal_workers = 4;

// Per vertex of a range, the faces that name it, in the order of the face index sequence:
// vertex first + i owns face_of_index[offsets[i] .. offsets[i + 1]).
struct VertexFaceTable {
    uint32_t first_vertex = 0;
    Block<uint32_t> offsets;
    Block<uint32_t> face_of_index;
};

Slice slice_of(uint32_t count, int slice) {
    assert(slice == all_slices || (slice >= 0 && slice < normal_workers));
    return slice == all_slices ? Slice{0, count} : worker_slice(count, slice, normal_workers);
}

// A zero squared length (zero-area face, cancelling normals, underflow) gives the zero
// vector instead of NaN or infinity.
Float3 unit_or_zero(Float3 v) {
    float squared_length = v.x * v.x + v.y * v.y + v.z * v.z;
    if (squared_length == 0.0f) return {0.0f, 0.0f, 0.0f};
    normalize_vector(v);
    return v;
}

void fill_face_normals(Mesh& mesh, Slice faces) {
    for (uint32_t f = faces.first; f < faces.end; ++f) mesh.face_normals[f] = face_normal(mesh, mesh.faces[f]);
}

// Calls visit(index, face) for the 3 x face_count index sequence, in sequence order.
template <typename Visit>
void for_each_face_index(const Mesh& mesh, Visit&& visit) {
    for (uint32_t f = 0; f < mesh.face_count; ++f) {
        const Face& face = mesh.faces[f];
        visit(face.a, f);
        visit(face.b, f);
        visit(face.c, f);
    }
}

// Counting sort of the index sequence by vertex; indices outside the range (or past
// vertex_count) name no vertex of it and are skipped.
bool build_vertex_face_table(const Mesh& mesh, Slice vertices, VertexFaceTable& table) {
    assert(std::size_t{3} * mesh.face_count <= UINT32_MAX);
    const uint32_t vertex_range = vertices.end - vertices.first;
    if (!allocate_block(table.offsets, std::size_t{vertex_range} + 1)) return false;
    table.first_vertex = vertices.first;
    for_each_face_index(mesh, [&](uint32_t index, uint32_t) {
        uint32_t local = index - vertices.first;
        if (local < vertex_range) ++table.offsets[local + 1];
    });
    for (uint32_t v = 0; v < vertex_range; ++v) table.offsets[v + 1] += table.offsets[v];
    Block<uint32_t> cursor;
    if (!allocate_block(cursor, vertex_range) || !allocate_block(table.face_of_index, table.offsets[vertex_range])) {
        return false;
    }
    for (uint32_t v = 0; v < vertex_range; ++v) cursor[v] = table.offsets[v];
    for_each_face_index(mesh, [&](uint32_t index, uint32_t face) {
        uint32_t local = index - vertices.first;
        if (local < vertex_range) table.face_of_index[cursor[local]++] = face;
    });
    return true;
}

// Sum in index-sequence order, scale by the reciprocal of the count, normalise.
Float3 vertex_normal(const Mesh& mesh, const VertexFaceTable& table, uint32_t vertex) {
    uint32_t local = vertex - table.first_vertex;
    uint32_t begin = table.offsets[local], end = table.offsets[local + 1];
    if (begin == end) return {0.0f, 0.0f, 0.0f};
    Float3 sum = {0.0f, 0.0f, 0.0f};
    for (uint32_t j = begin; j < end; ++j) {
        Float3 n = mesh.face_normals[table.face_of_index[j]];
        sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
    }
    float scale = approximate_reciprocal(static_cast<float>(end - begin));
    return unit_or_zero({sum.x * scale, sum.y * scale, sum.z * scale});
}

void fill_vertex_normals(Mesh& mesh, const VertexFaceTable& table, Slice vertices) {
    for (uint32_t v = vertices.first; v < vertices.end; ++v) mesh.vertex_normals[v] = vertex_normal(mesh, table, v);
}

void assert_normal_arrays([[maybe_unused]] const Mesh& mesh) {
    assert(mesh.positions.records >= mesh.vertex_count && mesh.faces.records >= mesh.face_count);
    assert(mesh.face_normals.records >= mesh.face_count && mesh.vertex_normals.records >= mesh.vertex_count);
}

}  // namespace

// A face naming a vertex past the last has no positions to read; its normal is zero.
Float3 face_normal(const Mesh& mesh, const Face& face) {
    if (face.a >= mesh.vertex_count || face.b >= mesh.vertex_count || face.c >= mesh.vertex_count) {
        return {0.0f, 0.0f, 0.0f};
    }
    Float3 a = mesh.positions[face.a], b = mesh.positions[face.b], c = mesh.positions[face.c];
    return unit_or_zero(cross_product(vector_subtract(b, a), vector_subtract(c, b)));
}

void compute_face_normals(Mesh& mesh, int slice, const Feedback& feedback) {
    assert_normal_arrays(mesh);
    report_progress(feedback, normals_progress_text);
    fill_face_normals(mesh, slice_of(mesh.face_count, slice));
}

bool compute_vertex_normals(Mesh& mesh, int slice, const Feedback& feedback) {
    assert_normal_arrays(mesh);
    report_progress(feedback, normals_progress_text);
    Slice vertices = slice_of(mesh.vertex_count, slice);
    VertexFaceTable table;
    if (!build_vertex_face_table(mesh, vertices, table)) {
        report_failure(feedback, memory_fail_text);
        return false;
    }
    fill_vertex_normals(mesh, table, vertices);
    return true;
}

// Progress is shown once here: the workers never touch the window.
void compute_face_normals_threaded(Mesh& mesh, const Feedback& feedback) {
    assert_normal_arrays(mesh);
    report_progress(feedback, normals_progress_text);
    fan_out(normal_workers, [&mesh](int k) { fill_face_normals(mesh, slice_of(mesh.face_count, k)); });
}

bool compute_vertex_normals_threaded(Mesh& mesh, const Feedback& feedback) {
    assert_normal_arrays(mesh);
    report_progress(feedback, normals_progress_text);
    VertexFaceTable table;
    if (!build_vertex_face_table(mesh, slice_of(mesh.vertex_count, all_slices), table)) {
        report_failure(feedback, memory_fail_text);
        return false;
    }
    fan_out(normal_workers,
            [&mesh, &table](int k) { fill_vertex_normals(mesh, table, slice_of(mesh.vertex_count, k)); });
    return true;
}

}  // namespace veltrana
