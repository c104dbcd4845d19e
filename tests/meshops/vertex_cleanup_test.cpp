/*
 * Tests merging of nearly coincident vertices and removal of vertices that no face names. Listed
 * meshes fix the exact results, including renumbered faces, and hold the plain loops to the same
 * lists where merging is concerned; random meshes then compare the real functions with those
 * loops. Careful merging also reads vertex normals and the edge table, so these are set up before
 * the call and copied for the plain loop, as the call changes the mesh. The random merging tests
 * also count how many meshes really merged, so they cannot pass on unchanged input alone.
 */
#include "meshops/vertex_cleanup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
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
using testing::random_cluster_mesh;

// A fan of triangles around vertex 0 naming every vertex, so that merging is the only change.
std::vector<Face> fan_over(uint32_t vertex_count) {
    // Four vertices give (0, 1, 2) and (0, 2, 3); fewer than three give no face. The condition
    // adds to v because subtracting from an unsigned count of zero would wrap around.
    std::vector<Face> faces;
    for (uint32_t v = 1; v + 1 < vertex_count; ++v) faces.push_back({0, v, v + 1});
    return faces;
}

// Input, tolerance and the exact arrays expected afterwards.
struct MergeCase {
    std::string name;
    plain::MeshArrays mesh;
    float tolerance;
    plain::MeshArrays expected;
};
void PrintTo(const MergeCase& c, std::ostream* out) { *out << c.name; }

std::vector<MergeCase> merge_cases() {
    const Float3 far_a{0.5f, 0.5f, 0.5f}, far_b{-0.5f, 0.5f, 0.5f};
    // The two points are 0.0005 apart in x, between the tolerances 0.00009 and 0.0009 used below,
    // so the same mesh merges under one and not under the other.
    const Float3 p{0.1f, 0.2f, 0.3f}, p_shifted{0.1f + 0.0005f, 0.2f, 0.3f};
    std::vector<Float3> chain(13, Float3{0.9f, -0.9f, 0.0f});
    // The filler vertices are 0.1 apart on a line at y = -0.9, far beyond the tolerance from each
    // other and from the three chain points set next.
    for (uint32_t v = 0; v < 13; ++v) chain[v] = {0.9f - 0.1f * static_cast<float>(v), -0.9f, 0.0f};
    // Vertices 3, 7 and 12 are 0.0006 apart in turn, but 3 and 12 are 0.0012 apart. Under the
    // tolerance of 0.0009 vertex 3 can reach 12 only by way of 7.
    chain[3] = {0.0f, 0.0f, 0.0f};
    chain[7] = {0.0006f, 0.0f, 0.0f};
    chain[12] = {0.0012f, 0.0f, 0.0f};
    std::vector<Float3> chain_merged;
    for (uint32_t v = 0; v < 13; ++v) {
        if (v != 3 && v != 7) chain_merged.push_back(chain[v]);
    }
    const std::vector<Face> chain_faces = {{0, 3, 1}, {2, 7, 4}, {5, 12, 6}, {8, 9, 10}, {10, 11, 12}};
    // With 3 and 7 gone, vertices 4 to 6 move down by one and 8 to 12 by two. All three chain
    // vertices become 10, so (2, 7, 4) turns into (2, 10, 3).
    const std::vector<Face> chain_renumbered = {{0, 10, 1}, {2, 10, 3}, {4, 10, 5}, {6, 7, 8}, {8, 9, 10}};
    // The first two lie one tolerance above and below the centre. Only the upper one is expected
    // to merge, so the range is closed at one end and open at the other.
    const Float3 upper{0.5f + 0.0009f, 0.2f, 0.3f}, lower{0.5f - 0.0009f, 0.2f, 0.3f}, centre{0.5f, 0.2f, 0.3f};
    // The later vertex of a pair survives with its own position. In the first case the indices 0,
    // 1, 2, 3 become 2, 0, 1, 2, so both faces end as (2, 0, 1), and such duplicates are kept. A
    // face whose corners fall together is dropped: in the last case (0, 1, 2) becomes (0, 0, 1)
    // and goes.
    return {
        {"PairMergesAtTheWiderTolerance", {{p, far_a, far_b, p_shifted}, {{0, 1, 2}, {3, 1, 2}}}, 0.0009f,
         {{far_a, far_b, p_shifted}, {{2, 0, 1}, {2, 0, 1}}}},
        {"PairStaysApartAtTheNarrowTolerance", {{p, far_a, far_b, p_shifted}, {{0, 1, 2}, {3, 1, 2}}}, 0.00009f,
         {{p, far_a, far_b, p_shifted}, {{0, 1, 2}, {3, 1, 2}}}},
        {"ChainMergesIntoItsLastVertex", {chain, chain_faces}, 0.0009f, {chain_merged, chain_renumbered}},
        {"ExactlyPlusToleranceMatches", {{upper, far_a, far_b, centre}, {{0, 1, 2}, {3, 2, 1}}}, 0.0009f,
         {{far_a, far_b, centre}, {{2, 0, 1}, {2, 1, 0}}}},
        {"ExactlyMinusToleranceDoesNot", {{lower, far_a, far_b, centre}, {{0, 1, 2}, {3, 2, 1}}}, 0.0009f,
         {{lower, far_a, far_b, centre}, {{0, 1, 2}, {3, 2, 1}}}},
        {"CollapsedTriangleIsDropped", {{p, p_shifted, far_a, far_b}, {{0, 1, 2}, {1, 2, 3}}}, 0.0009f,
         {{p_shifted, far_a, far_b}, {{0, 1, 2}}}},
    };
}

