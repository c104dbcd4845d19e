/*
 * Checks that a face is split where another vertex sits at the midpoint of one of its edges,
 * leaving no T-junction. One hand-written example fixes the exact face order and winding and also
 * verifies the plain loop. Random meshes are then compared with that loop, which needs the edge
 * table as it was before the split.
 */
#include "meshops/cracks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "meshops/mesh_fixtures.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

using testing::arrays_of;
using testing::edges_of;
using testing::expect_same_arrays;
using testing::make_mesh;

TEST(RemoveCracks, SplitsTheFaceAtTheMidpointVertexKeepingItsWinding) {
    // Face (0, 1, 2) beside (0, 3, 4) and (3, 1, 4); vertex 3 halves the edge 0-1.
    plain::MeshArrays arrays{{{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {0.5f, 0, 0}, {0.5f, -1, 0}},
                             {{0, 1, 2}, {0, 3, 4}, {3, 1, 4}}};
    Mesh mesh = make_mesh(arrays);
    testing::FeedbackLog log;
    ASSERT_TRUE(remove_cracks(mesh, testing::logging_feedback(log)));
    // The face (0, 1, 2) becomes (3, 2, 0) in its old slot, and (2, 3, 1) is appended. Rotated,
    // these read (0, 3, 2) and (3, 1, 2), the same turn as before. Vertex 3 is reused, so no
    // position is added.
    const plain::MeshArrays expected{arrays.positions, {{3, 2, 0}, {0, 3, 4}, {3, 1, 4}, {2, 3, 1}}};
    expect_same_arrays(arrays_of(mesh), expected);
    expect_same_arrays(plain::remove_cracks(arrays, edges_of(make_mesh(arrays))), expected);
    EXPECT_EQ(log.progress, std::vector<std::string>{"Remove cracks .."});
}

TEST(RemoveCracks, AnObjectWithoutTJunctionsStaysAsItWas) {
    plain::MeshArrays arrays{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}}};
    Mesh mesh = make_mesh(arrays);
    // The pointer is kept to show that the face block is not replaced when there is nothing to
    // split.
    const Face* faces = mesh.faces.data();
    ASSERT_TRUE(remove_cracks(mesh, {}));
    EXPECT_EQ(mesh.faces.data(), faces);
    expect_same_arrays(arrays_of(mesh), arrays);
}

// Random triangles on a lattice, then vertices at (or just off) the midpoints of some of
// their edges, each closed by a fan face as a partial split leaves it.
plain::MeshArrays random_crack_mesh(uint32_t seed) {
    std::mt19937 random(seed);
    auto pick = [&random](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random); };
    plain::MeshArrays mesh;
    const uint32_t lattice = 4 + pick(30);
    for (uint32_t v = 0; v < lattice; ++v) {
        // Multiples of 1/8 are exact in float, and so are their midpoints, so only the nudges
        // below move a vertex off the middle.
        mesh.positions.push_back({0.125f * static_cast<float>(pick(9)), 0.125f * static_cast<float>(pick(9)),
                                  0.125f * static_cast<float>(pick(3))});
    }
    const uint32_t face_count = 1 + pick(2 * lattice);
    while (mesh.faces.size() < face_count) {
        Face f{pick(lattice), pick(lattice), pick(lattice)};
        if (f.a != f.b && f.a != f.c && f.b != f.c) mesh.faces.push_back(f);
    }
    // Two of the six entries are zero and x and y draw separately, so about one vertex in nine
    // stays exactly at the midpoint.
    const float nudges[] = {0.0f, 0.0f, 0.00005f, -0.00005f, 0.00004f, 0.0001f};
    const uint32_t splits = pick(face_count + 1);
    for (uint32_t s = 0; s < splits; ++s) {
        // Picks among the original faces only, not the fans added below. The copy is needed
        // because push_back may move the array.
        const Face f = mesh.faces[pick(face_count)];
        const Float3 a = mesh.positions[f.a], b = mesh.positions[f.b];
        Float3 m = {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
        m.x += nudges[pick(6)];
        m.y += nudges[pick(6)];
        const uint32_t c = static_cast<uint32_t>(mesh.positions.size());
        mesh.positions.push_back(m);
        // The fan covers one half of the edge, a to c or c to b, and leaves the other half open.
        mesh.faces.push_back(pick(2) == 0 ? Face{f.a, c, f.c} : Face{c, f.b, f.c});
    }
    return mesh;
}

TEST(RemoveCracks, RandomMeshesSplitLikeThePlainLoop) {
    uint32_t split_meshes = 0;
    for (uint32_t seed = 0; seed < 300; ++seed) {
        const plain::MeshArrays arrays = random_crack_mesh(seed);
        Mesh mesh = make_mesh(arrays);
        const std::vector<Edge> edges = edges_of(mesh);
        ASSERT_TRUE(remove_cracks(mesh, {}));
        SCOPED_TRACE("seed " + std::to_string(seed));
        expect_same_arrays(arrays_of(mesh), plain::remove_cracks(arrays, edges));
        split_meshes += mesh.face_count > arrays.faces.size();
    }
    // At least 101 of the 300 meshes must have gained faces.
    EXPECT_GT(split_meshes, 100u);
}

}  // namespace
}  // namespace veltrana
