/*
 * Runs mesh commands on a small flat object without a window and checks the counts, windings,
 * positions and chunk numbers they leave. A test sets the zoom and the work area, draws a still
 * frame, steps a button and runs its command. The frame comes first where a command or a click
 * works from what is in the view. The click tests look up a marker in the drawn face ids and send
 * a press and a release there through the window procedure. All of it goes through one program
 * state, made anew for each test.
 */
#include "app/mesh_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/commands.h"
#include "app/frame_inputs.h"
#include "app/program_state.h"
#include "app/window_procedure.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

// Two squares side by side in the plane z = 0, each of two triangles wound towards -z, and a
// separate triangle below them.
const std::vector<float> squares_xyz = {-1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 1, 0, 0, 1, 0, 1, 1, 0,
                                        -1, -1, 0, 0, -1, 0, -0.5f, -0.6f, 0};
// Vertices 1 and 4 belong to both squares, so faces 0 to 3 hang together, while face 4 uses
// vertices 6 to 8 alone. That makes 9 vertices, 5 faces and 12 edges (9 in the squares, 3 in the
// triangle), the numbers the expected counts start from.
const std::vector<uint32_t> squares_abc = {0, 4, 1, 0, 3, 4, 1, 5, 2, 1, 4, 5, 6, 8, 7};

class MeshCommand : public ::testing::Test {
protected:
    std::unique_ptr<ProgramState> state = testing::make_headless_state();
    Mesh& mesh() { return state->mesh; }
    void SetUp() override { testing::load_triangles(*state, squares_xyz, squares_abc); }
    void set(ButtonId id, uint8_t value) { set_choice(state->panel, id, value); }
    // Steps the button's choice before the command runs, so running a switch a second time turns
    // it off again. `set` changes the choice without running a command.
    void run(ButtonId id) {
        step_button(state->panel, button(state->panel, id));
        run_command(*state);
    }
    // A still frame at rotation 0: view x = centre + zoom x, view y = centre + zoom y.
    void render_still() {
        std::fill(std::begin(state->rotation.steps), std::end(state->rotation.steps), 0u);
        render_frame(*state);
    }
    float view_x(float x) const { return static_cast<float>(state->layout.view_centre[0]) + state->zoom_scale * x; }
    float view_y(float y) const { return static_cast<float>(state->layout.view_centre[1]) + state->zoom_scale * y; }
    // The window procedure takes a y that lies 30 rows below the view's own row.
    void click_view(int x, int y) {
        window_procedure(*state, {MessageKind::left_down, x, y + 30, 0});
        window_procedure(*state, {MessageKind::left_up, x, y + 30, 0});
    }
    // The first view pixel whose face id is `id`.
    bool find_marker(int32_t id, int& x, int& y) const {
        // The ids are stored row by row, so an index splits into column and row by the view width.
        // In the chunk tests the id looked for is a chunk number, counted from 1. Without a hit, x
        // and y keep their old values.
        const int32_t* ids = state->view.face_ids.data();
        std::size_t count = static_cast<std::size_t>(state->view.width) * state->view.height;
        const int32_t* hit = std::find(ids, ids + count, id);
        if (hit == ids + count) return false;
        x = static_cast<int>((hit - ids) % state->view.width);
        y = static_cast<int>((hit - ids) / state->view.width);
        return true;
    }
    std::vector<Face> faces() { return {mesh().faces.data(), mesh().faces.data() + mesh().face_count}; }
    std::vector<Float3> positions() { return {mesh().positions.data(), mesh().positions.data() + mesh().vertex_count}; }
    float normal_z(uint32_t f) { return mesh().face_normals[f].z; }
};

// Compares bits rather than values, so even a change from 0 to -0 counts. The sizes are compared
// first, which keeps memcmp within both arrays.
bool same_bits(const std::vector<Float3>& p, const std::vector<Float3>& q) {
    return p.size() == q.size() && std::memcmp(p.data(), q.data(), p.size() * sizeof(Float3)) == 0;
}

TEST_F(MeshCommand, TriangulationOverTheWholeViewSplitsEveryFace) {
    state->zoom_scale = 100.0f;
    render_still();
    run(ButtonId::do_triangulation);
    EXPECT_EQ(mesh().face_count, 20u);
    EXPECT_EQ(mesh().vertex_count, 9u + 12u);  // every edge midpoint is named by a split face
    // Each of the 12 old edges becomes two halves, and each of the 5 faces gains 3 edges between
    // its midpoints: 24 + 15 = 39.
    EXPECT_EQ(mesh().edge_count, 12u * 2u + 5u * 3u);
    for (uint32_t f = 0; f < mesh().face_count; ++f) EXPECT_LT(normal_z(f), 0.0f) << f;
}