class RedundantVertexExamples : public ::testing::TestWithParam<MergeCase> {};

TEST_P(RedundantVertexExamples, MergeAsListedAndAsThePlainLoop) {
    const MergeCase& c = GetParam();
    Mesh mesh = make_mesh(c.mesh);
    testing::FeedbackLog log;
    ASSERT_TRUE(remove_redundant_vertices(mesh, c.tolerance, false, testing::logging_feedback(log)));
    expect_same_arrays(arrays_of(mesh), c.expected);
    // Holds the plain loop to the same list, since the random tests below use it as their measure.
    expect_same_arrays(plain::remove_redundant_vertices(c.mesh, c.tolerance), c.expected);
    EXPECT_EQ(log.progress, std::vector<std::string>{"Remove redundant vertices .."});
    EXPECT_TRUE(log.failures.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, RedundantVertexExamples, ::testing::ValuesIn(merge_cases()),
                         [](const auto& info) { return info.param.name; });

// Vertices at least 1 apart cannot merge at a tolerance of 0.1. The blocks must then stay where
// they are, and the face (1, 1, 3) survives although it already repeats a corner: such faces go
// only when something merges.
TEST(RedundantVertices, MergingNothingLeavesEveryArrayAlone) {
    plain::MeshArrays arrays{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}, {0, 2, 3}, {1, 1, 3}}};
    Mesh mesh = make_mesh(arrays);
    const Float3* positions = mesh.positions.data();
    const Face* faces = mesh.faces.data();
    ASSERT_TRUE(remove_redundant_vertices(mesh, 0.1f, false, {}));
    EXPECT_EQ(mesh.positions.data(), positions);
    EXPECT_EQ(mesh.faces.data(), faces);
    expect_same_arrays(arrays_of(mesh), arrays);
}

// Careful mode: two pairs of coincident vertices; only the pair joined by an edge with
// agreeing normals merges.
struct CarefulCase {
    std::string name;
    // The y component given to vertex 3's normal, where vertex 0 has 0. A difference of 0.00005
    // still agrees, while 0.0001 does not.
    float normal_difference;
    // Whether an extra face supplies the edge 0-3; the two basic faces do not contain it.
    bool joined;
    bool merges;
};
void PrintTo(const CarefulCase& c, std::ostream* out) { *out << c.name; }

class CarefulMerging : public ::testing::TestWithParam<CarefulCase> {};

TEST_P(CarefulMerging, NeedsAnEdgeAndAgreeingNormals) {
    const CarefulCase& c = GetParam();
    const Float3 p{0.2f, 0.2f, 0.2f};
    // A texture seam: vertex 3 repeats vertex 0; joined only when the face (0, 3, 1) exists.
    plain::MeshArrays arrays{{p, {0.8f, 0, 0}, {0, 0.8f, 0}, p, {0, 0, 0.8f}}, {{0, 1, 2}, {3, 4, 2}}};
    // This face has to be added before the mesh is built, since the edge table comes from the face
    // list. If the vertices merge, its first two corners coincide and it is dropped again.
    if (c.joined) arrays.faces.push_back({0, 3, 1});
    Mesh mesh = make_mesh(arrays);
    std::vector<Float3> normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, c.normal_difference, 1}, {0, 0, 1}};
    // The normals are written by hand and not computed from the faces, so that the difference
    // under test is exact.
    for (uint32_t v = 0; v < 5; ++v) mesh.vertex_normals[v] = normals[v];
    // Copied before the call, because the plain loop needs the edges of the unmerged mesh.
    const std::vector<Edge> edges = edges_of(mesh);
    ASSERT_TRUE(remove_redundant_vertices(mesh, 0.0009f, true, {}));
    EXPECT_EQ(mesh.vertex_count, c.merges ? 4u : 5u);
    expect_same_arrays(arrays_of(mesh), plain::remove_redundant_vertices(arrays, 0.0009f, {&normals, &edges}));
}

INSTANTIATE_TEST_SUITE_P(Cases, CarefulMerging,
                         ::testing::Values(CarefulCase{"SeamWithoutEdgeStays", 0.0f, false, false},
                                           CarefulCase{"JoinedWithEqualNormalsMerges", 0.0f, true, true},
                                           CarefulCase{"JoinedWithCloseNormalsMerges", 0.00005f, true, true},
                                           CarefulCase{"JoinedWithDifferentNormalsStays", 0.0001f, true, false}),
                         [](const auto& info) { return info.param.name; });

