// Dragging vertices, faces and edges by their markers, through the window procedure and the
// main loop's passes as the user does it.
#include "meshops/mesh_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/main_loop.h"
#include "app/program_state.h"
#include "app/window_procedure.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

// Follows a drag through its stages: a pass draws the markers, a press picks the one under the
// pointer, a move and a further pass shift the view positions, and the release writes the move
// into the object. The pass after that computes the view positions again from the object, so
// checks made then cover the whole way there and back.
class MeshEdit : public ::testing::Test {
protected:
    std::unique_ptr<ProgramState> state = testing::make_headless_state(1024, 768);

    // A square of two triangles facing the viewer, and a lone vertex far off to the right.
    void SetUp() override {
        testing::load_triangles(*state, {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0, 0, 0, 0.5f},
                                {0, 1, 2, 0, 2, 3});
        // One object unit is 100 pixels, so a drag of 20 pixels is a move of 0.2 in the object.
        state->zoom_scale = 100.0f;
        set_choice(state->panel, ButtonId::run_stop, 0);
    }
    // The pass is needed as well as the choice: it draws the markers that a later press looks for
    // and fills the view positions the tests read.
    void edit(EditElement element) {
        set_choice(state->panel, ButtonId::edit_mesh, static_cast<uint8_t>(element));
        run_pass(*state);
    }
    void send(MessageKind kind, int view_x, int view_y) { window_procedure(*state, {kind, view_x, view_y + 30, 0}); }
    // A press on the view point (x, y): presses are read one column to the left.
    void press(int view_x, int view_y) { send(MessageKind::left_down, view_x + 1, view_y); }
    // Holds what the last pass computed, so a test copies the value before it drags.
    Float3 view_of(uint32_t v) const { return state->mesh.view_positions[v]; }
    Float3 position(uint32_t v) const { return state->mesh.positions[v]; }
    // Grabs at `from`, drags by (dx, dy) over one pass, releases at the moved point.
    void drag(Float3 from, int dx, int dy, int release_dx, int release_dy) {
        int x = static_cast<int>(std::lround(from.x)), y = static_cast<int>(std::lround(from.y));
        press(x, y);
        send(MessageKind::mouse_move, x + dx, y + dy);
        run_pass(*state);
        send(MessageKind::left_up, x + release_dx, y + release_dy);
        run_pass(*state);
    }
};

TEST_F(MeshEdit, MarkersCoverSixBySixPixelsWithTheElementNumbers) {
    edit(EditElement::vertex);
    const ViewBuffers& view = state->view;
    for (uint32_t v = 0; v < state->mesh.vertex_count; ++v) {
        int x = static_cast<int>(std::lround(view_of(v).x)), y = static_cast<int>(std::lround(view_of(v).y));
        for (int row = y - 3; row <= y + 2; ++row)
            for (int column = x - 3; column <= x + 2; ++column) {
                EXPECT_EQ(view.frame[row * view.width + column], 0xFFFF00u);
                EXPECT_EQ(marker_at(view, column, row), static_cast<int32_t>(v));
            }
        // The marker reaches from 3 pixels before the point to 2 after it, so x - 4 and x + 3 are
        // the first columns outside. Another element's marker may lie there, hence the test for a
        // different number rather than for -1.
        EXPECT_NE(marker_at(view, x - 4, y), static_cast<int32_t>(v));
        EXPECT_NE(marker_at(view, x + 3, y), static_cast<int32_t>(v));
    }
    edit(EditElement::face);
    // A face's marker sits at the mean of its three view positions: for face 0 about 33 pixels
    // right of the centre and 33 off it in y.
    Float3 a = view_of(0), b = view_of(1), c = view_of(2);
    EXPECT_EQ(marker_at(view, static_cast<int>(std::lround((a.x + b.x + c.x) / 3)),
                        static_cast<int>(std::lround((a.y + b.y + c.y) / 3))), 0);
    edit(EditElement::edge);
    // The ends are read from the mesh, so the test does not depend on which two vertices edge 1
    // joins.
    const Edge& edge = state->mesh.edges[1];
    Float3 p = view_of(edge.first), q = view_of(edge.second);
    EXPECT_EQ(marker_at(view, static_cast<int>(std::lround((p.x + q.x) / 2)),
                        static_cast<int>(std::lround((p.y + q.y) / 2))), 1);
}

