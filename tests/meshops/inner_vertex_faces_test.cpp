// Tessellation and removal around inner vertices against a plain transcription that scans
// every edge and every face for every vertex.
#include "meshops/inner_vertex_faces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "meshops/edge_table.h"
#include "scene/object_model.h"

namespace veltrana {
namespace {

// Input and expected output in plain vectors. Both bit arrays are indexed like the vectors they
// describe: seen by vertex, collided by position in edges.
struct Arrays {
    std::vector<Float3> positions;
    std::vector<Face> faces;
    std::vector<Edge> edges;
    std::vector<uint8_t> seen;      // inner-vertex marks: clear = inner
    std::vector<uint8_t> collided;  // per edge
};

// Bits count from the lowest of each byte: index 10 is bit 2 of byte 1.
bool bit(const std::vector<uint8_t>& bits, std::size_t i) { return (bits[i / 8] >> (i % 8)) & 1; }
bool names(const Face& f, uint32_t v) { return f.a == v || f.b == v || f.c == v; }

namespace plain {

// Splits into four each face that touches either end of a collided edge at an inner vertex. The
// centre piece replaces the face and names only midpoints, so no later edge matches it again. The
// corner pieces wait in added_faces, outside the loop over m.faces, so a face is split at most
// once.
void tessellate(Arrays& m) {
    const auto old_count = static_cast<uint32_t>(m.positions.size());
    std::vector<Float3> added;
    std::vector<Face> added_faces;
    // Returns a copy, since added grows while positions are in use. Indices from old_count on
    // refer to added.
    auto position = [&](uint32_t v) { return v < old_count ? m.positions[v] : added[v - old_count]; };
    auto within = [](Float3 p, Float3 q) {
        return std::fabs(p.x - q.x) <= 0.000002f && std::fabs(p.y - q.y) <= 0.000002f && std::fabs(p.z - q.z) <= 0.000002f;
    };
    for (uint32_t v = 0; v < old_count; ++v) {
        if (bit(m.seen, v)) continue;
        for (std::size_t e = 0; e < m.edges.size(); ++e) {
            const Edge edge = m.edges[e];
            if ((edge.first != v && edge.second != v) || !bit(m.collided, e)) continue;
            for (Face& f : m.faces) {
                // One shared end is enough; the face need not contain the edge itself.
                if (!names(f, edge.first) && !names(f, edge.second)) continue;
                Float3 p0 = position(f.a), p1 = position(f.b), p2 = position(f.c);
                Float3 m01{(p0.x + p1.x) * 0.5f, (p0.y + p1.y) * 0.5f, (p0.z + p1.z) * 0.5f};
                Float3 m12{(p1.x + p2.x) * 0.5f, (p1.y + p2.y) * 0.5f, (p1.z + p2.z) * 0.5f};
                Float3 m02{(p0.x + p2.x) * 0.5f, (p0.y + p2.y) * 0.5f, (p0.z + p2.z) * 0.5f};
                uint32_t i01 = ~0u, i12 = ~0u, i02 = ~0u;
                for (const Face& n : added_faces) {
                    // Corner pieces hold their original corner in c and two midpoints in a and b.
                    // Only pieces around a corner of this face are searched, which is where a
                    // neighbour's midpoint for a common edge is found.
                    if (n.c != f.a && n.c != f.b && n.c != f.c) continue;
                    for (uint32_t q : {n.a, n.b}) {
                        // Midpoints are matched by position and not by edge, so two that coincide
                        // become one vertex. If several match, the last one found is used.
                        if (within(position(q), m01)) i01 = q;
                        else if (within(position(q), m12)) i12 = q;
                        else if (within(position(q), m02)) i02 = q;
                    }
                }
                auto create = [&](Float3 p) {
                    added.push_back(p);
                    return old_count + static_cast<uint32_t>(added.size() - 1);
                };
                // The order 01, 12, 02 fixes the numbers of the new vertices, which the comparison
                // checks exactly.
                if (i01 == ~0u) i01 = create(m01);
                if (i12 == ~0u) i12 = create(m12);
                if (i02 == ~0u) i02 = create(m02);
                Face old = f;
                f = {i01, i12, i02};
                // The three corner pieces keep the winding of the old face, and their order here
                // is part of the expected result.
                added_faces.push_back({i12, i01, old.b});
                added_faces.push_back({i01, i02, old.a});
                added_faces.push_back({i02, i12, old.c});
            }
        }
    }
    m.positions.insert(m.positions.end(), added.begin(), added.end());
    m.faces.insert(m.faces.end(), added_faces.begin(), added_faces.end());
}

// Collapses the faces around each inner vertex in face order and then drops them. Face positions
// stay put until the end, so the scan order does not shift while faces are being removed.
void remove_inner(Arrays& m) {
    auto flagged = [&](uint32_t a, uint32_t b) {
        // The table stores the smaller index first, so the pair is put in that order. A pair that
        // is not in the table counts as not collided.
        Edge wanted{std::min(a, b), std::max(a, b)};
        for (std::size_t e = 0; e < m.edges.size(); ++e)
            if (m.edges[e].first == wanted.first && m.edges[e].second == wanted.second) return bit(m.collided, e);
        return false;
    };
    for (uint32_t v = 0; v < m.positions.size(); ++v) {
        if (bit(m.seen, v)) continue;
        for (Face& f : m.faces) {
            if (!names(f, v)) continue;
            // This ends the work for the vertex: faces already collapsed stay collapsed, and its
            // later faces are kept even without a collided edge.
            if (flagged(f.a, f.b) || flagged(f.b, f.c) || flagged(f.c, f.a)) break;
            // A collapsed face no longer names its other two corners, so later vertices pass over
            // it.
            f = {v, v, v};
        }
    }
    std::vector<Face> kept;
    for (const Face& f : m.faces)
        if (f.a != f.b && f.b != f.c && f.a != f.c) kept.push_back(f);
    m.faces = kept;
}

}  // namespace plain

Mesh mesh_of(const Arrays& a) {
    Mesh mesh;
    // The counts are set before the allocation, which receives no other sizes.
    mesh.vertex_count = static_cast<uint32_t>(a.positions.size());
    mesh.face_count = static_cast<uint32_t>(a.faces.size());
    EXPECT_TRUE(allocate_mesh_arrays(mesh, AllocationScope::whole, {}));
    std::copy(a.positions.begin(), a.positions.end(), mesh.positions.data());
    std::copy(a.faces.begin(), a.faces.end(), mesh.faces.data());
    mesh.edge_count = static_cast<uint32_t>(a.edges.size());
    std::copy(a.edges.begin(), a.edges.end(), mesh.edges.data());
    EXPECT_TRUE(allocate_block(mesh.inner_vertex_marks, a.seen.size()));
    std::copy(a.seen.begin(), a.seen.end(), mesh.inner_vertex_marks.data());
    EXPECT_TRUE(allocate_block(mesh.collided_edge_bits, a.collided.size()));
    std::copy(a.collided.begin(), a.collided.end(), mesh.collided_edge_bits.data());
    return mesh;
}

// Vertices on a coarse lattice, so that midpoints of neighbouring faces meet; faces among
// nearby vertices; the edge table of those faces; random marks and collided bits.
Arrays random_arrays(uint32_t seed) {
    std::mt19937 random(seed);
    auto pick = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random); };
    Arrays a;
    const uint32_t vertex_count = 6 + pick(30);
    for (uint32_t v = 0; v < vertex_count; ++v)
        a.positions.push_back({0.25f * static_cast<float>(pick(5)), 0.25f * static_cast<float>(pick(5)),
                               0.25f * static_cast<float>(pick(3))});
    const uint32_t face_count = 4 + pick(3 * vertex_count);
    while (a.faces.size() < face_count) {
        Face f{pick(vertex_count), pick(vertex_count), pick(vertex_count)};
        // About half the faces after the first take the previous face's edge a-b in reverse, as
        // neighbours with matching winding do: after (3, 5, 8) comes (5, 3, c).
        if (!a.faces.empty() && pick(2) == 0) f.a = a.faces.back().b, f.b = a.faces.back().a;
        if (f.a != f.b && f.a != f.c && f.b != f.c) a.faces.push_back(f);
    }
    // A temporary mesh with placeholder marks, needed only to build the edge table for these
    // faces.
    Mesh mesh = mesh_of({a.positions, a.faces, {}, std::vector<uint8_t>(vertex_count / 8 + 1), {0}});
    build_edge_table(mesh, {});
    a.edges.assign(mesh.edges.data(), mesh.edges.data() + mesh.edge_count);
    a.seen.resize(vertex_count / 8 + 1);
    for (auto& byte : a.seen) byte = static_cast<uint8_t>(pick(256) | pick(256));  // about a quarter inner
    a.collided.resize(a.edges.size() / 8 + 1);
    // A bit is set only if both draws have it, so about a quarter of the edges collide.
    for (auto& byte : a.collided) byte = static_cast<uint8_t>(pick(256) & pick(256));
    return a;
}

