/*
 * Tests two face operations: splitting faces into four at their edge midpoints, and dropping faces
 * that are not wholly inside a work area. Splitting relies on the edge table, which the mesh
 * builder fills after copying positions and faces, since each table entry supplies one midpoint
 * vertex. Hand-worked meshes pin the exact numbering and the area borders, and random ones are
 * compared bit for bit with a plain reference. The reference always runs before the tested call,
 * because that call changes the mesh in place.
 */
#include "meshops/triangulate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "meshops/edge_table.h"
#include "support/plain_split_and_chunks.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

// The edge table is built last because it is derived from the faces. Without its entries
// triangulate would leave the faces whole, as the test with a shortened table shows.
Mesh make_mesh(const std::vector<Float3>& positions, const std::vector<Face>& faces) {
    Mesh mesh;
    mesh.vertex_count = static_cast<uint32_t>(positions.size());
    mesh.face_count = static_cast<uint32_t>(faces.size());
    EXPECT_TRUE(allocate_block(mesh.positions, positions.size(), position_spare_bytes));
    EXPECT_TRUE(allocate_block(mesh.faces, faces.size(), wide_spare_bytes));
    std::copy(positions.begin(), positions.end(), mesh.positions.data());
    std::copy(faces.begin(), faces.end(), mesh.faces.data());
    build_edge_table(mesh, {});
    return mesh;
}

using Result = plain::SplitResult;

// Compares bytes, so 0.0 and -0.0 count as different.
bool same_bits(const Float3& p, const Float3& q) { return std::memcmp(&p, &q, sizeof p) == 0; }
// Corner order counts: (1, 2, 0) is not the same as (0, 1, 2), although both have the same
// winding.
bool same_face(const Face& p, const Face& q) { return p.a == q.a && p.b == q.b && p.c == q.c; }

// The sizes are asserted first so that the loops stay inside both arrays. A failed assertion
// leaves this helper only; the calling test carries on.
void expect_same(const Result& expected, const Mesh& mesh) {
    ASSERT_EQ(mesh.vertex_count, expected.positions.size());
    ASSERT_EQ(mesh.face_count, expected.faces.size());
    for (std::size_t i = 0; i < expected.positions.size(); ++i)
        ASSERT_TRUE(same_bits(expected.positions[i], mesh.positions[i])) << "vertex " << i;
    for (std::size_t i = 0; i < expected.faces.size(); ++i)
        ASSERT_TRUE(same_face(expected.faces[i], mesh.faces[i])) << "face " << i;
}

constexpr Matrix3 identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}};

// Closed solid with 4 vertices, 4 faces and 6 edges, each edge shared by two faces.
Mesh tetrahedron() {
    return make_mesh({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 4}}, {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}});
}

// Four faces become 16, and the six edges add one vertex each to the four present. Shared edges
// add no second midpoint.
TEST(Triangulate, WholeAreaSplitsEveryFaceIntoFourWithTheSameWinding) {
    Mesh mesh = tetrahedron();
    TriangulationView view{identity, 0.0f, 0.0f, {-10, -10, 10, 10}, false};
    testing::FeedbackLog log;
    ASSERT_TRUE(triangulate(mesh, view, testing::logging_feedback(log)));
    EXPECT_EQ(mesh.face_count, 16u);
    EXPECT_EQ(mesh.vertex_count, 10u);
    EXPECT_EQ(log.progress, std::vector<std::string>{"Do triangulation .."});
    // Face (0, 2, 1): edges 0-1, 0-2 are table positions 0 and 1, 1-2 is 3.
    const Face expected[4] = {{0, 5, 4}, {5, 7, 4}, {5, 2, 7}, {4, 7, 1}};
    // The midpoint of table entry k becomes vertex 4 + k, so 0-1, 0-2 and 1-2 give vertices 4, 5
    // and 7. The expected faces are the corner at 0, the middle, the corner at 2 and the corner at
    // 1.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(same_face(mesh.faces[i], expected[i])) << i;
    Float3 m = mesh.positions[4 + 3];  // midpoint of 1-2
    EXPECT_TRUE(same_bits(m, {2, 2, 0}));
}

struct AreaCase {
    std::string name;
    WorkArea area;
    bool facing_side_only;
    Matrix3 matrix;
    // Total after the call. A split replaces one face by four, so the two-face strip ends with 2,
    // 5 or 8.
    uint32_t expected_faces;
};

// A strip of two faces whose midpoints sit on x = 1, 1.5, 2 (left) and 2, 2.5, 3 (right).
Mesh strip() { return make_mesh({{0, 0, -1}, {2, 0, -1}, {4, 0, 1}, {2, 2, 1}, {0, 2, -1}}, {{0, 1, 3}, {1, 2, 3}}); }

// Negates z, which turns the left face's midpoint depths of -1, 0, 0 into 1, 0, 0 and does the
// reverse for the right face.
constexpr Matrix3 mirrored_z{{1, 0, 0, 0, 1, 0, 0, 0, -1}};

class AreaEdges : public ::testing::TestWithParam<AreaCase> {};

TEST_P(AreaEdges, SplitsExactlyTheFacesTheReferenceSplits) {
    const AreaCase& c = GetParam();
    Mesh mesh = strip();
    TriangulationView view{c.matrix, 100.0f, 50.0f, c.area, c.facing_side_only};
    Result expected = plain::triangulation(mesh, view);
    ASSERT_TRUE(triangulate(mesh, view, {}));
    expect_same(expected, mesh);
    EXPECT_EQ(mesh.face_count, c.expected_faces);
}