TEST_F(MeshCommand, TriangulationOfTheLeftSquareClosesTheCrackBesideIt) {
    state->zoom_scale = 100.0f;
    // At zoom 100 the area runs from 120 pixels left of the centre to 25 right of it. The shared
    // edge's midpoint at x = 0 is inside, the right square's other midpoints at x = 0.5 and 1 are
    // not.
    render_still();
    // Only the left square's midpoints (view x below the centre) and no part of the triangle.
    state->work_area = {view_x(-1.2f), view_y(-0.05f), view_x(0.25f), view_y(1.2f)};
    run(ButtonId::do_triangulation);
    // Left square: 2 x 4 faces; the right square's face on the shared edge split in two by the
    // crack removal; the other right face and the triangle unchanged.
    EXPECT_EQ(mesh().face_count, 8u + 2u + 1u + 1u);
    // The left square has five edges, its diagonal included, so five midpoints are added. The
    // crack removal reuses the one on the shared edge and adds none.
    EXPECT_EQ(mesh().vertex_count, 9u + 5u);
    for (uint32_t f = 0; f < mesh().face_count; ++f) EXPECT_LT(normal_z(f), 0.0f) << "winding kept, face " << f;
}

TEST_F(MeshCommand, TriangulationDropsTheChunkNumbersOfTheOldFaces) {
    state->zoom_scale = 100.0f;
    render_still();
    run(ButtonId::search_chunks);
    ASSERT_EQ(mesh().chunk_count, 2u);
    run(ButtonId::do_triangulation);
    // Chunk numbers are kept per face, so they no longer fit once the faces are split. The button
    // has to go back to off with them, or the panel would show a search without results.
    EXPECT_EQ(mesh().chunk_count, 0u);
    EXPECT_FALSE(mesh().face_chunk);
    EXPECT_EQ(choice(state->panel, ButtonId::search_chunks), 0);
}

TEST_F(MeshCommand, ClippingKeepsTheFacesInsideAndDropsTheirUnusedVertices) {
    state->zoom_scale = 100.0f;
    render_still();
    // The right limit lies one pixel past the centre, so the left square's vertices at x = 0 are
    // just inside, while the right square reaches 100 pixels out. Two faces stay, with four sides
    // and a diagonal.
    state->work_area = {view_x(-1.2f), view_y(-0.05f), view_x(0.01f), view_y(1.2f)};
    run(ButtonId::clip_faces);
    EXPECT_EQ(faces().size(), 2u);
    EXPECT_EQ(mesh().vertex_count, 4u);
    EXPECT_EQ(mesh().edge_count, 5u);
}

TEST_F(MeshCommand, ClippingThatKeepsEveryFaceChangesNothing) {
    state->zoom_scale = 100.0f;
    render_still();
    std::vector<Float3> before = positions();
    run(ButtonId::clip_faces);
    EXPECT_EQ(mesh().face_count, 5u);
    EXPECT_TRUE(same_bits(positions(), before));
}

TEST_F(MeshCommand, DisplacementByAWhiteTextureMovesOnlyWithTheBlackStillColour) {
    // A closed tetrahedron replaces the squares: 4 vertices and 6 edges. Displacement moves
    // vertices without changing how they are joined, so the edge count is still 6 at the end.
    testing::load_triangles(*state, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3});
    std::fill(state->maps.surface_texture.begin(), state->maps.surface_texture.end(), 0xFFFFFFu);
    render_still();
    std::vector<Float3> before = positions();
    run(ButtonId::do_displacement);
    EXPECT_TRUE(same_bits(positions(), before));
    run(ButtonId::set_texture_colour);  // "blck"
    run(ButtonId::do_displacement);
    EXPECT_FALSE(same_bits(positions(), before));
    std::vector<Float3> once = positions();
    run(ButtonId::do_displacement);
    EXPECT_FALSE(same_bits(positions(), once));
    EXPECT_EQ(mesh().edge_count, 6u);
}

TEST_F(MeshCommand, SearchNumbersTheChunksAndTurningItOffDropsThem) {
    run(ButtonId::search_chunks);
    ASSERT_EQ(mesh().chunk_count, 2u);
    const uint16_t expected[] = {1, 1, 1, 1, 2};
    for (uint32_t f = 0; f < 5; ++f) EXPECT_EQ(mesh().face_chunk[f], expected[f]);
    run(ButtonId::search_chunks);
    EXPECT_EQ(mesh().chunk_count, 0u);
    EXPECT_FALSE(mesh().face_chunk);
}

