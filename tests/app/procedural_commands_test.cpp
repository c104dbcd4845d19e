/*
 * Drives the Bezier patch objects and the long pipe through panel commands and window messages,
 * then checks the mesh, control points and undo that result. The fixtures hold a headless state
 * whose object comes from a small in-memory image. A test changes that state through choose, which
 * sets a button and runs its command, or through send, which plays a mouse message into the window
 * procedure. The drag tests depend on order: a frame or editor pass must be drawn before a press,
 * because the markers are found again in the view's face ids.
 */
#include "app/procedural_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/commands.h"
#include "app/frame_inputs.h"
#include "app/program_state.h"
#include "app/window_procedure.h"
#include "meshops/prepare_object.h"
#include "scene/object_readers.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

constexpr uint32_t yellow = 0xFFFF00;

// A state whose object came from a small 3DS file, so "file" and "off " have something to rebuild.
class Procedural : public ::testing::Test {
protected:
    std::unique_ptr<ProgramState> state = testing::make_headless_state();

    void SetUp() override {
        // Five vertices and three triangles, the counts that later tests use to recognise this
        // object once it has been rebuilt.
        std::vector<uint8_t> image = testing::make_3ds_image({{{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1},
                                                              {0, 1, 2, 0, 3, 1, 1, 4, 2}}});
        ASSERT_TRUE(build_mesh_from_image(image, false, false, state->mesh, {}));
        // The image is kept with the mesh because returning to the file's object rebuilds it after
        // a patch object or pipe has replaced the arrays.
        state->mesh.source_image = image;
        prepare_object(state->mesh, TexProjection::xy, false, {});
    }
    // Sets the choice just before the wanted one and lets step_button advance to it. With 4
    // choices, value 0 starts from (0 + 3) % 4 = 3 and wraps to 0. Choosing the value that is
    // already current therefore still runs the command.
    void choose(ButtonId id, uint8_t value) {
        ControlButton& record = button(state->panel, id);
        record.current = static_cast<uint8_t>((value + record.choice_count - 1) % record.choice_count);
        step_button(state->panel, record);
        run_command(*state);
    }
    // Takes client coordinates, which lie 30 rows below the view's own rows, so callers add 30 to
    // a view y.
    void send(MessageKind kind, int x, int y) { window_procedure(*state, {kind, x, y, 0}); }
    int view_width() const { return state->layout.view_width; }
    std::size_t pixel(int x, int y) const { return static_cast<std::size_t>(y) * view_width() + x; }
    // Copies the vertices in use, so the result stays valid after a later command replaces the
    // mesh.
    std::vector<Float3> positions() const {
        return {state->mesh.positions.data(), state->mesh.positions.data() + state->mesh.vertex_count};
    }
    std::vector<uint32_t> face_indices() const {
        std::vector<uint32_t> indices;
        for (uint32_t f = 0; f < state->mesh.face_count; ++f) {
            const Face& face = state->mesh.faces[f];
            indices.insert(indices.end(), {face.a, face.b, face.c});
        }
        return indices;
    }
};

// ---- Bezier objects ----------------------------------------------------------------------------

