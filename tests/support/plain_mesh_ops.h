/*
 * Gives slow but simple results for vertex merging, crack splitting and the search for edges that
 * pass through faces. The routines take a mesh by value and return the changed copy, so the
 * caller's mesh stays as it was. They scan whole arrays in index order, and that order is part of
 * the result: it settles which vertex survives a merge, which face is split and which hit counts.
 * Edge tables and normals come from the caller and must use the numbering of the mesh passed in.
 */
#pragma once
// Plain transcriptions of the quadratic mesh clean-up loops, step by step and without any
// search structure: the measure the fast routines are compared against, in tests and benchmarks.
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "meshops/normals.h"
#include "geometry/vector_math.h"
#include "scene/mesh.h"

namespace veltrana::plain {

// Marks a retired record and also stands for "none found" in vertex and face searches, so it
// cannot be used as a real index.
inline constexpr uint32_t removed = 0xFFFFFFFFu;

struct MeshArrays {
    std::vector<Float3> positions;
    std::vector<Face> faces;
};

inline std::vector<uint32_t*> face_indices(std::vector<Face>& faces) {
    std::vector<uint32_t*> indices;
    indices.reserve(faces.size() * 3);
    // The pointers go into the vector's own storage, so faces must not be added or removed while
    // they are in use.
    for (Face& f : faces) indices.insert(indices.end(), {&f.a, &f.b, &f.c});
    return indices;
}

// Search the face indices for every vertex in turn; keep the named ones; renumber; compact.
inline MeshArrays remove_unused_vertices(MeshArrays mesh) {
    std::vector<uint32_t*> indices = face_indices(mesh.faces);
    std::vector<std::pair<Float3, uint32_t>> kept;
    for (uint32_t v = 0; v < mesh.positions.size(); ++v) {
        for (uint32_t* index : indices) {
            if (*index == v) {
                kept.emplace_back(mesh.positions[v], v);
                // One use is enough; without the break a vertex would be kept once for each face
                // naming it.
                break;
            }
        }
    }
    // Rewriting in place is sound because kept numbers ascend and none is below its new number.
    // With vertices 2 and 5 kept, 2 becomes 0 and then 5 becomes 1; a new number never equals an
    // old one still to come.
    for (uint32_t k = 0; k < kept.size(); ++k) {
        for (uint32_t* index : indices) {
            if (*index == kept[k].second) *index = k;
        }
    }
    mesh.positions.clear();
    for (const auto& record : kept) mesh.positions.push_back(record.first);
    return mesh;
}

inline bool within_box(const Float3& p, const Float3& q, float tol) {
    // The box is open below and closed above: q = p + tol is inside, q = p - tol is not. Swapping
    // p and q can therefore change the answer.
    return p.x - tol < q.x && q.x <= p.x + tol && p.y - tol < q.y && q.y <= p.y + tol && p.z - tol < q.z &&
           q.z <= p.z + tol;
}

inline bool edge_listed(const std::vector<Edge>& edges, uint32_t i, uint32_t j) {
    for (const Edge& e : edges) {
        if ((e.first == i && e.second == j) || (e.first == j && e.second == i)) return true;
    }
    return false;
}

struct CarefulInputs {
    const std::vector<Float3>* vertex_normals = nullptr;  // null: plain mode
    // Must be set whenever vertex_normals is, because careful mode dereferences both.
    const std::vector<Edge>* edges = nullptr;
};

// Every vertex against every kept record before it; merges rewrite the face indices at once.
inline MeshArrays remove_redundant_vertices(MeshArrays mesh, float tol, CarefulInputs careful = {}) {
    struct Kept {
        Float3 position;
        uint32_t source;
    };
    std::vector<Kept> kept;
    std::vector<uint32_t*> indices = face_indices(mesh.faces);
    for (uint32_t i = 0; i < mesh.positions.size(); ++i) {
        const Float3 p = mesh.positions[i];
        // The loop does not stop at a match, so one vertex can absorb several earlier records.
        for (Kept& record : kept) {
            if (record.source == removed || !within_box(p, record.position, tol)) continue;
            const uint32_t j = record.source;
            // Careful mode merges only if the two normals also nearly agree and the vertices share
            // a listed edge. Both lookups use the original vertex numbers, which i and j still
            // are.
            if (careful.vertex_normals != nullptr &&
                (!within_box((*careful.vertex_normals)[i], (*careful.vertex_normals)[j], 0.00006f) ||
                 !edge_listed(*careful.edges, j, i))) {
                continue;
            }
            // The later vertex wins: if 0 and 1 coincide, record 0 is retired, faces naming 0 now
            // name 1, and the position of 1 is kept.
            record.source = removed;
            for (uint32_t* index : indices) {
                if (*index == j) *index = i;
            }
        }
        // Added after the loop, so a vertex is never compared with itself.
        kept.push_back({p, i});
    }
    // Marks the slots that already hold a new number, so that each is renumbered at most once.
    std::vector<bool> done(indices.size(), false);
    uint32_t next = 0;
    for (const Kept& record : kept) {
        if (record.source == removed) continue;
        for (std::size_t k = 0; k < indices.size(); ++k) {
            if (*indices[k] == record.source && !done[k]) {
                *indices[k] = next;
                done[k] = true;
            }
        }
        ++next;
    }
    // A merge can give a face the same corner twice; such faces are dropped. Vertices that no face
    // names any more stay in the list.
    std::vector<Face> faces;
    for (const Face& f : mesh.faces) {
        if (f.a != f.b && f.a != f.c && f.b != f.c) faces.push_back(f);
    }
    std::vector<Float3> positions;
    for (const Kept& record : kept) {
        if (record.source != removed) positions.push_back(record.position);
    }
    return {positions, faces};
}

inline bool names(const Face& f, uint32_t v) { return f.a == v || f.b == v || f.c == v; }

inline Float3 plain_face_normal(const std::vector<Float3>& positions, const Face& f) {
    // face_normal reads its positions from a Mesh, so a temporary one is filled with a copy of the
    // whole array on each call.
    Mesh view;
    view.vertex_count = static_cast<uint32_t>(positions.size());
    Block<Float3> copy;
    allocate_block(copy, positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) copy[i] = positions[i];
    view.positions = std::move(copy);
    return face_normal(view, f);
}

// Every edge in table order: the lowest vertex in the midpoint box, the lowest face with both
// ends, the split and the two orientation checks; new faces go to a list appended at the end.
inline MeshArrays remove_cracks(MeshArrays mesh, const std::vector<Edge>& edges) {
    const float tol = 0.00005f;
    std::vector<Face> added;
    for (const Edge& edge : edges) {
        const uint32_t a = edge.first, b = edge.second;
        if (a == b) continue;
        const Float3 pa = mesh.positions[a], pb = mesh.positions[b];
        const Float3 m = {(pa.x + pb.x) * 0.5f, (pa.y + pb.y) * 0.5f, (pa.z + pb.z) * 0.5f};
        uint32_t c = removed;
        for (uint32_t v = 0; v < mesh.positions.size() && c == removed; ++v) {
            const Float3& p = mesh.positions[v];
            // Here the lower bound is included and the upper one is not, the reverse of
            // within_box.
            if (m.x - tol <= p.x && p.x < m.x + tol && m.y - tol <= p.y && p.y < m.y + tol && m.z - tol <= p.z &&
                p.z < m.z + tol) {
                c = v;
            }
        }
        if (c == removed) continue;
        uint32_t f = removed;
        // Faces changed by earlier edges are searched in their new form, while the halves waiting
        // in the added list are not seen.
        for (uint32_t g = 0; g < mesh.faces.size() && f == removed; ++g) {
            if (names(mesh.faces[g], a) && names(mesh.faces[g], b)) f = g;
        }
        if (f == removed) continue;
        const Face old = mesh.faces[f];
        uint32_t w = removed;
        for (uint32_t v : {old.a, old.b, old.c}) {
            if (w == removed && v != a && v != b) w = v;
        }
        // No third corner exists when the face names only a and b, one of them twice; it cannot be
        // split.
        if (w == removed) continue;
        const Float3 before = plain_face_normal(mesh.positions, old);
        auto oriented = [&](Face face) {
            // A negative product means the new face looks the other way, and exchanging two
            // corners turns it round. A product of zero leaves it as it is.
            if (dot_product(plain_face_normal(mesh.positions, face), before) < 0.0f) std::swap(face.a, face.b);
            return face;
        };
        // With a = 0, b = 1, c = 3, face (0, 1, 2) becomes (3, 2, 0) in place, and (3, 2, 1) is
        // turned to (2, 3, 1) and appended.
        mesh.faces[f] = oriented({c, w, a});
        added.push_back(oriented({c, w, b}));
    }
    mesh.faces.insert(mesh.faces.end(), added.begin(), added.end());
    return mesh;
}

}  // namespace veltrana::plain

