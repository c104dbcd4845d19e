#include "meshops/vertex_cleanup.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <utility>

#include "meshops/cell_grid.h"

namespace veltrana {

namespace {

constexpr const char* unused_progress_text = "Remove unused vertices ..";
constexpr const char* redundant_progress_text = "Remove redundant vertices ..";
constexpr uint32_t none = 0xFFFFFFFFu;

// Calls visit(index) for every face index, in face order, as a reference that may be rewritten.
template <typename Visit>
void for_each_face_index(Mesh& mesh, Visit&& visit) {
    for (uint32_t f = 0; f < mesh.face_count; ++f) {
        Face& face = mesh.faces[f];
        visit(face.a);
        visit(face.b);
        visit(face.c);
    }
}

void compact_inner_vertex_marks(Mesh& mesh, const Block<uint32_t>& new_index) {
    uint8_t* marks = mesh.inner_vertex_marks.data();
    if (marks == nullptr || mesh.inner_vertex_marks.bytes * 8 < mesh.vertex_count) return;
    for (uint32_t v = 0; v < mesh.vertex_count; ++v) {
        if (new_index[v] == none) continue;
        bool seen = bit_is_set(marks, v);
        uint32_t k = new_index[v];
        marks[k / 8] = static_cast<uint8_t>((marks[k / 8] & ~(1u << (k % 8))) | (unsigned{seen} << (k % 8)));
    }
}

// A vertex past the last is named by no vertex slot: such an index is left as it is.
bool mark_named_vertices(Mesh& mesh, Block<uint32_t>& named) {
    if (!allocate_block(named, mesh.vertex_count)) return false;
    std::fill(named.begin(), named.end(), none);
    const uint32_t count = mesh.vertex_count;
    for_each_face_index(mesh, [&](uint32_t& index) {
        if (index < count) named[index] = 0;
    });
    return true;
}

// Box test strict below and inclusive above: P - tol < Q <= P + tol on every axis.
bool within_box(const Float3& p, const Float3& q, float tol) {
    return p.x - tol < q.x && q.x <= p.x + tol && p.y - tol < q.y && q.y <= p.y + tol && p.z - tol < q.z &&
           q.z <= p.z + tol;
}

bool joined_by_edge(const Mesh& mesh, uint32_t low, uint32_t high) {
    const Edge* begin = mesh.edges.data();
    const Edge* end = begin + mesh.edge_count;
    const Edge* at = std::lower_bound(begin, end, Edge{low, high}, [](const Edge& p, const Edge& q) {
        return p.first != q.first ? p.first < q.first : p.second < q.second;
    });
    return at != end && at->first == low && at->second == high;
}

// The kept vertices not yet merged, linked per grid cell, and what absorbed each merged one.
struct MergeState {
    CellGrid grid;
    Block<uint32_t> cell_head, next, previous;
    Block<uint32_t> absorber;  // the later vertex that took this one over, or none
    Block<uint32_t> root;      // the survivor each vertex ends in
};

bool allocate_merge_state(const Mesh& mesh, float tolerance, MergeState& state) {
    const uint32_t n = mesh.vertex_count;
    if (!build_cell_grid(mesh.positions.data(), n, 2.0f * tolerance, state.grid) ||
        !allocate_block(state.cell_head, state.grid.cell_count) || !allocate_block(state.next, n) ||
        !allocate_block(state.previous, n) || !allocate_block(state.absorber, n) ||
        !allocate_block(state.root, n)) {
        return false;
    }
    std::fill(state.cell_head.begin(), state.cell_head.end(), none);
    std::fill(state.absorber.begin(), state.absorber.end(), none);
    return true;
}

void link_kept(MergeState& state, uint32_t v) {
    uint32_t cell = state.grid.home_cell[v];
    state.previous[v] = none;
    state.next[v] = state.cell_head[cell];
    if (state.next[v] != none) state.previous[state.next[v]] = v;
    state.cell_head[cell] = v;
}

void unlink_kept(MergeState& state, uint32_t v) {
    uint32_t before = state.previous[v], after = state.next[v];
    if (before != none) state.next[before] = after;
    else state.cell_head[state.grid.home_cell[v]] = after;
    if (after != none) state.previous[after] = before;
}

struct MergeRule {
    float tolerance;
    bool careful;
};

bool merges(const Mesh& mesh, MergeRule rule, uint32_t kept, uint32_t vertex) {
    if (!within_box(mesh.positions[vertex], mesh.positions[kept], rule.tolerance)) return false;
    if (!rule.careful) return true;
    return within_box(mesh.vertex_normals[vertex], mesh.vertex_normals[kept], careful_normal_tolerance) &&
           joined_by_edge(mesh, kept, vertex);
}

// Every kept vertex in the box of `vertex` is merged into it. Vertices with a coordinate
// that is no finite number pass no box test either way, so they stay out of the grid.
uint32_t absorb_neighbours(const Mesh& mesh, MergeRule rule, MergeState& state, uint32_t vertex) {
    const Float3& p = mesh.positions[vertex];
    if (state.grid.home_cell[vertex] == no_cell) return 0;
    const float size = state.grid.cell_size, tol = rule.tolerance;
    const CellSpan spans[3] = {cell_span(p.x - tol, p.x + tol, size), cell_span(p.y - tol, p.y + tol, size),
                               cell_span(p.z - tol, p.z + tol, size)};
    uint32_t absorbed = 0;
    for_each_cell(state.grid, spans, [&](uint32_t cell) {
        for (uint32_t kept = state.cell_head[cell]; kept != none;) {
            uint32_t following = state.next[kept];
            if (merges(mesh, rule, kept, vertex)) {
                unlink_kept(state, kept);
                state.absorber[kept] = vertex;
                ++absorbed;
            }
            kept = following;
        }
    });
    link_kept(state, vertex);
    return absorbed;
}

// Absorbers are always later vertices, so walking down resolves every chain to its survivor
// (`root`); survivors are then numbered in order and the others take their survivor's number.
// `absorber` becomes the new index of every vertex.
void number_survivors(MergeState& state, uint32_t n) {
    for (uint32_t v = n; v-- > 0;) {
        state.root[v] = state.absorber[v] == none ? v : state.root[state.absorber[v]];
    }
    uint32_t next_number = 0;
    for (uint32_t v = 0; v < n; ++v) {
        if (state.root[v] == v) state.absorber[v] = next_number++;
    }
    for (uint32_t v = 0; v < n; ++v) {
        if (state.root[v] != v) state.absorber[v] = state.absorber[state.root[v]];
    }
}

bool collapsed(const Face& f) { return f.a == f.b || f.a == f.c || f.b == f.c; }

uint32_t renumbered(uint32_t index, const Block<uint32_t>& new_index, uint32_t n) {
    return index < n ? new_index[index] : index;
}

// The merged object in fresh blocks, swapped in only when both could be had.
bool rebuild_merged(Mesh& mesh, const MergeState& state, uint32_t survivors, const Feedback& feedback) {
    const Block<uint32_t>& new_index = state.absorber;
    const uint32_t n = mesh.vertex_count;
    Block<Float3> positions;
    Block<Face> faces;
    if (!allocate_block(positions, survivors, position_spare_bytes) ||
        !allocate_block(faces, mesh.face_count, wide_spare_bytes)) {
        report_failure(feedback, memory_fail_text);
        return false;
    }
    for (uint32_t v = 0, k = 0; v < n; ++v) {
        if (state.root[v] == v) positions[k++] = mesh.positions[v];
    }
    uint32_t kept_faces = 0;
    for (uint32_t f = 0; f < mesh.face_count; ++f) {
        const Face& old = mesh.faces[f];
        Face face{renumbered(old.a, new_index, n), renumbered(old.b, new_index, n), renumbered(old.c, new_index, n)};
        if (!collapsed(face)) faces[kept_faces++] = face;
    }
    mesh.positions = std::move(positions);
    mesh.faces = std::move(faces);
    mesh.vertex_count = survivors;
    mesh.face_count = kept_faces;
    return true;
}

}  // namespace

bool remove_unused_vertices(Mesh& mesh, const Feedback& feedback) {
    assert(mesh.positions.records >= mesh.vertex_count && mesh.faces.records >= mesh.face_count);
    report_progress(feedback, unused_progress_text);
    Block<uint32_t> new_index;
    if (!mark_named_vertices(mesh, new_index)) {
        report_failure(feedback, memory_fail_text);
        return false;
    }
    uint32_t kept = 0;
    for (uint32_t v = 0; v < mesh.vertex_count; ++v) {
        if (new_index[v] == none) continue;
        new_index[v] = kept;
        mesh.positions[kept++] = mesh.positions[v];
    }
    const uint32_t count = mesh.vertex_count;
    for_each_face_index(mesh, [&](uint32_t& index) {
        if (index < count) index = new_index[index];
    });
    compact_inner_vertex_marks(mesh, new_index);
    mesh.vertex_count = kept;
    return true;
}

bool remove_redundant_vertices(Mesh& mesh, float tolerance, bool careful, const Feedback& feedback) {
    assert(mesh.positions.records >= mesh.vertex_count && mesh.faces.records >= mesh.face_count);
    assert(!careful || (mesh.vertex_normals.records >= mesh.vertex_count && mesh.edges.records >= mesh.edge_count));
    report_progress(feedback, redundant_progress_text);
    MergeState state;
    if (!allocate_merge_state(mesh, tolerance, state)) {
        report_failure(feedback, memory_fail_text);
        return false;
    }
    const uint32_t n = mesh.vertex_count;
    uint32_t merged = 0;
    for (uint32_t v = 0; v < n; ++v) merged += absorb_neighbours(mesh, {tolerance, careful}, state, v);
    if (merged == 0) return true;
    number_survivors(state, n);
    return rebuild_merged(mesh, state, n - merged, feedback);
}

}  // namespace veltrana