TEST_F(MeshEdit, DraggedVertexFollowsThePointerAndStaysWhereItWasReleased) {
    edit(EditElement::vertex);
    Float3 before = view_of(2), object_before = position(2);
    int x = static_cast<int>(std::lround(before.x)), y = static_cast<int>(std::lround(before.y));
    press(x, y);
    // The selection holds the vertex number plus one, so vertex 2 gives 3, while marker_at counts
    // from 0. With nothing selected it is -1.
    EXPECT_EQ(state->edit.selected_vertex, 3);
    send(MessageKind::mouse_move, x + 20, y);
    run_pass(*state);
    EXPECT_FLOAT_EQ(view_of(2).x, before.x + 20);
    EXPECT_FLOAT_EQ(position(2).x, object_before.x) << "the object changes only on release";
    EXPECT_EQ(state->rotation.steps[1], 0u) << "the rotation stands while editing";

    send(MessageKind::left_up, x + 20, y);
    EXPECT_EQ(state->edit.selected_vertex, -1);
    run_pass(*state);
    // These positions have gone through the object and back, so they are compared within a
    // tolerance; during the drag the shift was applied to the view position itself.
    EXPECT_NEAR(view_of(2).x, before.x + 20, 1e-3);
    EXPECT_NEAR(view_of(2).y, before.y, 1e-3);
    EXPECT_NEAR(view_of(2).z, before.z, 1e-3);
    EXPECT_NEAR(view_of(0).x, state->layout.view_width / 2 - 100, 1e-3) << "the others stay";
}

TEST_F(MeshEdit, MoveIsInTheScreenPlaneOfTheDrag) {
    // 64 steps make a quarter turn, so 256 make a full one. The turn brings vertices 0 and 1 to
    // the same view point at different depths, and the test relies on the press picking vertex 1.
    state->rotation.steps[1] = 64;  // a quarter turn about y: screen x is the object's z
    edit(EditElement::vertex);
    Float3 object_before = position(1);
    drag(view_of(1), 20, 0, 20, 0);
    Float3 moved = vector_subtract(position(1), object_before);
    // 20 pixels at zoom 100 are 0.2 units. The sign depends on the sense of the rotation, so the
    // size alone is checked.
    EXPECT_NEAR(std::fabs(moved.z), 0.2f, 1e-4);
    EXPECT_NEAR(moved.x, 0.0f, 1e-4);
    EXPECT_NEAR(moved.y, 0.0f, 1e-4);
}

TEST_F(MeshEdit, ReleaseOverBackgroundDiscardsTheDrag) {
    edit(EditElement::vertex);
    Float3 before = view_of(2), object_before = position(2);
    // The marker has been dragged 20 pixels to the right, but the release comes 60 right and 60
    // down, where nothing is drawn. The vertex must return to its old view position, and the
    // pointer is reset too.
    drag(before, 20, 0, 60, 60);
    EXPECT_EQ(state->edit.selected_vertex, -1);
    EXPECT_EQ(state->edit.pointer_x, 0);
    EXPECT_FLOAT_EQ(position(2).x, object_before.x);
    EXPECT_FLOAT_EQ(view_of(2).x, before.x);
}

TEST_F(MeshEdit, ReleaseOutsideTheViewDiscardsTheDrag) {
    edit(EditElement::vertex);
    Float3 object_before = position(2);
    int x = static_cast<int>(std::lround(view_of(2).x)), y = static_cast<int>(std::lround(view_of(2).y));
    press(x, y);
    // The first release is past the right edge, the second at negative coordinates, view point
    // (-5, -70). Neither may be used to look up a marker, and the selection must still end.
    window_procedure(*state, {MessageKind::left_up, state->layout.view_width + 200, 700, 0});
    window_procedure(*state, {MessageKind::left_up, -5, -40, 0});
    EXPECT_EQ(state->edit.selected_vertex, -1);
    EXPECT_FLOAT_EQ(position(2).x, object_before.x);
}