TEST_F(Procedural, EachPatchObjectReplacesTheObjectAndOffReturnsToTheCurrentObject) {
    struct Shown {
        uint8_t choice;
        uint32_t patches;
    };
    // The bounds scale with the patch count: 32 patches must give more than 3840 and at most 4096
    // faces, and fewer than 2592 vertices. The vertex bound is strict because neighbouring patches
    // share the vertices along their seams.
    for (Shown shown : {Shown{1, 32}, Shown{2, 26}, Shown{3, 16}}) {
        choose(ButtonId::bezier_surface, shown.choice);
        const Mesh& mesh = state->mesh;
        EXPECT_GT(mesh.face_count, shown.patches * 120) << int(shown.choice);
        EXPECT_LE(mesh.face_count, shown.patches * 128) << int(shown.choice);
        EXPECT_LT(mesh.vertex_count, shown.patches * 81) << "stitched";
        EXPECT_GT(mesh.edge_count, 0u);
        for (uint32_t v = 0; v < mesh.vertex_count; ++v) {
            const Float3& p = mesh.positions[v];
            ASSERT_TRUE(std::fabs(p.x) <= 1.00001f && std::fabs(p.y) <= 1.00001f && std::fabs(p.z) <= 1.00001f) << v;
        }
    }
    choose(ButtonId::current_object, 2);  // the tetrahedron, while the spoon is shown
    choose(ButtonId::bezier_surface, 0);
    EXPECT_EQ(state->mesh.vertex_count, 4u);
    // Selects the file's object again while no patch object is shown. Switching a patch object on
    // and off must then bring back the file's 5 vertices and not the tetrahedron's 4.
    choose(ButtonId::current_object, 0);
    choose(ButtonId::bezier_surface, 1);
    choose(ButtonId::bezier_surface, 0);
    EXPECT_EQ(state->mesh.vertex_count, 5u) << "the file's object";
    EXPECT_EQ(state->mesh.face_count, 3u);
}

TEST_F(Procedural, ChoosingThePotTwiceGivesTheSameObject) {
    choose(ButtonId::bezier_surface, 1);
    std::vector<Float3> first = positions();
    std::vector<uint32_t> first_faces = face_indices();
    // Runs the same command again without stepping the button, so the choice stays at 1.
    state->panel.last_command_id = static_cast<uint16_t>(ButtonId::bezier_surface);
    run_command(*state);
    ASSERT_EQ(state->mesh.vertex_count, first.size());
    EXPECT_EQ(face_indices(), first_faces);
    // Faces must match exactly, but positions only closely, because the second run fits the
    // control points again and may round differently.
    for (std::size_t v = 0; v < first.size(); ++v) {
        EXPECT_NEAR(state->mesh.positions[v].x, first[v].x, 1e-6f);
        EXPECT_NEAR(state->mesh.positions[v].y, first[v].y, 1e-6f);
        EXPECT_NEAR(state->mesh.positions[v].z, first[v].z, 1e-6f);
    }
}

TEST_F(Procedural, APatchObjectDropsTheMergedSubPartsPlacement) {
    // Pretends that a sub-part had been merged into the file's object. The patch object has no
    // such part, so counts left over from before would give some of its vertices the wrong
    // placement.
    state->mesh.merged_vertex_count = 3;
    state->mesh.merged_face_count = 1;
    choose(ButtonId::bezier_surface, 3);
    EXPECT_EQ(state->mesh.merged_vertex_count, 0u);
    EXPECT_EQ(state->mesh.merged_face_count, 0u);
    render_frame(*state);  // turns every vertex with the object's own placement
}

// The number and view pixel of a control point that several patches name and whose marker,
// drawn last, is not covered by another one.
struct VisibleMarker {
    uint32_t number;
    int x, y;
};

// Needs a frame drawn with the net switched on, since it reads the projected points and the pixels
// of that frame. Returns x = -1 when no point qualifies, which callers must check before they
// press.
VisibleMarker shared_visible_marker(const ProgramState& state, const PatchSet& set) {
    for (uint32_t number = 0; number < set.table->point_count; ++number) {
        int uses = 0;
        for (uint32_t k = 0; k < set.table->patch_count; ++k)
            uses += static_cast<int>(std::count(set.table->patches[k], set.table->patches[k] + 16, number));
        // Counts each mention among the 16 numbers of each patch, so a number repeated within one
        // patch counts as shared too.
        if (uses < 2) continue;
        const Float3& p = state.bezier.screen_control_points[number];
        int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
        // The margins keep the later drags inside the view: a marker at y = 10 can still move up
        // 10 rows, and one at x = view_width - 31 can move right 20 columns.
        if (x < 10 || y < 10 || x >= state.layout.view_width - 30 || y >= state.layout.view_height - 30) continue;
        std::size_t at = static_cast<std::size_t>(y) * state.layout.view_width + x;
        // Markers write their point number into the face ids. The colour test tells a marker from
        // a surface face that happens to have the same number, and the number test rejects a
        // marker covered by another.
        if (state.view.frame[at] == yellow && state.view.face_ids[at] == static_cast<int32_t>(number))
            return {number, x, y};
    }
    return {0, -1, -1};
}