TEST(RedundantVertices, RandomMeshesMergeLikeThePlainLoop) {
    uint32_t merging_meshes = 0;
    for (uint32_t seed = 0; seed < 300; ++seed) {
        const float tol = redundant_vertex_tolerances[seed % 7];
        const plain::MeshArrays arrays = random_cluster_mesh(seed, tol);
        Mesh mesh = make_mesh(arrays);
        ASSERT_TRUE(remove_redundant_vertices(mesh, tol, false, {}));
        SCOPED_TRACE("seed " + std::to_string(seed));
        plain::MeshArrays expected = plain::remove_redundant_vertices(arrays, tol);
        // A call that merges nothing must hand back its input exactly, so the input itself is the
        // expectation in that case.
        if (expected.positions.size() == arrays.positions.size()) expected = arrays;  // nothing merged
        expect_same_arrays(arrays_of(mesh), expected);
        merging_meshes += mesh.vertex_count < arrays.positions.size();
    }
    // Guards against a test that passes because hardly any mesh had vertices to merge.
    EXPECT_GT(merging_meshes, 200u);
}

// Repeats the comparison in careful mode, on other seeds and with normals from a separate
// generator. The edges and normals are copied before the call for the plain loop.
TEST(RedundantVertices, RandomMeshesMergeCarefullyLikeThePlainLoop) {
    uint32_t merging_meshes = 0;
    for (uint32_t seed = 0; seed < 300; ++seed) {
        const float tol = redundant_vertex_tolerances[seed % 7];
        const plain::MeshArrays arrays = random_cluster_mesh(seed + 1000, tol);
        Mesh mesh = make_mesh(arrays);
        std::mt19937 random(seed);
        // The first three normals differ by at most 0.00007 in y, while the last points along x.
        // Both agreeing and clearly different pairs therefore occur.
        const Float3 choices[] = {{0, 0, 1}, {0, 0.00004f, 1}, {0, -0.00003f, 1}, {1, 0, 0}};
        std::vector<Float3> normals;
        for (uint32_t v = 0; v < mesh.vertex_count; ++v) normals.push_back(choices[random() % 4]);
        for (uint32_t v = 0; v < mesh.vertex_count; ++v) mesh.vertex_normals[v] = normals[v];
        const std::vector<Edge> edges = edges_of(mesh);
        ASSERT_TRUE(remove_redundant_vertices(mesh, tol, true, {}));
        SCOPED_TRACE("seed " + std::to_string(seed));
        plain::MeshArrays expected = plain::remove_redundant_vertices(arrays, tol, {&normals, &edges});
        if (expected.positions.size() == arrays.positions.size()) expected = arrays;
        expect_same_arrays(arrays_of(mesh), expected);
        merging_meshes += mesh.vertex_count < arrays.positions.size();
    }
    // The bar is lower than in the test above, since a merge here also needs a joining edge and
    // agreeing normals.
    EXPECT_GT(merging_meshes, 30u);
}

// The fan names all four vertices, so nothing may change, but the progress message is still
// expected once.
TEST(UnusedVertices, AnObjectUsingEveryVertexStaysAsItWas) {
    plain::MeshArrays arrays{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, fan_over(4)};
    Mesh mesh = make_mesh(arrays);
    testing::FeedbackLog log;
    ASSERT_TRUE(remove_unused_vertices(mesh, testing::logging_feedback(log)));
    expect_same_arrays(arrays_of(mesh), arrays);
    EXPECT_EQ(log.progress, std::vector<std::string>{"Remove unused vertices .."});
}

// Vertices 1 and 3 are named by no face. The rest close up in order, 0, 2, 4 becoming 0, 1, 2, so
// (4, 0, 2) turns into (2, 0, 1).
TEST(UnusedVertices, UnnamedVerticesGoAndTheRestKeepTheirOrder) {
    plain::MeshArrays arrays{{{0, 0, 0}, {9, 9, 9}, {1, 0, 0}, {8, 8, 8}, {0, 1, 0}}, {{4, 0, 2}, {2, 4, 0}}};
    Mesh mesh = make_mesh(arrays);
    ASSERT_TRUE(remove_unused_vertices(mesh, {}));
    expect_same_arrays(arrays_of(mesh), {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{2, 0, 1}, {1, 2, 0}}});
}

TEST(UnusedVertices, RandomMeshesLikeThePlainLoop) {
    for (uint32_t seed = 0; seed < 300; ++seed) {
        // The tolerance only shapes the random mesh here. Removing unused vertices takes none, so
        // near-coincident vertices stay separate as long as a face names them.
        const plain::MeshArrays arrays = random_cluster_mesh(seed + 2000, 0.001f);
        Mesh mesh = make_mesh(arrays);
        ASSERT_TRUE(remove_unused_vertices(mesh, {}));
        SCOPED_TRACE("seed " + std::to_string(seed));
        expect_same_arrays(arrays_of(mesh), plain::remove_unused_vertices(arrays));
    }
}

}  // namespace
}  // namespace veltrana
