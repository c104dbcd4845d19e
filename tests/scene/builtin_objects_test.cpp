/*
 * Builds a tetrahedron and a heart into a Mesh and checks their tables, their fitted form and what
 * a second build leaves behind. The heart's raw entries are compared straight after build_heart,
 * because prepare_object rewrites the positions in place; its fitted size has a test of its own,
 * measured with extent_of. The tetrahedron's table can be compared after fitting, since the fit
 * leaves it as it was.
 */
#include "scene/builtin_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "meshops/prepare_object.h"
#include "scene/object_model.h"

namespace veltrana {
namespace {

struct Extent {
    Float3 low, high;
};

// Starts from vertex 0 rather than from zero, so a box that does not contain the origin comes out
// right. The mesh must have at least one vertex.
Extent extent_of(const Mesh& mesh) {
    Extent e{mesh.positions[0], mesh.positions[0]};
    for (uint32_t i = 1; i < mesh.vertex_count; ++i) {
        const Float3& p = mesh.positions[i];
        e.low = {std::min(e.low.x, p.x), std::min(e.low.y, p.y), std::min(e.low.z, p.z)};
        e.high = {std::max(e.high.x, p.x), std::max(e.high.y, p.y), std::max(e.high.z, p.z)};
    }
    return e;
}

void expect_position(const Mesh& mesh, uint32_t i, Float3 expected) {
    SCOPED_TRACE(i);
    EXPECT_EQ(mesh.positions[i].x, expected.x);
    EXPECT_EQ(mesh.positions[i].y, expected.y);
    EXPECT_EQ(mesh.positions[i].z, expected.z);
}

void expect_face(const Mesh& mesh, uint32_t f, Face expected) {
    SCOPED_TRACE(f);
    EXPECT_EQ(mesh.faces[f].a, expected.a);
    EXPECT_EQ(mesh.faces[f].b, expected.b);
    EXPECT_EQ(mesh.faces[f].c, expected.c);
}

TEST(BuiltinObjects, TetrahedronIsAlreadyInTheUnitCubeAndHasSixEdges) {
    Mesh mesh;
    ASSERT_TRUE(build_tetrahedron(mesh, {}));
    ASSERT_EQ(mesh.vertex_count, 4u);
    ASSERT_EQ(mesh.face_count, 4u);
    const std::vector<Float3> table = {{-1, -1, 1}, {1, -1, 1}, {0, 1, 0}, {0, -1, -1}};
    // Each axis already runs from -1 to 1, so the centre is 0 and the scale 1, and the positions
    // must come back exactly equal.
    ASSERT_TRUE(prepare_object(mesh, TexProjection::xy, false, {}));
    for (uint32_t i = 0; i < 4; ++i) expect_position(mesh, i, table[i]);
    expect_face(mesh, 0, {0, 1, 2});
    expect_face(mesh, 1, {2, 3, 0});
    expect_face(mesh, 2, {2, 1, 3});
    expect_face(mesh, 3, {1, 0, 3});
    // Four faces have 12 sides, and each edge is shared by two faces, which leaves 6.
    EXPECT_EQ(mesh.edge_count, 6u);
}

// Sums over the whole tables, weighted by position so that a swapped entry shows too.
TEST(BuiltinObjects, HeartTablesAreCopiedExactly) {
    Mesh mesh;
    ASSERT_TRUE(build_heart(mesh, {}));
    ASSERT_EQ(mesh.vertex_count, 76u);
    ASSERT_EQ(mesh.face_count, 112u);
    expect_position(mesh, 8, {212, 350, 0});
    expect_position(mesh, 71, {75, 260, 103});
    expect_position(mesh, 75, {150, 240, -125});
    expect_face(mesh, 0, {1, 0, 12});
    expect_face(mesh, 55, {30, 29, 4});
    expect_face(mesh, 111, {69, 62, 75});

    double sx = 0, sy = 0, sz = 0, weighted_positions = 0;
    for (uint32_t i = 0; i < 76; ++i) {
        const Float3& p = mesh.positions[i];
        sx += p.x;
        sy += p.y;
        sz += p.z;
        // The factors 1, 3 and 7 expose swapped coordinates within a vertex, and i + 1 exposes
        // swapped vertices. Vertex 8, (212, 350, 0), adds 9 x (212 + 1050) = 11358.
        weighted_positions += (i + 1) * (p.x + 3.0 * p.y + 7.0 * p.z);
    }
    EXPECT_EQ(sx, 16303);
    EXPECT_EQ(sy, 16014);
    EXPECT_EQ(sz, 582);
    EXPECT_EQ(weighted_positions, 2732346);

    uint64_t sa = 0, sb = 0, sc = 0, weighted_faces = 0;
    for (uint32_t f = 0; f < 112; ++f) {
        const Face& face = mesh.faces[f];
        sa += face.a;
        sb += face.b;
        sc += face.c;
        // Face 0, (1, 0, 12), adds 1 x (1 + 0 + 84) = 85.
        weighted_faces += (f + 1) * (face.a + 3ull * face.b + 7ull * face.c);
    }
    EXPECT_EQ(sa, 3357u);
    EXPECT_EQ(sb, 3432u);
    EXPECT_EQ(sc, 3752u);
    EXPECT_EQ(weighted_faces, 2754864u);
}

TEST(BuiltinObjects, HeartFitsWithItsLongestExtentAlongX) {
    Mesh mesh;
    ASSERT_TRUE(build_heart(mesh, {}));
    ASSERT_TRUE(prepare_object(mesh, TexProjection::xy, false, {}));
    // The extents are 330, 250 and 275, so x sets the scale and y ends at 125 / 165, about 0.76.
    EXPECT_FLOAT_EQ(mesh.object_half_size, 165.0f);
    Extent e = extent_of(mesh);
    const float tolerance = 1e-5f;
    EXPECT_NEAR(e.low.x, -1.0f, tolerance);
    EXPECT_NEAR(e.high.x, 1.0f, tolerance);
    EXPECT_NEAR(e.low.y, -125.0f / 165.0f, tolerance);
    EXPECT_NEAR(e.high.y, 125.0f / 165.0f, tolerance);
    EXPECT_NEAR(e.low.z, -137.5f / 165.0f, tolerance);
    EXPECT_NEAR(e.high.z, 137.5f / 165.0f, tolerance);
}

TEST(BuiltinObjects, BuildingReplacesTheObjectButKeepsTheLastFileImage) {
    Mesh mesh;
    ASSERT_TRUE(build_heart(mesh, {}));
    mesh.source_image = {1, 2, 3};
    mesh.source_is_text = true;
    ASSERT_TRUE(build_tetrahedron(mesh, {}));
    EXPECT_EQ(mesh.vertex_count, 4u);
    EXPECT_EQ(mesh.positions.records, 4u);
    EXPECT_EQ(mesh.view_positions.records, 4u);
    // Room for three edges per face, 4 x 3 = 12, before shared edges are merged into 6.
    EXPECT_EQ(mesh.edges.records, 12u);
    EXPECT_EQ(mesh.source_image, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(mesh.source_is_text);
}

}  // namespace
}  // namespace veltrana