// Turns an object-space point with the current rotation and shifts x and y to the view centre. The
// depth is left relative to the object's centre, which is enough to compare a point before and
// after a drag.
Float3 on_screen(const ProgramState& state, const Float3& p) {
    Float3 q = transform_point3(state.rotation.scaled_rotation, p);
    return {q.x + state.layout.view_centre[0], q.y + state.layout.view_centre[1], q.z};
}

TEST_F(Procedural, DraggingASharedControlPointReshapesTheSurfaceAndStaysOnRelease) {
    choose(ButtonId::bezier_surface, 1);
    set_choice(state->panel, ButtonId::bezier_edit, 0);  // "on  "
    state->rotation.steps[0] = 40;
    render_frame(*state);
    PatchSet& set = state->bezier.sets[0];
    VisibleMarker marker = shared_visible_marker(*state, set);
    ASSERT_GE(marker.x, 0) << "no shared control point shows its marker";
    // Taken from the table and not from the projected points, so the same calculation can be
    // repeated after the release.
    Float3 before = on_screen(*state, set.points[marker.number]);
    std::vector<Float3> surface = positions();

    send(MessageKind::left_down, marker.x, marker.y + 30);
    ASSERT_TRUE(state->bezier.drag.dragging);
    EXPECT_EQ(state->bezier.drag.selected, marker.number);
    send(MessageKind::mouse_move, marker.x + 12, marker.y + 30 + 7);
    render_frame(*state);  // the marker follows the pointer
    const Float3& marker_now = state->bezier.screen_control_points[marker.number];
    EXPECT_FLOAT_EQ(marker_now.x, before.x + 12);
    EXPECT_FLOAT_EQ(marker_now.y, before.y + 7);
    // The surface is compared only after a frame and a second move to the same place, so the test
    // does not demand that the first move alone reshapes it.
    send(MessageKind::mouse_move, marker.x + 12, marker.y + 30 + 7);
    EXPECT_NE(positions().size(), 0u);
    bool reshaped = false;
    // One vertex with a different x or y is enough. The shorter length bounds the loop in case the
    // dragged surface has another vertex count.
    for (std::size_t v = 0; v < std::min(surface.size(), positions().size()); ++v)
        reshaped = reshaped || surface[v].x != state->mesh.positions[v].x || surface[v].y != state->mesh.positions[v].y;
    EXPECT_TRUE(reshaped);
    EXPECT_EQ(on_screen(*state, set.points[marker.number]).x, before.x) << "the table waits for the release";

    send(MessageKind::left_up, marker.x + 12, marker.y + 30 + 7);
    EXPECT_FALSE(state->bezier.drag.dragging);
    // The release turns the screen offset back into object space and stores it. Projected again,
    // the point must have moved by (12, 7) at unchanged depth, apart from rounding.
    Float3 after = on_screen(*state, set.points[marker.number]);
    EXPECT_NEAR(after.x, before.x + 12, 1e-3f);
    EXPECT_NEAR(after.y, before.y + 7, 1e-3f);
    EXPECT_NEAR(after.z, before.z, 1e-3f);
}