TEST_F(MeshEdit, FaceAndEdgeMoveAllTheirVerticesTogether) {
    struct Case {
        EditElement element;
        uint32_t element_index;
        std::vector<uint32_t> moved;
    };
    const Case cases[] = {{EditElement::face, 1, {0, 2, 3}}, {EditElement::edge, 0, {0, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.element));
        // Loads the square again, so the edge case does not start from the vertices the face case
        // has moved.
        SetUp();
        edit(c.element);
        std::vector<Float3> before(state->mesh.vertex_count);
        for (uint32_t v = 0; v < before.size(); ++v) before[v] = view_of(v);
        Float3 centre{0, 0, 0};
        if (c.element == EditElement::face) {
            const Face& f = state->mesh.faces[c.element_index];
            // The grab point is the mean of the view positions, where the marker is drawn. Its z
            // plays no part in the drag.
            centre = {(before[f.a].x + before[f.b].x + before[f.c].x) / 3, (before[f.a].y + before[f.b].y + before[f.c].y) / 3, 0};
        } else {
            const Edge& e = state->mesh.edges[c.element_index];
            centre = {(before[e.first].x + before[e.second].x) / 2, (before[e.first].y + before[e.second].y) / 2, 0};
        }
        // The expected list assumes that edge 0 starts at vertex 0; this stops the test if the
        // mesh numbers its edges differently.
        if (c.element == EditElement::edge) {
            ASSERT_EQ(state->mesh.edges[c.element_index].first, c.moved[0]);
        }
        drag(centre, 0, -15, 0, -15);
        for (uint32_t v = 0; v < before.size(); ++v) {
            bool moved = std::find(c.moved.begin(), c.moved.end(), v) != c.moved.end();
            // Vertices outside the list must stay in place, so the loop covers the lone vertex and
            // the rest of the square as well.
            EXPECT_NEAR(view_of(v).y, before[v].y - (moved ? 15.0f : 0.0f), 1e-3) << v;
            EXPECT_NEAR(view_of(v).x, before[v].x, 1e-3) << v;
        }
    }
}

TEST_F(MeshEdit, VertexNearTheBorderHasNoMarker) {
    state->zoom_scale = static_cast<float>(state->layout.view_width / 2 - 3);  // x of vertex 1 lands at W - 3
    edit(EditElement::vertex);
    // Makes sure the vertex really is at the right border, so that the missing marker is not put
    // down to a different zoom. Without a marker the press has nothing to pick.
    ASSERT_GT(view_of(1).x, state->layout.view_width - 4.5f);
    int x = static_cast<int>(std::lround(view_of(1).x)), y = static_cast<int>(std::lround(view_of(1).y));
    EXPECT_EQ(marker_at(state->view, x, y), -1);
    press(x, y);
    EXPECT_FALSE(edit_selection_active(state->edit));
}

TEST_F(MeshEdit, MergedSubPartVertexStaysWhereItWasDropped) {
    state->mesh.merged_vertex_count = 1;  // the lone vertex, placed on its own
    state->merge = {260, 170, 230, 300, 420, 30};
    edit(EditElement::vertex);
    Float3 before = view_of(4);
    drag(before, -12, 9, -12, 9);
    // The last pass places the vertex again from the object with the merge values in force, so it
    // lands on the drop point only if the release has allowed for them when it stored the move.
    EXPECT_NEAR(view_of(4).x, before.x - 12, 1e-3);
    EXPECT_NEAR(view_of(4).y, before.y + 9, 1e-3);
    EXPECT_NEAR(view_of(4).z, before.z, 1e-3);
}

TEST_F(MeshEdit, OffDrawsNoMarkersAndPicksNothing) {
    edit(EditElement::vertex);
    // The markers were drawn once before the switch to off, so the next pass must also remove
    // their numbers, or the press would still find vertex 0.
    edit(EditElement::off);
    int x = static_cast<int>(std::lround(view_of(0).x)), y = static_cast<int>(std::lround(view_of(0).y));
    EXPECT_NE(state->view.frame[y * state->view.width + x], 0xFFFF00u);
    press(x, y);
    EXPECT_FALSE(edit_selection_active(state->edit));
}

}  // namespace
}  // namespace veltrana
