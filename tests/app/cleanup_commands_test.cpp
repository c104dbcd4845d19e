/*
 * Runs the mesh cleanup commands as the panel's buttons would and checks the resulting counts,
 * indices and positions. Each test loads a few triangles into a headless ProgramState; `run` then
 * steps a button before run_command acts, so the command sees the new choice.
 */
#include <gtest/gtest.h>

#include "app/commands.h"
#include "app/program_state.h"
#include "meshops/collided_edges.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

class CleanupCommand : public ::testing::Test {
protected:
    std::unique_ptr<ProgramState> state = testing::make_headless_state();
    // Refers into `state`, so it must be declared after it: members are initialised in declaration
    // order.
    Mesh& mesh = state->mesh;
    void run(ButtonId id) {
        step_button(state->panel, button(state->panel, id));
        run_command(*state);
    }
};

TEST_F(CleanupCommand, RemoveUnusedDropsTheVertexNoFaceNames) {
    testing::load_triangles(*state, {-1, -1, 0, 5, 5, 5, 1, -1, 0, 0, 1, 0}, {0, 3, 2});
    run(ButtonId::remove_unused_vertices);
    EXPECT_EQ(mesh.vertex_count, 3u);
    // Vertex 1 is the unused one; 2 and 3 move down by one, turning the face 0, 3, 2 into 0, 2, 1.
    EXPECT_EQ(mesh.faces[0].a, 0u);
    EXPECT_EQ(mesh.faces[0].b, 2u);
    EXPECT_EQ(mesh.faces[0].c, 1u);
    EXPECT_EQ(mesh.edge_count, 3u);
}

// Two triangles meeting along 1-2, with the second's copies 3 and 4 of those corners
// 0.0005 away in z: a seam that the default tolerance closes.
const std::vector<float> seam_xyz = {-1, -1, 0, 1, -1, 0, 0, 1, 0, 1, -1, 0.0005f, 0, 1, 0.0005f, 1, 1, 0};
// The second triangle runs along the seam as 4-3, against the first one's 1-2, so both keep one
// winding after the merge.
const std::vector<uint32_t> seam_abc = {0, 1, 2, 4, 3, 5};

TEST_F(CleanupCommand, RemoveRedundantMergesTheSeamAtTheChosenTolerance) {
    testing::load_triangles(*state, seam_xyz, seam_abc);
    run(ButtonId::remove_redundant_vertices);
    EXPECT_EQ(mesh.vertex_count, 4u);
    EXPECT_EQ(mesh.face_count, 2u);
    // Two triangles sharing one edge: 3 + 3 - 1.
    EXPECT_EQ(mesh.edge_count, 5u);
}

TEST_F(CleanupCommand, RemoveRedundantAtANarrowToleranceLeavesEverythingAlone) {
    testing::load_triangles(*state, seam_xyz, seam_abc);
    set_choice(state->panel, ButtonId::approximation_tolerance, 0);  // 0.00009
    // Equal addresses afterwards show that the arrays were not replaced when nothing merged.
    const Float3* positions = mesh.positions.data();
    const Float3* normals = mesh.vertex_normals.data();
    run(ButtonId::remove_redundant_vertices);
    EXPECT_EQ(mesh.vertex_count, 6u);
    EXPECT_EQ(mesh.positions.data(), positions);
    EXPECT_EQ(mesh.vertex_normals.data(), normals);
}

TEST_F(CleanupCommand, CarefulModeKeepsASeamThatNoEdgeJoins) {
    testing::load_triangles(*state, seam_xyz, seam_abc);
    run(ButtonId::normal_care);
    run(ButtonId::remove_redundant_vertices);
    EXPECT_EQ(mesh.vertex_count, 6u);
}

TEST_F(CleanupCommand, RemoveCracksClosesTheTJunctionAndDropsTheEdgeFlags) {
    testing::load_triangles(*state, {0, 0, 0, 1, 0, 0, 0.5f, 1, 0, 0.5f, 0, 0, 0.5f, -1, 0}, {0, 1, 2, 0, 3, 4, 3, 1, 4});
    run(ButtonId::mark_collided_edges);
    run(ButtonId::remove_cracks);
    // Vertex 3 lies in the middle of edge 0-1, so the first triangle becomes two, and the new edge
    // 2-3 brings the total to eight.
    EXPECT_EQ(mesh.face_count, 4u);
    EXPECT_EQ(mesh.edge_count, 8u);
    EXPECT_EQ(choice(state->panel, ButtonId::mark_collided_edges), 0);
    EXPECT_FALSE(mesh.collided_edge_bits);
}

// A flat triangle pierced by the edge 3-4 of an upright one.
const std::vector<float> pierced_xyz = {-1, -1, 0, 1, -1, 0, 0, 1, 0, 0, -0.2f, -0.5f, 0, -0.2f, 0.5f, 0, 1.5f, 0};
const std::vector<uint32_t> pierced_abc = {0, 1, 2, 3, 4, 5};

TEST_F(CleanupCommand, MarkCollidedEdgesCountsWhileOnAndForgetsWhenOff) {
    testing::load_triangles(*state, pierced_xyz, pierced_abc);
    run(ButtonId::mark_collided_edges);
    // Only 3-4 passes through a face. Vertex 2 lies in the upright triangle's plane and touches
    // it, which does not count.
    EXPECT_EQ(mesh.collided_edge_count, 1u);
    ASSERT_TRUE(mesh.collided_edge_bits);
    run(ButtonId::mark_collided_edges);
    EXPECT_EQ(mesh.collided_edge_count, 0u);
    EXPECT_FALSE(mesh.collided_edge_bits);
}

TEST_F(CleanupCommand, SmoothInsideEdgesPullsTheEndBehindTheFaceUpToIt) {
    testing::load_triangles(*state, pierced_xyz, pierced_abc);
    run(ButtonId::smooth_inside_edges);
    // Vertex 3 was 0.4 below the flat triangle (after the first fit) and now ends just behind
    // it; the half-extent in y is 1 on both fits, so the second keeps the scale.
    const float plane = mesh.positions[0].z;
    // Measured from the flat triangle, so that a shift of the whole mesh by the second fit does
    // not matter.
    EXPECT_NEAR(plane - mesh.positions[3].z, inside_edge_offset, 1e-6f);
    // y spans -1 to 1.5, a half-extent of 1.25, so the first fit scales 0.5 down to 0.4.
    EXPECT_NEAR(mesh.positions[4].z - plane, 0.4f, 1e-6f);
    EXPECT_EQ(mesh.vertex_count, 6u);
}

}  // namespace
}  // namespace veltrana