// The whole drag, with all its moves, is one step back; the step before it is the patch object.
TEST_F(Procedural, UndoTakesBackADragInOneStepAndThenThePatchObject) {
    std::vector<Float3> file_object = positions();
    choose(ButtonId::bezier_surface, 1);
    set_choice(state->panel, ButtonId::bezier_edit, 0);  // "on  "
    state->rotation.steps[0] = 40;
    render_frame(*state);
    VisibleMarker marker = shared_visible_marker(*state, state->bezier.sets[0]);
    ASSERT_GE(marker.x, 0) << "no shared control point shows its marker";
    std::vector<Float3> surface = positions();
    std::vector<uint32_t> surface_faces = face_indices();
    send(MessageKind::left_down, marker.x, marker.y + 30);
    // Moves by (5, 3), (10, 6) and (15, 9). If every move were remembered separately, the first
    // undo would stop at a partly dragged surface.
    for (int step = 1; step <= 3; ++step) send(MessageKind::mouse_move, marker.x + 5 * step, marker.y + 30 + 3 * step);
    send(MessageKind::left_up, marker.x + 15, marker.y + 30 + 9);

    window_procedure(*state, {MessageKind::key_down, 0, 0, 'Z'});
    ASSERT_EQ(positions().size(), surface.size());
    EXPECT_EQ(face_indices(), surface_faces);
    // Compared exactly, because undo has to return the earlier vertices themselves and not a new
    // evaluation of the patches.
    for (std::size_t v = 0; v < surface.size(); ++v) {
        EXPECT_EQ(state->mesh.positions[v].x, surface[v].x) << v;
        EXPECT_EQ(state->mesh.positions[v].y, surface[v].y) << v;
    }
    window_procedure(*state, {MessageKind::key_down, 0, 0, 'Z'});
    ASSERT_EQ(positions().size(), file_object.size());
    // Index 4 is the last of the file object's five vertices.
    EXPECT_EQ(state->mesh.positions[4].x, file_object[4].x);
}

// Comparing bytes is stricter than comparing floats: 0.0 and -0.0 differ here, though == calls
// them equal.
std::vector<uint8_t> bytes_of(const std::vector<Float3>& points) {
    const auto* first = reinterpret_cast<const uint8_t*>(points.data());
    return {first, first + points.size() * sizeof(Float3)};
}

// Undo puts the control points back with the surface: evaluating the patches again after it
// gives what it gives without the drag, to the last bit.
TEST_F(Procedural, UndoOfADragPutsTheControlPointsBackForTheNextEvaluation) {
    choose(ButtonId::bezier_surface, 1);
    // The second choice fits points that were already fitted, which can change their last bits.
    // The final check below also follows a second choice, so this baseline has to include one.
    choose(ButtonId::bezier_surface, 1);
    const std::vector<uint8_t> never_dragged = bytes_of(positions());
    const std::vector<uint8_t> never_dragged_points = bytes_of(state->bezier.sets[0].points);

    // Starts over with a fresh state. SetUp is called by hand because the framework runs it once
    // per test, and it needs the new state in place first.
    state = testing::make_headless_state();
    SetUp();
    choose(ButtonId::bezier_surface, 1);
    const std::vector<uint8_t> surface = bytes_of(positions());
    const std::vector<uint8_t> points = bytes_of(state->bezier.sets[0].points);
    set_choice(state->panel, ButtonId::bezier_edit, 0);  // "on  "
    state->rotation.steps[0] = 40;
    render_frame(*state);
    VisibleMarker marker = shared_visible_marker(*state, state->bezier.sets[0]);
    ASSERT_GE(marker.x, 0) << "no shared control point shows its marker";
    send(MessageKind::left_down, marker.x, marker.y + 30);
    send(MessageKind::mouse_move, marker.x + 20, marker.y + 30 - 10);
    render_frame(*state);
    send(MessageKind::left_up, marker.x + 20, marker.y + 30 - 10);
    // Without a point that really moved, the undo checks below would pass without showing
    // anything.
    ASSERT_NE(bytes_of(state->bezier.sets[0].points), points) << "the drag moved no point";

    window_procedure(*state, {MessageKind::key_down, 0, 0, 'Z'});
    EXPECT_EQ(bytes_of(positions()), surface);
    EXPECT_EQ(bytes_of(state->bezier.sets[0].points), points);
    choose(ButtonId::bezier_surface, 1);  // fits the table again and evaluates it
    EXPECT_EQ(bytes_of(state->bezier.sets[0].points), never_dragged_points);
    EXPECT_EQ(bytes_of(positions()), never_dragged) << "the undone drag came back";
}

