#include "meshops/cracks.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <utility>

#include "meshops/cell_grid.h"
#include "meshops/normals.h"
#include "geometry/vector_math.h"

namespace veltrana {

namespace {

constexpr const char* cracks_progress_text = "Remove cracks ..";
constexpr uint32_t none = 0xFFFFFFFFu;

// Which faces name each vertex: the faces at the start (a counting sort) and, as splits move
// faces onto the midpoint vertex, a linked list of the faces each vertex gained since. Entries
// go stale when a face loses a vertex; lookups check the face itself.
struct FaceIncidence {
    Block<uint32_t> start;       // vertex_count + 1
    Block<uint32_t> faces;       // 3 x face_count
    Block<uint32_t> gained_head;  // per vertex
    Block<uint32_t> gained_next, gained_face;
    uint32_t gained_count = 0;
};

bool build_incidence(const Mesh& mesh, FaceIncidence& incidence) {
    const uint32_t n = mesh.vertex_count;
    const std::size_t index_count = std::size_t{3} * mesh.face_count;
    if (!allocate_block(incidence.start, std::size_t{n} + 1) || !allocate_block(incidence.faces, index_count) ||
        !allocate_block(incidence.gained_head, n) || !allocate_block(incidence.gained_next, mesh.edge_count) ||
        !allocate_block(incidence.gained_face, mesh.edge_count)) {
        return false;
    }
    auto for_each_named = [&mesh, n](auto&& visit) {
        for (uint32_t f = 0; f < mesh.face_count; ++f) {
            for (uint32_t v : {mesh.faces[f].a, mesh.faces[f].b, mesh.faces[f].c}) {
                if (v < n) visit(v, f);
            }
        }
    };
    for_each_named([&](uint32_t v, uint32_t) { ++incidence.start[v + 1]; });
    for (uint32_t v = 0; v < n; ++v) incidence.start[v + 1] += incidence.start[v];
    Block<uint32_t> cursor;
    if (!allocate_block(cursor, n)) return false;
    std::memcpy(cursor.data(), incidence.start.data(), std::size_t{n} * sizeof(uint32_t));
    for_each_named([&](uint32_t v, uint32_t f) { incidence.faces[cursor[v]++] = f; });
    std::fill(incidence.gained_head.begin(), incidence.gained_head.end(), none);
    return true;
}

void record_gain(FaceIncidence& incidence, uint32_t vertex, uint32_t face) {
    uint32_t k = incidence.gained_count++;
    incidence.gained_face[k] = face;
    incidence.gained_next[k] = incidence.gained_head[vertex];
    incidence.gained_head[vertex] = k;
}

bool names(const Face& face, uint32_t v) { return face.a == v || face.b == v || face.c == v; }

// The first slot of the face holding neither a nor b; none when the face has no such vertex.
uint32_t third_vertex(const Face& face, uint32_t a, uint32_t b) {
    for (uint32_t v : {face.a, face.b, face.c}) {
        if (v != a && v != b) return v;
    }
    return none;
}

// The lowest numbered face of `work` naming both a and b, or none.
uint32_t lowest_face_with(const FaceIncidence& incidence, const Block<Face>& work, uint32_t a, uint32_t b) {
    if (incidence.start[b + 1] - incidence.start[b] < incidence.start[a + 1] - incidence.start[a]) std::swap(a, b);
    uint32_t lowest = none;
    auto consider = [&](uint32_t f) {
        if (f < lowest && names(work[f], a) && names(work[f], b)) lowest = f;
    };
    for (uint32_t i = incidence.start[a]; i < incidence.start[a + 1]; ++i) consider(incidence.faces[i]);
    for (uint32_t k = incidence.gained_head[a]; k != none; k = incidence.gained_next[k]) {
        consider(incidence.gained_face[k]);
    }
    return lowest;
}

// The lowest numbered vertex within the midpoint box, or none.
uint32_t midpoint_vertex(const CellGrid& grid, const Float3* positions, Float3 m) {
    const float tol = crack_midpoint_tolerance, size = grid.cell_size;
    Float3 low = {m.x - tol, m.y - tol, m.z - tol}, high = {m.x + tol, m.y + tol, m.z + tol};
    if (!is_finite_point(low) || !is_finite_point(high)) return none;
    const CellSpan spans[3] = {cell_span(low.x, high.x, size), cell_span(low.y, high.y, size),
                               cell_span(low.z, high.z, size)};
    uint32_t lowest = none;
    for_each_cell(grid, spans, [&](uint32_t cell) {
        for (uint32_t i = grid.cell_start[cell]; i < grid.cell_start[cell + 1]; ++i) {
            uint32_t v = grid.members[i];
            if (v >= lowest) break;
            const Float3& p = positions[v];
            if (low.x <= p.x && p.x < high.x && low.y <= p.y && p.y < high.y && low.z <= p.z && p.z < high.z) {
                lowest = v;
                break;
            }
        }
    });
    return lowest;
}

// The face turned to point the way `before` did.
Face oriented_like(const Mesh& mesh, Face face, Float3 before) {
    if (dot_product(face_normal(mesh, face), before) < 0.0f) std::swap(face.a, face.b);
    return face;
}

struct CrackWork {
    CellGrid grid;
    FaceIncidence incidence;
    Block<Face> faces;  // the faces as split so far
    Block<Face> added;  // one per edge at most
    uint32_t added_count = 0;
};

bool allocate_crack_work(const Mesh& mesh, CrackWork& work) {
    if (!build_cell_grid(mesh.positions.data(), mesh.vertex_count, 2.0f * crack_midpoint_tolerance, work.grid) ||
        !build_incidence(mesh, work.incidence) || !allocate_block(work.faces, mesh.face_count) ||
        !allocate_block(work.added, mesh.edge_count)) {
        return false;
    }
    std::memcpy(work.faces.data(), mesh.faces.data(), std::size_t{mesh.face_count} * sizeof(Face));
    return true;
}

// An edge naming one vertex twice (left by a degenerate face) has no midpoint to split at.
void split_at_midpoint(const Mesh& mesh, CrackWork& work, const Edge& edge) {
    const uint32_t a = edge.first, b = edge.second;
    if (a == b || a >= mesh.vertex_count || b >= mesh.vertex_count) return;
    const Float3 pa = mesh.positions[a], pb = mesh.positions[b];
    const Float3 m = {(pa.x + pb.x) * 0.5f, (pa.y + pb.y) * 0.5f, (pa.z + pb.z) * 0.5f};
    const uint32_t c = midpoint_vertex(work.grid, mesh.positions.data(), m);
    if (c == none) return;
    const uint32_t f = lowest_face_with(work.incidence, work.faces, a, b);
    if (f == none) return;
    const uint32_t w = third_vertex(work.faces[f], a, b);
    if (w == none) return;
    const Float3 before = face_normal(mesh, work.faces[f]);
    work.faces[f] = oriented_like(mesh, {c, w, a}, before);
    work.added[work.added_count++] = oriented_like(mesh, {c, w, b}, before);
    record_gain(work.incidence, c, f);
}

}  // namespace

bool remove_cracks(Mesh& mesh, const Feedback& feedback) {
    assert(mesh.faces.records >= mesh.face_count && mesh.edges.records >= mesh.edge_count);
    report_progress(feedback, cracks_progress_text);
    CrackWork work;
    if (!allocate_crack_work(mesh, work)) {
        report_failure(feedback, memory_fail_text);
        return false;
    }
    for (uint32_t e = 0; e < mesh.edge_count; ++e) split_at_midpoint(mesh, work, mesh.edges[e]);
    if (work.added_count == 0) return true;
    Block<Face> faces;
    if (!allocate_block(faces, std::size_t{mesh.face_count} + work.added_count, wide_spare_bytes)) {
        report_failure(feedback, memory_fail_text);
        return false;
    }
    std::memcpy(faces.data(), work.faces.data(), std::size_t{mesh.face_count} * sizeof(Face));
    std::memcpy(faces.data() + mesh.face_count, work.added.data(), std::size_t{work.added_count} * sizeof(Face));
    mesh.faces = std::move(faces);
    mesh.face_count += work.added_count;
    return true;
}

}  // namespace veltrana