// With the offset (100, 50) the left face's midpoints lie at (101,50), (102,51), (101,51) and the
// right one's at (103,50), (103,51), (102,51). A face splits only if all three are inside; low
// borders count as inside, high ones as outside. A low x of 102 thus leaves out the left face, a
// high x of 103 the right one, and a high y of 51 both.
INSTANTIATE_TEST_SUITE_P(
    Triangulate, AreaEdges,
    ::testing::Values(AreaCase{"LowEdgeIsInside", {102, 49, 110, 60}, false, identity, 5},
                      AreaCase{"HighEdgeIsOutside", {90, 40, 103, 60}, false, identity, 5},
                      AreaCase{"BothInside", {101, 50, 103.5f, 51.5f}, false, identity, 8},
                      AreaCase{"TopRowOutside", {90, 50, 110, 51}, false, identity, 2},
                      AreaCase{"FacingSideOnly", {0, 0, 200, 200}, true, identity, 5},
                      AreaCase{"FacingSideMirrored", {0, 0, 200, 200}, true, mirrored_z, 5}),
    [](const auto& info) { return info.param.name; });

TEST(Triangulate, MatchesTheReferenceOnRandomMeshes) {
    std::mt19937 random(20240611);
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    for (int round = 0; round < 300; ++round) {
        uint32_t vertices = 3 + random() % 30, faces = 1 + random() % 50;
        std::vector<Float3> positions;
        for (uint32_t v = 0; v < vertices; ++v) positions.push_back({coordinate(random), coordinate(random), coordinate(random)});
        std::vector<Face> face_list;
        for (uint32_t f = 0; f < faces; ++f)
            face_list.push_back({static_cast<uint32_t>(random() % vertices), static_cast<uint32_t>(random() % vertices),
                                 static_cast<uint32_t>(random() % vertices)});
        Mesh mesh = make_mesh(positions, face_list);
        Matrix3 matrix = rotation_from_steps(random() % 256, random() % 256, random() % 256);
        scale_matrix3(matrix, 100.0f);
        // Scaled by 100, the mesh lies around (300, 200), and the 80 by 90 area starts within 100
        // of that point on each axis, so its position relative to the faces varies. Odd rounds
        // also restrict splitting to the facing side.
        float x0 = coordinate(random) * 100.0f + 300.0f, y0 = coordinate(random) * 100.0f + 200.0f;
        TriangulationView view{matrix, 300.0f, 200.0f, {x0, y0, x0 + 80.0f, y0 + 90.0f}, round % 2 == 1};
        Result expected = plain::triangulation(mesh, view);
        ASSERT_TRUE(triangulate(mesh, view, {}));
        SCOPED_TRACE("round " + std::to_string(round));
        expect_same(expected, mesh);
    }
}

TEST(Triangulate, AFaceWithAnEdgeMissingFromTheTableStaysWhole) {
    Mesh mesh = tetrahedron();
    // Each of the four faces now lacks at least one edge, so none can split. The two known edges
    // still add their midpoints, which makes 6 vertices.
    mesh.edge_count = 2;  // only 0-1 and 0-2 are known
    TriangulationView view{identity, 0.0f, 0.0f, {-10, -10, 10, 10}, false};
    ASSERT_TRUE(triangulate(mesh, view, {}));
    EXPECT_EQ(mesh.face_count, 4u);
    EXPECT_EQ(mesh.vertex_count, 6u);
}

// Clipping looks at view_positions, which the mesh builder does not allocate, so they are added
// here. Vertex 0 sits exactly on the low corner (7, 7) used below, and vertex 4 at (100, 100)
// belongs to the last face alone.
Mesh viewed_square() {
    Mesh mesh = make_mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 2, 0}}, {{0, 1, 2}, {0, 2, 3}, {2, 4, 3}});
    allocate_block(mesh.view_positions, mesh.vertex_count, wide_spare_bytes);
    const Float3 view[5] = {{7, 7, 0}, {50, 7, 0}, {50, 50, 0}, {7, 50, 0}, {100, 100, 0}};
    std::copy(view, view + 5, mesh.view_positions.data());
    return mesh;
}

TEST(ClipFaces, KeepsInOrderOnlyTheFacesWhollyInsideTheArea) {
    Mesh mesh = viewed_square();
    ASSERT_TRUE(clip_faces(mesh, {7, 7, 100, 100}, {}));  // x = 100 is outside
    ASSERT_EQ(mesh.face_count, 2u);
    EXPECT_TRUE(same_face(mesh.faces[0], {0, 1, 2}));
    EXPECT_TRUE(same_face(mesh.faces[1], {0, 2, 3}));
}

// Moving the high border to 101 brings vertex 4 inside. The false result means that no face was
// dropped, and the unchanged pointer shows that the block was not replaced.
TEST(ClipFaces, NothingDroppedLeavesTheFaceBlockInPlace) {
    Mesh mesh = viewed_square();
    const Face* before = mesh.faces.data();
    EXPECT_FALSE(clip_faces(mesh, {7, 7, 101, 101}, {}));
    EXPECT_EQ(mesh.faces.data(), before);
    EXPECT_EQ(mesh.face_count, 3u);
}

}  // namespace
}  // namespace veltrana