TEST_F(Procedural, APressOffTheMarkersStartsNoDragAndTheNetNeedsItsButton) {
    choose(ButtonId::bezier_surface, 1);
    render_frame(*state);  // "b.der.edit" is off: no net, no markers
    VisibleMarker hidden = shared_visible_marker(*state, state->bezier.sets[0]);
    EXPECT_EQ(hidden.x, -1);
    set_choice(state->panel, ButtonId::bezier_edit, 0);
    render_frame(*state);
    // This is view pixel (3, 3), close to the top left corner. The net is on by now, so the
    // missing drag is due to the place of the press and not to the button.
    send(MessageKind::left_down, 3, 33);
    EXPECT_FALSE(state->bezier.drag.dragging);
}

// ---- long pipe ---------------------------------------------------------------------------------

TEST_F(Procedural, TheEditorShowsTheDefaultPathAndCalcBuildsItsPipe) {
    choose(ButtonId::long_pipe, 1);
    draw_pipe_editor_pass(*state);
    EXPECT_EQ(state->pipe.sample_count, 96u);
    // While the editor is open, the read-outs show the path's figures in place of the object's,
    // and the mesh itself stays untouched until the pipe is built.
    ShownCounts shown = shown_counts(*state);
    EXPECT_EQ(shown.vertices, 96u);
    EXPECT_EQ(shown.faces, 3u);
    EXPECT_EQ(state->mesh.vertex_count, 5u) << "the object keeps its own counts";
    choose(ButtonId::long_pipe, 2);
    // The counts have the same form as in the B-spline test, 4n vertices and 8(n - 2) faces, here
    // with n = 84: 4 * 84 = 336 and 8 * 82 = 656.
    EXPECT_EQ(state->mesh.vertex_count, 336u);
    EXPECT_EQ(state->mesh.face_count, 656u);
    EXPECT_GT(state->mesh.edge_count, 0u);
    choose(ButtonId::long_pipe, 0);
    EXPECT_EQ(state->mesh.vertex_count, 5u) << "back to the file's object";
}

TEST_F(Procedural, BSplinePathOfEightSegmentsAtQualityOne) {
    choose(ButtonId::long_pipe_kind, 1);
    choose(ButtonId::long_pipe_quality, 0);
    // The first quality choice stores 4, so the choice number and the stored quality are different
    // values.
    EXPECT_EQ(state->pipe.quality, 4u);
    choose(ButtonId::long_pipe, 1);
    draw_pipe_editor_pass(*state);
    EXPECT_EQ(state->pipe.sample_count, 88u);
    choose(ButtonId::long_pipe, 2);
    // All 88 samples count here: 4 * 88 = 352 vertices and 8 * 86 = 688 faces.
    EXPECT_EQ(state->mesh.vertex_count, 4u * 88);
    EXPECT_EQ(state->mesh.face_count, 8u * 86);
    for (uint32_t v = 0; v < state->mesh.vertex_count; ++v) ASSERT_TRUE(std::isfinite(state->mesh.positions[v].x));
}

TEST_F(Procedural, SegmentCountsRebuildTheCircleAndKeepP0) {
    state->pipe.points[0] = {0.5f, 0.25f, -0.125f};
    // The order in which the choices come round from the starting one. Four steps through four
    // choices end where they began, so 8 is also the initial count.
    const uint32_t counts[] = {11, 2, 4, 8};
    for (uint32_t n : counts) {
        choose(ButtonId::long_pipe_segments, static_cast<uint8_t>((choice(state->panel, ButtonId::long_pipe_segments) + 1) % 4));
        EXPECT_EQ(state->pipe.segments, n);
        // Exact comparison works because 0.5, 0.25 and -0.125 have exact float values and P0 must
        // not be recalculated.
        EXPECT_EQ(state->pipe.points[0].x, 0.5f);
        EXPECT_EQ(state->pipe.points[0].y, 0.25f);
        EXPECT_EQ(state->pipe.points[0].z, -0.125f);
        // The divisor is a whole-number division. For n = 11 it is 34 / 2 = 17, which gives cos(33
        // * pi / 17), about 0.983; for n = 2 it is 7 / 2 = 3, which gives cos(2 * pi) = 1.
        EXPECT_NEAR(state->pipe.points[3 * n + 1].x, std::cos(3 * n * M_PI / ((3 * n + 1) / 2)), 1e-6);
    }
}