class ChunkClick : public MeshCommand {
protected:
    void SetUp() override {
        MeshCommand::SetUp();
        // The order matters: the chunks must be numbered and their display switched on before the
        // frame is drawn, because the clicks read the ids that frame leaves.
        state->zoom_scale = 100.0f;
        run(ButtonId::search_chunks);
        set(ButtonId::show_chunk, 1);
        render_still();
    }
};

TEST_F(ChunkClick, DeleteRemovesTheClickedChunkAndItsVertices) {
    set(ButtonId::delete_chunk, 1);
    int x = 0, y = 0;
    ASSERT_TRUE(find_marker(2, x, y));
    click_view(x, y);
    EXPECT_EQ(mesh().face_count, 4u);
    EXPECT_EQ(mesh().vertex_count, 6u);
    EXPECT_EQ(mesh().chunk_count, 0u);
    EXPECT_EQ(choice(state->panel, ButtonId::search_chunks), 0);
}

TEST_F(ChunkClick, DeletingTheLastChunkLeavesAnEmptyObjectThatStillDraws) {
    set(ButtonId::delete_chunk, 1);
    int x = 0, y = 0;
    ASSERT_TRUE(find_marker(2, x, y));
    click_view(x, y);
    // The first deletion dropped the chunk numbers, so the squares are searched again, now as
    // chunk 1, and drawn again to get a marker. After the second click the frame, the
    // triangulation and the search all run on zero faces.
    run(ButtonId::search_chunks);
    render_still();
    ASSERT_TRUE(find_marker(1, x, y));
    click_view(x, y);
    EXPECT_EQ(mesh().face_count, 0u);
    EXPECT_EQ(mesh().vertex_count, 0u);
    render_still();
    run(ButtonId::do_triangulation);
    run(ButtonId::search_chunks);
    EXPECT_EQ(mesh().chunk_count, 0u);
}

TEST_F(ChunkClick, InvertTwiceGivesTheWindingBack) {
    set(ButtonId::invert_chunk, 1);
    std::vector<Face> before = faces();
    int x = 0, y = 0;
    ASSERT_TRUE(find_marker(1, x, y));
    click_view(x, y);
    // Swapping a and b turns {0, 4, 1} into {4, 0, 1}, which flips the normal. The numbering stays
    // valid, so the second click needs no new search or frame.
    EXPECT_EQ(mesh().faces[0].a, before[0].b);
    EXPECT_EQ(mesh().faces[0].b, before[0].a);
    EXPECT_GT(normal_z(0), 0.0f);
    EXPECT_LT(normal_z(4), 0.0f);  // the other chunk is untouched
    EXPECT_EQ(mesh().chunk_count, 2u);
    click_view(x, y);
    std::vector<Face> after = faces();
    EXPECT_EQ(std::memcmp(after.data(), before.data(), after.size() * sizeof(Face)), 0);
}

TEST_F(ChunkClick, ClicksWithoutAMarkerOrWithTheDisplayOffChangeNothing) {
    set(ButtonId::delete_chunk, 1);
    click_view(2, 2);  // face id -1
    EXPECT_EQ(mesh().face_count, 5u);
    int x = 0, y = 0;
    ASSERT_TRUE(find_marker(2, x, y));
    set(ButtonId::show_chunk, 0);
    // No frame is drawn after the display is switched off, so the marker's id is still in the view
    // here. The click has to be refused because of the switch itself.
    click_view(x, y);
    EXPECT_EQ(mesh().face_count, 5u);
    EXPECT_EQ(mesh().chunk_count, 2u);
}

TEST_F(MeshCommand, CleanUpAfterDeletionDropsDegenerateFacesAndUnusedVertices) {
    mesh().faces[4] = {0, 0, 0};
    set(ButtonId::delete_chunk, 1);
    // Stepping on from 1 reaches "calc", which cleans up the whole object without a click. Face 4
    // has no area and goes, and vertices 6 to 8, which no other face uses, go with it: 9 - 3 = 6.
    run(ButtonId::delete_chunk);  // "calc"
    EXPECT_EQ(mesh().face_count, 4u);
    EXPECT_EQ(mesh().vertex_count, 6u);
}

}  // namespace
}  // namespace veltrana