void expect_same(const Mesh& mesh, const Arrays& expected) {
    ASSERT_EQ(mesh.vertex_count, expected.positions.size());
    ASSERT_EQ(mesh.face_count, expected.faces.size());
    for (uint32_t v = 0; v < mesh.vertex_count; ++v) {
        const Float3 &p = mesh.positions[v], &q = expected.positions[v];
        // Exact equality: midpoints must come from the same arithmetic and have the same numbers.
        // A failed ASSERT here leaves only this helper.
        ASSERT_TRUE(p.x == q.x && p.y == q.y && p.z == q.z) << "vertex " << v;
    }
    for (uint32_t f = 0; f < mesh.face_count; ++f) {
        const Face &g = mesh.faces[f], &h = expected.faces[f];
        ASSERT_TRUE(g.a == h.a && g.b == h.b && g.c == h.c) << "face " << f;
    }
}

TEST(InnerVertexFaces, EqualThePlainTranscriptionOnRandomMeshes) {
    std::size_t refined = 0, removed_faces = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        Arrays a = random_arrays(seed);
        Mesh mesh = mesh_of(a);
        Arrays expected = a;
        plain::tessellate(expected);
        ASSERT_TRUE(tessellate_inner(mesh, {}));
        expect_same(mesh, expected);

        // Removal starts from the untouched arrays, not from the tessellated mesh.
        Mesh second = mesh_of(a);
        Arrays removed = a;
        plain::remove_inner(removed);
        remove_inner_faces(second);
        expect_same(second, removed);
        // Each split adds three faces, so passing 200 takes at least 67 splits.
        refined += expected.faces.size() - a.faces.size();
        removed_faces += a.faces.size() - removed.faces.size();
    }
    EXPECT_GT(refined, 200u) << "the meshes exercise the splitting";
    EXPECT_GT(removed_faces, 50u);
}

