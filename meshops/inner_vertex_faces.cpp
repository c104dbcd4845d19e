// Both operations follow faces through a vertex-to-face table built once instead of scanning
// every face for every vertex; a face the walk has already rewritten no longer names the
// vertex, which is checked where the table is read.
#include "meshops/inner_vertex_faces.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "meshops/prepare_object.h"

namespace veltrana {

namespace {

constexpr const char* tessellate_progress_text = "Teslating triangles with inner vertices ..";

// Callers need marks with a bit for vertex v; the size of the marks is not checked here.
bool inner(const Mesh& mesh, uint32_t v) { return !bit_is_set(mesh.inner_vertex_marks.data(), v); }
bool names(const Face& f, uint32_t v) { return f.a == v || f.b == v || f.c == v; }
// Turns false once a face has been split, because its corners are then all numbered from
// vertex_count on. tessellate_inner relies on this to split a face at most once, however many
// collided edges list it.
bool names_old_vertices(const Face& f, uint32_t count) { return f.a < count && f.b < count && f.c < count; }

// For every vertex, the faces naming it, in face order (a face naming it twice once).
std::vector<std::vector<uint32_t>> faces_by_vertex(const Mesh& mesh) {
    std::vector<std::vector<uint32_t>> table(mesh.vertex_count);
    for (uint32_t f = 0; f < mesh.face_count; ++f) {
        const Face& face = mesh.faces[f];
        // Faces are visited in ascending order, so a repeated corner can only find f at the end of
        // its list, and comparing with back() is enough. The lists come out increasing, as
        // merged_in_order requires. Corners past the last vertex are skipped.
        for (uint32_t v : {face.a, face.b, face.c})
            if (v < mesh.vertex_count && (table[v].empty() || table[v].back() != f)) table[v].push_back(f);
    }
    return table;
}

// For every vertex, its edges in table order.
std::vector<std::vector<uint32_t>> edges_by_vertex(const Mesh& mesh) {
    std::vector<std::vector<uint32_t>> table(mesh.vertex_count);
    for (uint32_t e = 0; e < mesh.edge_count; ++e) {
        const Edge& edge = mesh.edges[e];
        if (edge.first < mesh.vertex_count) table[edge.first].push_back(e);
        if (edge.second < mesh.vertex_count && edge.second != edge.first) table[edge.second].push_back(e);
    }
    return table;
}

// Two increasing lists as one, each entry once.
std::vector<uint32_t> merged_in_order(const std::vector<uint32_t>& x, const std::vector<uint32_t>& y) {
    std::vector<uint32_t> out;
    // set_union needs both inputs sorted. With {2, 5} and {5, 9} the result is {2, 5, 9}.
    std::set_union(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(out));
    return out;
}

// The tolerance is an absolute distance per axis, so what counts as the same midpoint depends on
// the scale of the object's coordinates.
bool near(const Float3& p, const Float3& m) {
    return std::fabs(p.x - m.x) <= shared_midpoint_tolerance && std::fabs(p.y - m.y) <= shared_midpoint_tolerance &&
           std::fabs(p.z - m.z) <= shared_midpoint_tolerance;
}

Float3 midpoint(const Float3& p, const Float3& q) { return {(p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f, (p.z + q.z) * 0.5f}; }

// Collects the split without touching the mesh: old vertices are read from `mesh`, new ones from
// `new_vertices`, and both share one numbering. mesh.vertex_count must stay fixed while this is in
// use, since it separates the two ranges.
struct Refinement {
    const Mesh& mesh;
    std::vector<Face>& faces;               // the object's faces, rewritten in place
    std::vector<Float3> new_vertices;       // numbered from vertex_count on
    std::vector<Face> new_faces;
    std::vector<std::vector<uint32_t>> new_faces_by_corner;  // by their third, old vertex

    // The reference may point into new_vertices, so it must not be held across add_vertex, whose
    // push_back can move the storage.
    const Float3& position(uint32_t v) const {
        return v < mesh.vertex_count ? mesh.positions[v] : new_vertices[v - mesh.vertex_count];
    }
    uint32_t add_vertex(const Float3& p) {
        new_vertices.push_back(p);
        return mesh.vertex_count + static_cast<uint32_t>(new_vertices.size() - 1);
    }
    // The third corner must be an old vertex, because new_faces_by_corner has one list per old
    // vertex. The index is recorded before the push and so equals the place the face is about to
    // take.
    void add_face(Face f) {
        new_faces_by_corner[f.c].push_back(static_cast<uint32_t>(new_faces.size()));
        new_faces.push_back(f);
    }
};

constexpr uint32_t none = 0xFFFFFFFFu;

// With 10 old vertices and nothing to share, face (0, 1, 2) gets vertices 10, 11 and 12 at the
// middles of 0-1, 1-2 and 0-2. It becomes (10, 11, 12), and (11, 10, 1), (10, 12, 0) and (12, 11,
// 2) are appended. All four keep the winding of the original.
void split_face(Refinement& r, uint32_t f) {
    const Face face = r.faces[f];
    const Float3 m01 = midpoint(r.position(face.a), r.position(face.b));
    const Float3 m12 = midpoint(r.position(face.b), r.position(face.c));
    const Float3 m02 = midpoint(r.position(face.a), r.position(face.c));
    uint32_t i01 = none, i12 = none, i02 = none;
    // A neighbour split earlier left a corner face at each end of the shared edge, and the first
    // two corners of such a face are midpoints. Looking through the corner faces at these three
    // vertices therefore finds a shared midpoint without searching every new vertex.
    std::vector<uint32_t> earlier = merged_in_order(
        merged_in_order(r.new_faces_by_corner[face.a], r.new_faces_by_corner[face.b]), r.new_faces_by_corner[face.c]);
    for (uint32_t n : earlier) {
        for (uint32_t q : {r.new_faces[n].a, r.new_faces[n].b}) {
            const Float3& p = r.position(q);
            if (near(p, m01)) i01 = q;
            else if (near(p, m12)) i12 = q;
            else if (near(p, m02)) i02 = q;
        }
    }
    // Vertices are added only after the search, while no reference from position() is in use any
    // more.
    if (i01 == none) i01 = r.add_vertex(m01);
    if (i12 == none) i12 = r.add_vertex(m12);
    if (i02 == none) i02 = r.add_vertex(m02);
    r.faces[f] = {i01, i12, i02};
    r.add_face({i12, i01, face.b});
    r.add_face({i01, i02, face.a});
    r.add_face({i02, i12, face.c});
}

// The refined object in fresh blocks, swapped in only when both could be had.
bool store_refinement(Mesh& mesh, const Refinement& r, const Feedback& feedback) {
    const auto vertices = static_cast<uint32_t>(mesh.vertex_count + r.new_vertices.size());
    const auto face_total = static_cast<uint32_t>(mesh.face_count + r.new_faces.size());
    Block<Float3> positions;
    Block<Face> faces;
    if (!allocate_block(positions, vertices, position_spare_bytes) || !allocate_block(faces, face_total, wide_spare_bytes)) {
        report_failure(feedback, memory_fail_text);
        return false;
    }
    // Everything is copied while the counts still hold their old values, since these give the
    // places where the new vertices and faces begin. The counts are raised last.
    std::copy_n(mesh.positions.data(), mesh.vertex_count, positions.data());
    std::copy(r.new_vertices.begin(), r.new_vertices.end(), positions.data() + mesh.vertex_count);
    std::copy(r.faces.begin(), r.faces.end(), faces.data());
    std::copy(r.new_faces.begin(), r.new_faces.end(), faces.data() + mesh.face_count);
    mesh.positions = std::move(positions);
    mesh.faces = std::move(faces);
    mesh.vertex_count = vertices;
    mesh.face_count = face_total;
    return true;
}

// The smaller number goes in the upper half, so (7, 3) and (3, 7) give the same key and the
// direction of an edge does not matter.
uint64_t edge_key(uint32_t a, uint32_t b) {
    return a < b ? (uint64_t{a} << 32) | b : (uint64_t{b} << 32) | a;
}

}  // namespace

bool tessellate_inner(Mesh& mesh, const Feedback& feedback) {
    report_progress(feedback, tessellate_progress_text);
    // Splits rewrite this copy, so the mesh keeps its own faces if the new blocks cannot be had.
    std::vector<Face> faces(mesh.faces.data(), mesh.faces.data() + mesh.face_count);
    Refinement r{mesh, faces, {}, {}, std::vector<std::vector<uint32_t>>(mesh.vertex_count)};
    // Built from the unsplit faces and not updated during the walk. Splitting keeps the face's
    // number, so entries stay valid as indices, and the test on the current corners rejects faces
    // already split.
    const std::vector<std::vector<uint32_t>> face_table = faces_by_vertex(mesh);
    const std::vector<std::vector<uint32_t>> edge_table = edges_by_vertex(mesh);
    for (uint32_t v = 0; v < mesh.vertex_count; ++v) {
        if (!inner(mesh, v)) continue;
        for (uint32_t e : edge_table[v]) {
            if (!bit_is_set(mesh.collided_edge_bits.data(), e)) continue;
            const Edge& edge = mesh.edges[e];
            for (uint32_t f : merged_in_order(face_table[edge.first], face_table[edge.second]))
                if ((names(faces[f], edge.first) || names(faces[f], edge.second)) &&
                    names_old_vertices(faces[f], mesh.vertex_count))
                    split_face(r, f);
        }
    }
    // Nothing was split, so the mesh stays as it is and no blocks are allocated.
    if (r.new_faces.empty()) return true;
    return store_refinement(mesh, r, feedback);
}

void remove_inner_faces(Mesh& mesh) {
    std::unordered_map<uint64_t, uint32_t> edge_index;
    edge_index.reserve(mesh.edge_count);
    // emplace keeps the first entry, so if a vertex pair occurs twice in the edge table, the lower
    // edge number decides whether it is collided.
    for (uint32_t e = 0; e < mesh.edge_count; ++e) edge_index.emplace(edge_key(mesh.edges[e].first, mesh.edges[e].second), e);
    auto collided = [&](uint32_t a, uint32_t b) {
        auto found = edge_index.find(edge_key(a, b));
        // A pair that is not in the edge table counts as not collided.
        return found != edge_index.end() && bit_is_set(mesh.collided_edge_bits.data(), found->second);
    };
    const std::vector<std::vector<uint32_t>> face_table = faces_by_vertex(mesh);
    for (uint32_t v = 0; v < mesh.vertex_count; ++v) {
        if (!inner(mesh, v)) continue;
        for (uint32_t f : face_table[v]) {
            Face& face = mesh.faces[f];
            // An inner vertex handled earlier may already have collapsed this face to its own
            // number.
            if (!names(face, v)) continue;
            // Ends the walk for this vertex instead of skipping one face. If v has faces 4, 9 and
            // 12 and 9 has a collided edge, 4 is collapsed while 9 and 12 stay, unless another
            // inner vertex reaches them.
            if (collided(face.a, face.b) || collided(face.b, face.c) || collided(face.c, face.a)) break;
            // Collapsing in place keeps the face numbers in face_table valid; removing faces
            // inside the loop would shift them.
            face = {v, v, v};
        }
    }
    remove_degenerate_faces(mesh);
}

}  // namespace veltrana