#include "geometry/segment_triangle.h"

namespace veltrana::plain {

struct FirstHit {
    uint32_t face;  // removed when none
    float t;
    Segment segment;
};

// The edge from B towards A against every face in order, skipping faces naming a or b.
inline FirstHit first_hit(const MeshArrays& mesh, const Edge& edge) {
    const Float3 a = mesh.positions[edge.first], b = mesh.positions[edge.second];
    const Float3 d = {a.x - b.x, a.y - b.y, a.z - b.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float inv = 1.0f / length;
    const Segment s{b, {d.x * inv, d.y * inv, d.z * inv}, length};
    // For coinciding ends the direction computed above is not usable, so the search ends here.
    // Callers must check face before they read the segment. The negated test also catches a NaN
    // length.
    if (!(length > 0.0f)) return {removed, 0.0f, s};
    for (uint32_t f = 0; f < mesh.faces.size(); ++f) {
        const Face& face = mesh.faces[f];
        if (names(face, edge.first) || names(face, edge.second)) continue;
        SegmentHit hit =
            segment_hits_triangle(s, mesh.positions[face.a], mesh.positions[face.b], mesh.positions[face.c]);
        // The lowest-numbered face that is hit is returned, which need not be the nearest to b.
        if (hit.hit) return {f, hit.t, s};
    }
    return {removed, 0.0f, s};
}

inline std::vector<bool> collided_edges(const MeshArrays& mesh, const std::vector<Edge>& edges) {
    std::vector<bool> bits;
    for (const Edge& e : edges) bits.push_back(first_hit(mesh, e).face != removed);
    return bits;
}

// Pending positions set edge by edge in table order, copied over when all edges are done.
inline MeshArrays smooth_inside_edges(MeshArrays mesh, const std::vector<Edge>& edges,
                                      const std::vector<Float3>& face_normals) {
    // New positions wait here, so each edge is tested against the unmoved mesh. If several edges
    // move the same vertex, the last one in the table wins.
    std::vector<std::pair<bool, Float3>> pending(mesh.positions.size(), {false, {}});
    for (const Edge& e : edges) {
        const FirstHit hit = first_hit(mesh, e);
        if (hit.face == removed) continue;
        const Segment& s = hit.segment;
        const Float3 h = {s.origin.x + hit.t * s.direction.x, s.origin.y + hit.t * s.direction.y,
                          s.origin.z + hit.t * s.direction.z};
        const Float3 a = mesh.positions[e.first];
        const Float3 n = face_normals[hit.face];
        const float k = 0.008889f;
        // A negative product means a is on the side the normal points to, so b is the end to move;
        // otherwise, zero included, a moves.
        if ((h.x - a.x) * n.x + (h.y - a.y) * n.y + (h.z - a.z) * n.z < 0.0f) {
            // The direction runs from b to a, so b stops just short of the face on its own side.
            // With a at z = 1, b at z = -1 and an upward-facing face at z = 0, b goes to z =
            // -0.008889.
            pending[e.second] = {true, {h.x - k * s.direction.x, h.y - k * s.direction.y, h.z - k * s.direction.z}};
        } else {
            pending[e.first] = {true, {h.x + k * s.direction.x, h.y + k * s.direction.y, h.z + k * s.direction.z}};
        }
    }
    for (std::size_t v = 0; v < pending.size(); ++v) {
        if (pending[v].first) mesh.positions[v] = pending[v].second;
    }
    return mesh;
}

}  // namespace veltrana::plain
