#pragma once
// Meshes built by the mesh-operation tests: from listed arrays, and seeded random ones
// with near-coincident vertices and midpoint vertices.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "meshops/edge_table.h"
#include "scene/object_model.h"
#include "support/plain_mesh_ops.h"

namespace veltrana::testing {

inline Mesh make_mesh(const plain::MeshArrays& arrays) {
    Mesh mesh;
    mesh.vertex_count = static_cast<uint32_t>(arrays.positions.size());
    mesh.face_count = static_cast<uint32_t>(arrays.faces.size());
    EXPECT_TRUE(allocate_mesh_arrays(mesh, AllocationScope::whole, {}));
    for (uint32_t v = 0; v < mesh.vertex_count; ++v) mesh.positions[v] = arrays.positions[v];
    for (uint32_t f = 0; f < mesh.face_count; ++f) mesh.faces[f] = arrays.faces[f];
    build_edge_table(mesh, {});
    return mesh;
}

inline plain::MeshArrays arrays_of(const Mesh& mesh) {
    return {{mesh.positions.data(), mesh.positions.data() + mesh.vertex_count},
            {mesh.faces.data(), mesh.faces.data() + mesh.face_count}};
}

inline std::vector<Edge> edges_of(const Mesh& mesh) { return {mesh.edges.data(), mesh.edges.data() + mesh.edge_count}; }

// Bit for bit: the same floats, not merely equal ones.
inline void expect_same_arrays(const plain::MeshArrays& actual, const plain::MeshArrays& expected) {
    ASSERT_EQ(actual.positions.size(), expected.positions.size());
    ASSERT_EQ(actual.faces.size(), expected.faces.size());
    for (std::size_t v = 0; v < actual.positions.size(); ++v) {
        const Float3 &p = actual.positions[v], &q = expected.positions[v];
        ASSERT_TRUE(std::bit_cast<uint32_t>(p.x) == std::bit_cast<uint32_t>(q.x) &&
                    std::bit_cast<uint32_t>(p.y) == std::bit_cast<uint32_t>(q.y) &&
                    std::bit_cast<uint32_t>(p.z) == std::bit_cast<uint32_t>(q.z))
            << "position " << v;
    }
    for (std::size_t f = 0; f < actual.faces.size(); ++f) {
        const Face &g = actual.faces[f], &h = expected.faces[f];
        ASSERT_TRUE(g.a == h.a && g.b == h.b && g.c == h.c)
            << "face " << f << ": (" << g.a << ", " << g.b << ", " << g.c << ") against (" << h.a << ", " << h.b
            << ", " << h.c << ")";
    }
}

// Vertices on a coarse lattice, many of them repeated with offsets of a fraction, one or two
// tolerances, so that box borders and chains of near neighbours occur; faces of three
// different random vertices, a few of them sharing vertices with their predecessor.
inline plain::MeshArrays random_cluster_mesh(uint32_t seed, float tol) {
    std::mt19937 random(seed);
    auto pick = [&random](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random); };
    const uint32_t vertex_count = 5 + pick(60);
    const float offsets[] = {0.0f, tol, -tol, 0.5f * tol, -0.5f * tol, 1.5f * tol, 2.0f * tol, 0.999f * tol};
    plain::MeshArrays mesh;
    for (uint32_t v = 0; v < vertex_count; ++v) {
        if (v > 0 && pick(3) != 0) {
            Float3 p = mesh.positions[pick(v)];
            p.x += offsets[pick(8)];
            p.y += offsets[pick(8)];
            p.z += offsets[pick(8)];
            mesh.positions.push_back(p);
        } else {
            mesh.positions.push_back({0.01f * static_cast<float>(pick(5)), 0.01f * static_cast<float>(pick(5)),
                                      0.01f * static_cast<float>(pick(5))});
        }
    }
    const uint32_t face_count = 1 + pick(2 * vertex_count);
    while (mesh.faces.size() < face_count) {
        Face f{pick(vertex_count), pick(vertex_count), pick(vertex_count)};
        if (!mesh.faces.empty() && pick(2) == 0) f.a = mesh.faces.back().b;
        if (f.a != f.b && f.a != f.c && f.b != f.c) mesh.faces.push_back(f);
    }
    return mesh;
}

}  // namespace veltrana::testing