// Two triangles sharing the edge (1, 2) with inner vertex 1 on a collided edge (0, 1).
Arrays two_triangles(bool collided) {
    Arrays a;
    a.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    a.faces = {{0, 1, 2}, {2, 1, 3}};
    a.edges = {{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}};
    // 0xFF without bit 1 leaves vertex 1 as the only inner one, and bit 0 of collided below is the
    // edge (0, 1).
    a.seen = {static_cast<uint8_t>(0xFF & ~(1u << 1))};
    a.collided = {static_cast<uint8_t>(collided ? 1 : 0)};
    return a;
}

TEST(InnerVertexFaces, NeighboursShareTheMidpointOfTheirCommonEdge) {
    Mesh mesh = mesh_of(two_triangles(true));
    ASSERT_TRUE(tessellate_inner(mesh, {}));
    // Face (2, 1, 3) does not contain the edge (0, 1) but touches its end 1, so both faces are
    // split: 2 + 2 * 3 = 8.
    EXPECT_EQ(mesh.face_count, 8u);
    EXPECT_EQ(mesh.vertex_count, 4u + 5u) << "three midpoints each, one of them shared";
    const Face& first = mesh.faces[0];
    const Face& second = mesh.faces[1];
    // A centre piece lists the midpoints of a-b, b-c and c-a. The edge (1, 2) is b-c in the first
    // face and a-b in the second, hence b against a.
    EXPECT_EQ(first.b, second.a) << "the midpoint of (1, 2) made once";
}

TEST(InnerVertexFaces, NothingChangesWithoutACollidedEdgeAtAnInnerVertex) {
    Mesh mesh = mesh_of(two_triangles(false));
    ASSERT_TRUE(tessellate_inner(mesh, {}));
    EXPECT_EQ(mesh.face_count, 2u);
    EXPECT_EQ(mesh.vertex_count, 4u);
    remove_inner_faces(mesh);
    EXPECT_EQ(mesh.face_count, 0u) << "with no collided edge every face of the inner vertex goes";
}

TEST(InnerVertexFaces, RemovalStopsAtTheFirstFaceWithACollidedEdge) {
    Mesh mesh = mesh_of(two_triangles(true));
    remove_inner_faces(mesh);
    // The scan stops at face 0, so face (2, 1, 3) stays too, although none of its own edges is
    // collided.
    EXPECT_EQ(mesh.face_count, 2u) << "vertex 1's first face holds the collided edge (0, 1)";
}

}  // namespace
}  // namespace veltrana