// Adds a complete drag in the pipe editor. The editor must already be open, and a failed ASSERT
// inside drag_point leaves only that helper, not the calling test.
class PipeDrag : public Procedural {
protected:
    // Presses on control point `number`'s marker, moves by (dx, dy) and releases over the
    // moved marker or over the background.
    void drag_point(uint32_t number, int dx, int dy, bool release_on_marker) {
        draw_pipe_editor_pass(*state);
        const Float3& p = state->pipe.view_points[number];
        int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
        ASSERT_EQ(state->view.face_ids[pixel(x, y)], static_cast<int32_t>(number));
        send(MessageKind::left_down, x + 1, y + 30);  // presses take the view point one column left
        // The selection is stored as the point number plus one, and -1 means that nothing is
        // selected.
        ASSERT_EQ(state->edit.selected_vertex, static_cast<int32_t>(number) + 1);
        send(MessageKind::mouse_move, x + dx, y + dy + 30);
        // Draws the marker at its new place before the release, because the release looks at what
        // lies under the pointer to decide whether the drag is kept.
        draw_pipe_editor_pass(*state);
        int rx = release_on_marker ? x + dx : 2, ry = release_on_marker ? y + dy : 2;
        send(MessageKind::left_up, rx, ry + 30);
        EXPECT_EQ(state->edit.selected_vertex, -1);
    }
};

TEST_F(PipeDrag, ADraggedControlPointMovesInTheScreenPlaneAndMovesThePipe) {
    choose(ButtonId::long_pipe, 1);
    draw_pipe_editor_pass(*state);
    // A copy, since each editor pass writes the view points again.
    Float3 before = state->pipe.view_points[4];
    drag_point(4, -40, -25, true);
    draw_pipe_editor_pass(*state);
    EXPECT_NEAR(state->pipe.view_points[4].x, before.x - 40, 1e-3f);
    EXPECT_NEAR(state->pipe.view_points[4].y, before.y - 25, 1e-3f);
    EXPECT_NEAR(state->pipe.view_points[4].z, before.z, 1e-3f);
    std::vector<Float3> dragged_samples(state->pipe.samples.begin(), state->pipe.samples.begin() + 96);
    choose(ButtonId::long_pipe, 2);
    std::vector<Float3> dragged_pipe = positions();

    // An undragged pipe for comparison. Its commands are run by hand because choose works only on
    // the fixture's own state.
    auto fresh = testing::make_headless_state();
    set_choice(fresh->panel, ButtonId::long_pipe, 1);
    fresh->panel.last_command_id = static_cast<uint16_t>(ButtonId::long_pipe);
    run_command(*fresh);
    draw_pipe_editor_pass(*fresh);
    EXPECT_NE(fresh->pipe.samples[20].x, dragged_samples[20].x) << "samples near the point follow it";
    set_choice(fresh->panel, ButtonId::long_pipe, 2);
    fresh->panel.last_command_id = static_cast<uint16_t>(ButtonId::long_pipe);
    run_command(*fresh);
    // Moving a control point changes the pipe's shape but not its number of vertices, so the two
    // can be compared one by one.
    ASSERT_EQ(fresh->mesh.vertex_count, dragged_pipe.size());
    bool moved = false;
    for (std::size_t v = 0; v < dragged_pipe.size(); ++v) moved = moved || fresh->mesh.positions[v].x != dragged_pipe[v].x;
    EXPECT_TRUE(moved);
}

TEST_F(PipeDrag, ReleasingOverTheBackgroundDiscardsTheDrag) {
    choose(ButtonId::long_pipe, 1);
    std::array<Float3, pipe_point_room> points = state->pipe.points;
    // Released over view pixel (2, 2), away from the moved marker, so the stored points must keep
    // their old values exactly.
    drag_point(4, -40, -25, false);
    for (uint32_t i = 0; i < pipe_point_room; ++i) EXPECT_EQ(state->pipe.points[i].x, points[i].x) << i;
}

}  // namespace
}  // namespace veltrana
