/*
 * Covers the life of a mesh's arrays and the steps that prepare an object for use: allocation and
 * freeing by scope, fitting to the unit cube, removal of degenerate faces, dropping of analysis
 * results and prepare_object as a whole. Most tests set the counts with mesh_with_counts and then
 * call allocate_mesh_arrays, which sizes the blocks from those counts; indexing an array before
 * that would be invalid. The prepare_object tests compare its result with the same steps called
 * one by one on an identical mesh.
 */
#include "meshops/prepare_object.h"
#include "scene/object_model.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "meshops/normals.h"

namespace veltrana {
namespace {

// Looks at raw bytes, so it also covers spare room that belongs to no record.
bool all_zero(const void* memory, std::size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(memory);
    for (std::size_t i = 0; i < bytes; ++i) {
        if (p[i] != 0) return false;
    }
    return true;
}

// Checks the two sizes of a block: records is the exact element count, while bytes must also cover
// the spare room behind it. The whole block has to be zero, spare included. The ASSERT leaves this
// helper when the block is missing, before its data is read, but the calling test goes on.
template <typename T>
void expect_room(const Block<T>& block, std::size_t records, std::size_t spare, const char* name) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(block);
    EXPECT_EQ(block.records, records);
    EXPECT_GE(block.bytes, records * sizeof(T) + spare);
    EXPECT_TRUE(all_zero(block.data(), block.bytes));
}

// Sets the counts and allocates nothing.
Mesh mesh_with_counts(uint32_t vertices, uint32_t faces, uint32_t chunks) {
    Mesh mesh;
    mesh.vertex_count = vertices;
    mesh.face_count = faces;
    mesh.chunk_count = chunks;
    return mesh;
}

TEST(MeshAllocation, WholeScopeSizesEveryArrayWithItsSpareRoom) {
    // The vertex and face counts differ, so an array sized by the wrong one fails.
    Mesh mesh = mesh_with_counts(10, 7, 2);
    testing::FeedbackLog log;
    ASSERT_TRUE(allocate_mesh_arrays(mesh, AllocationScope::whole, testing::logging_feedback(log)));
    expect_room(mesh.positions, 10, position_spare_bytes, "positions");
    expect_room(mesh.faces, 7, wide_spare_bytes, "faces");
    // Three edges per face, 3 x 7 = 21: the upper limit, reached when no two faces share an edge.
    expect_room(mesh.edges, 21, wide_spare_bytes, "edges");
    expect_room(mesh.face_normals, 7, wide_spare_bytes, "face_normals");
    expect_room(mesh.view_face_normals, 7, wide_spare_bytes, "view_face_normals");
    expect_room(mesh.vertex_normals, 10, wide_spare_bytes, "vertex_normals");
    expect_room(mesh.view_vertex_normals, 10, wide_spare_bytes, "view_vertex_normals");
    expect_room(mesh.view_positions, 10, wide_spare_bytes, "view_positions");
    expect_room(mesh.tex_coords, 10, narrow_spare_bytes, "tex_coords");
    // Expected here because the chunk count is 2; with a count of 0 the block is absent, as the
    // next test shows.
    expect_room(mesh.face_chunk, 7, narrow_spare_bytes, "face_chunk");
    EXPECT_TRUE(log.failures.empty());
}

TEST(MeshAllocation, FaceChunkExistsOnlyWithChunkNumbers) {
    Mesh mesh = mesh_with_counts(4, 4, 2);
    ASSERT_TRUE(allocate_mesh_arrays(mesh, AllocationScope::whole, {}));
    ASSERT_TRUE(mesh.face_chunk);
    mesh.chunk_count = 0;
    // Allocating again must also release the block left from the first call, or stale chunk
    // numbers would remain for a mesh that has none.
    ASSERT_TRUE(allocate_mesh_arrays(mesh, AllocationScope::whole, {}));
    EXPECT_FALSE(mesh.face_chunk);
}

TEST(MeshAllocation, DerivedScopeKeepsPositionsAndFacesAndResizesTheRest) {
    Mesh mesh = mesh_with_counts(4, 2, 0);
    ASSERT_TRUE(allocate_mesh_arrays(mesh, AllocationScope::whole, {}));
    // Marks the last position and, below, the last face. Both lie beyond the smaller counts set
    // later, yet must stay readable, because the derived scope leaves these two blocks alone.
    mesh.positions[3] = {1.0f, 2.0f, 3.0f};
    mesh.faces[1] = {1, 2, 3};
    // Puts a nonzero value into a derived array, so the zero check in expect_room proves that the
    // array was cleared or replaced.
    mesh.face_normals[0] = {1.0f, 0.0f, 0.0f};
    const Float3* positions = mesh.positions.data();
    const Face* faces = mesh.faces.data();

    mesh.vertex_count = 3;
    mesh.face_count = 1;
    ASSERT_TRUE(allocate_mesh_arrays(mesh, AllocationScope::derived, {}));
    EXPECT_EQ(mesh.positions.data(), positions);
    EXPECT_EQ(mesh.faces.data(), faces);
    EXPECT_EQ(mesh.positions[3].z, 3.0f);
    EXPECT_EQ(mesh.faces[1].c, 3u);
    expect_room(mesh.edges, 3, wide_spare_bytes, "edges");
    expect_room(mesh.face_normals, 1, wide_spare_bytes, "face_normals");
    expect_room(mesh.view_positions, 3, wide_spare_bytes, "view_positions");
    expect_room(mesh.tex_coords, 3, narrow_spare_bytes, "tex_coords");
}

TEST(MeshAllocation, FreeingLeavesTheAnalysisResultsToTheirOwners) {
    Mesh mesh = mesh_with_counts(4, 2, 1);
    ASSERT_TRUE(allocate_mesh_arrays(mesh, AllocationScope::whole, {}));
    ASSERT_TRUE(allocate_block(mesh.inner_vertex_marks, 16));
    ASSERT_TRUE(allocate_block(mesh.collided_edge_bits, 33));

    free_mesh_arrays(mesh, AllocationScope::derived);
    EXPECT_TRUE(mesh.positions && mesh.faces);
    EXPECT_FALSE(mesh.edges || mesh.face_normals || mesh.view_face_normals || mesh.vertex_normals ||
                 mesh.view_vertex_normals || mesh.view_positions || mesh.tex_coords);

    free_mesh_arrays(mesh, AllocationScope::whole);
    EXPECT_FALSE(mesh.positions || mesh.faces);
    // face_chunk stays although the whole-scope allocation created it. Like the two analysis
    // blocks, it has to be released separately; drop_analysis_results does that when the matching
    // switches are on.
    EXPECT_TRUE(mesh.face_chunk && mesh.inner_vertex_marks && mesh.collided_edge_bits);
}

// Half size and scale are the same for every row, 0 and 1, so a row gives the centre alone.
struct FitCase {
    const char* name;
    std::vector<Float3> points;
    Float3 centre;
};

TEST(FitToUnitCube, LongestAxisSpansTheCubeAndTheOthersAreCentred) {
    // The ranges are -3..5, 0..2 and 10..11, with half extents 4, 1 and 0.5. The largest gives the
    // scale 1 / 4. Point 2 has y = (1.5 - 1) x 0.25 = 0.125. These values are exact in binary, so
    // exact comparison works.
    std::vector<Float3> points = {{-3.0f, 0.0f, 10.0f}, {5.0f, 2.0f, 11.0f}, {1.0f, 1.5f, 10.25f}};
    float half_size = 0.0f;
    FitResult fit = fit_to_unit_cube(points.data(), 3, half_size);

    EXPECT_EQ(half_size, 4.0f);
    EXPECT_EQ(fit.scale, 0.25f);
    EXPECT_EQ(fit.centre.x, 1.0f);
    EXPECT_EQ(fit.centre.y, 1.0f);
    EXPECT_EQ(fit.centre.z, 10.5f);
    EXPECT_EQ(points[0].x, -1.0f);
    EXPECT_EQ(points[1].x, 1.0f);
    EXPECT_EQ(points[0].y, -0.25f);
    EXPECT_EQ(points[1].y, 0.25f);
    EXPECT_EQ(points[0].z, -0.125f);
    EXPECT_EQ(points[1].z, 0.125f);
    EXPECT_EQ(points[2].x, 0.0f);
    EXPECT_EQ(points[2].y, 0.125f);
}

TEST(FitToUnitCube, ScaleIsTheReciprocalOfTheLargestHalfExtent) {
    std::vector<Float3> points = {{0.0f, 0.0f, 0.0f}, {0.0f, 3.0f, 0.0f}};
    float half_size = 0.0f;
    FitResult fit = fit_to_unit_cube(points.data(), 2, half_size);
    EXPECT_EQ(half_size, 1.5f);
    EXPECT_EQ(fit.scale, 1.0f / 1.5f);
    // The fit multiplies by the rounded reciprocal, and the expected value repeats that
    // calculation. Dividing 1.5 by 1.5 could differ in the last bit.
    EXPECT_EQ(points[1].y, 1.5f * (1.0f / 1.5f));
    EXPECT_NEAR(points[0].y, -1.0f, 1e-6f);
}

TEST(FitToUnitCube, PointOrFlatObjectIsOnlyCentred) {
    const std::vector<FitCase> cases = {
        {"single point", {{2.0f, -3.0f, 4.0f}}, {2.0f, -3.0f, 4.0f}},
        {"all points equal", {{1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}}, {1.0f, 1.0f, 1.0f}},
        {"no points", {}, {0.0f, 0.0f, 0.0f}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Float3> points = c.points;
        // Starts at a value the fit cannot produce, so the 0 expected below must have been written
        // by the call.
        float half_size = -1.0f;
        FitResult fit = fit_to_unit_cube(points.data(), static_cast<uint32_t>(points.size()), half_size);
        EXPECT_EQ(half_size, 0.0f);
        // A half size of 0 has no reciprocal, so the scale stays 1 and the points are merely moved
        // to the origin.
        EXPECT_EQ(fit.scale, 1.0f);
        EXPECT_EQ(fit.centre.x, c.centre.x);
        EXPECT_EQ(fit.centre.y, c.centre.y);
        EXPECT_EQ(fit.centre.z, c.centre.z);
        for (const Float3& p : points) {
            EXPECT_EQ(p.x, 0.0f);
            EXPECT_EQ(p.y, 0.0f);
            EXPECT_EQ(p.z, 0.0f);
        }
    }
}

TEST(RemoveDegenerateFaces, KeepsTheProperFacesInOrder) {
    Mesh mesh = mesh_with_counts(10, 4, 0);
    ASSERT_TRUE(allocate_mesh_arrays(mesh, AllocationScope::whole, {}));
    // Two bad faces in a row, one repeating its first index in second place and one in third. The
    // last face has to move up two slots, from 3 to 1.
    const Face faces[] = {{0, 1, 2}, {3, 3, 4}, {5, 6, 5}, {7, 8, 9}};
    std::memcpy(mesh.faces.data(), faces, sizeof faces);
    remove_degenerate_faces(mesh);
    ASSERT_EQ(mesh.face_count, 2u);
    EXPECT_EQ(mesh.faces[0].a, 0u);
    EXPECT_EQ(mesh.faces[0].c, 2u);
    EXPECT_EQ(mesh.faces[1].a, 7u);
    EXPECT_EQ(mesh.faces[1].b, 8u);
    EXPECT_EQ(mesh.faces[1].c, 9u);
}

TEST(RemoveDegenerateFaces, AFaceNamingOneVertexThriceGoesToo) {
    Mesh mesh = mesh_with_counts(3, 2, 0);
    ASSERT_TRUE(allocate_mesh_arrays(mesh, AllocationScope::whole, {}));
    // The bad face comes first, so the proper one must move into slot 0.
    mesh.faces[0] = {2, 2, 2};
    mesh.faces[1] = {0, 1, 2};
    remove_degenerate_faces(mesh);
    ASSERT_EQ(mesh.face_count, 1u);
    EXPECT_EQ(mesh.faces[0].b, 1u);
}

struct Switches {
    uint8_t inner = 0, chunks = 0, collided = 0;
    // Hands out references to the three fields, so switching a button off is visible in this
    // object. It must outlive the returned value.
    AnalysisSwitches refs() { return {inner, chunks, collided}; }
};

TEST(DropAnalysisResults, WithNothingPresentChangesNothing) {
    Mesh mesh = mesh_with_counts(4, 2, 0);
    ASSERT_TRUE(allocate_mesh_arrays(mesh, AllocationScope::whole, {}));
    Switches switches;
    drop_analysis_results(mesh, switches.refs());
    EXPECT_EQ(mesh.chunk_count, 0u);
    EXPECT_TRUE(mesh.positions && mesh.faces && mesh.edges);
    // The fields are bytes that hold 0 or 1 here, so a sum of 0 means each one is off.
    EXPECT_EQ(switches.inner + switches.chunks + switches.collided, 0);
}

TEST(DropAnalysisResults, ReleasesEveryResultAndTurnsItsButtonOff) {
    Mesh mesh = mesh_with_counts(4, 2, 3);
    ASSERT_TRUE(allocate_mesh_arrays(mesh, AllocationScope::whole, {}));
    ASSERT_TRUE(allocate_block(mesh.inner_vertex_marks, 16));
    ASSERT_TRUE(allocate_block(mesh.collided_edge_bits, 33));
    Switches switches{1, 1, 1};
    drop_analysis_results(mesh, switches.refs());
    EXPECT_FALSE(mesh.inner_vertex_marks || mesh.face_chunk || mesh.collided_edge_bits);
    // The count is reset together with face_chunk. Otherwise a later whole-scope allocation would
    // create the block again, filled with zeros.
    EXPECT_EQ(mesh.chunk_count, 0u);
    EXPECT_EQ(switches.inner + switches.chunks + switches.collided, 0);
    EXPECT_TRUE(mesh.positions && mesh.faces);
}

TEST(DropAnalysisResults, AButtonThatIsOffKeepsItsBlock) {
    Mesh mesh = mesh_with_counts(4, 2, 0);
    ASSERT_TRUE(allocate_block(mesh.inner_vertex_marks, 16));
    ASSERT_TRUE(allocate_block(mesh.collided_edge_bits, 33));
    // The order is inner, chunks, collided. Both blocks exist but one button is on, so the release
    // is shown to follow the button and not the mere presence of a block.
    Switches switches{0, 0, 1};
    drop_analysis_results(mesh, switches.refs());
    EXPECT_TRUE(mesh.inner_vertex_marks);
    EXPECT_FALSE(mesh.collided_edge_bits);
}

// A strip of faces (i, i+1, i+2) whose indices wrap around modulo the vertex count.
Mesh wrapped_strip(uint32_t vertices, uint32_t faces) {
    Mesh mesh = mesh_with_counts(vertices, faces, 0);
    EXPECT_TRUE(allocate_mesh_arrays(mesh, AllocationScope::whole, {}));
    for (uint32_t i = 0; i < vertices; ++i) {
        float t = static_cast<float>(i);
        // The points lie on a curve longer in x than in y and moved off the origin in z, so the
        // fit has to both shift and scale them.
        mesh.positions[i] = {10.0f * std::cos(0.1f * t), 4.0f * std::sin(0.1f * t), 3.0f + std::sin(0.37f * t)};
    }
    // With 12 vertices, face 11 is (11, 0, 1). From three vertices on, the three indices of a face
    // differ, so no face is degenerate.
    for (uint32_t f = 0; f < faces; ++f) mesh.faces[f] = {f % vertices, (f + 1) % vertices, (f + 2) % vertices};
    return mesh;
}

// Compares bits, not values within a tolerance, so the threaded and the plain paths must round
// alike; even 0 and -0 would count as different.
bool same_floats(const Block<Float3>& a, const Block<Float3>& b, uint32_t count) {
    return std::memcmp(a.data(), b.data(), count * sizeof(Float3)) == 0;
}

struct PrepareCase {
    uint32_t vertices, faces;
};

// The steps run in order on the fitted positions; the sizes straddle the threaded paths.
TEST(PrepareObject, FitsThenDerivesNormalsTexCoordsAndEdges) {
    // Vertices and faces each take both 199 and 200, so per-vertex and per-face work are pushed
    // across the limit separately.
    for (PrepareCase c : {PrepareCase{12, 12}, PrepareCase{199, 200}, PrepareCase{200, 199}}) {
        SCOPED_TRACE(std::to_string(c.vertices) + " vertices, " + std::to_string(c.faces) + " faces");
        Mesh mesh = wrapped_strip(c.vertices, c.faces);
        testing::FeedbackLog log;
        ASSERT_TRUE(prepare_object(mesh, TexProjection::xy, false, testing::logging_feedback(log)));
        EXPECT_TRUE(log.failures.empty());

        // A second mesh with the same contents goes through the steps by hand. The fit must come
        // first, because the normals and texture coordinates are worked out from the positions it
        // rewrites.
        Mesh expected = wrapped_strip(c.vertices, c.faces);
        fit_to_unit_cube(expected.positions.data(), expected.vertex_count, expected.object_half_size);
        compute_face_normals(expected, all_slices, {});
        compute_vertex_normals(expected, all_slices, {});
        compute_tex_coords(TexProjection::xy, expected.positions.data(), c.vertices, expected.tex_coords.data());

        EXPECT_EQ(mesh.object_half_size, expected.object_half_size);
        EXPECT_TRUE(same_floats(mesh.positions, expected.positions, c.vertices));
        EXPECT_TRUE(same_floats(mesh.face_normals, expected.face_normals, c.faces));
        EXPECT_TRUE(same_floats(mesh.vertex_normals, expected.vertex_normals, c.vertices));
        EXPECT_EQ(std::memcmp(mesh.tex_coords.data(), expected.tex_coords.data(), c.vertices * sizeof(TexCoord)), 0);
        // The strip's edges are (i, i+1) and (i, i+2): all 2V of them once the faces wrap around.
        EXPECT_EQ(mesh.edge_count, c.faces >= c.vertices ? 2 * c.vertices : 2 * c.faces + 1);
    }
}

TEST(PrepareObject, KeepEdgesLeavesTheEdgeTableAlone) {
    Mesh mesh = wrapped_strip(12, 12);
    ASSERT_TRUE(prepare_object(mesh, TexProjection::xy, false, {}));
    // A marker that rebuilding the table would overwrite; the false count of 3 below serves the
    // same purpose.
    mesh.edges[0] = {5, 7};
    const Edge* edges = mesh.edges.data();
    mesh.edge_count = 3;
    // Moves vertex 0 far outside the fitted cube. Its return to x = 1 shows that the fit still
    // runs when the edges are kept.
    mesh.positions[0].x = 50.0f;

    ASSERT_TRUE(prepare_object(mesh, TexProjection::xy, true, {}));
    EXPECT_EQ(mesh.edges.data(), edges);
    EXPECT_EQ(mesh.edge_count, 3u);
    EXPECT_EQ(mesh.edges[0].first, 5u);
    EXPECT_EQ(mesh.positions[0].x, 1.0f);
}

// Zero counts are valid input: allocation and preparation both succeed, and the half size is 0, as
// for a fit without points.
TEST(PrepareObject, AnEmptyMeshStaysEmpty) {
    Mesh mesh;
    ASSERT_TRUE(allocate_mesh_arrays(mesh, AllocationScope::whole, {}));
    EXPECT_TRUE(prepare_object(mesh, TexProjection::spherical, false, {}));
    EXPECT_EQ(mesh.edge_count, 0u);
    EXPECT_EQ(mesh.object_half_size, 0.0f);
}

}  // namespace
}  // namespace veltrana
