/*
 * Builds objects from Bezier patches and from a long pipe, and lets their control points be moved
 * with the mouse. A new surface is built in a mesh of its own and installed only when complete, so
 * a failed build leaves the current object in place. In a patch drag, the start finds the point
 * under the pointer, each move rebuilds the surface with that point replaced, and the end writes
 * the point into the table. The pipe is shaped in an editor view and becomes the object only when
 * it is calculated.
 */
#include "app/procedural_commands.h"

#include "app/object_commands.h"
#include "app/object_upkeep.h"
#include "app/panel_input.h"
#include "app/program_state.h"
#include "app/undo.h"
#include "procedural/bezier_patches.h"
#include "procedural/long_pipe.h"
#include "procedural/pipe_editor.h"
#include "scene/object_model.h"
#include "scene/object_readers.h"

namespace veltrana {

namespace {

// A press counts as being on a control point only where the frame holds exactly this colour, so it
// has to match the colour the markers are drawn in.
constexpr uint32_t marker_colour = 0xFFFF00;
constexpr uint32_t segment_counts[] = {2, 4, 8, 11};

// The values are the button's choice numbers; long_pipe_command treats 0 and anything else not
// listed as off.
enum PipeState : uint8_t { pipe_edit = 1, pipe_calc = 2 };  // "Long pipe" choices after "off "

bool control_points_editable(const ProgramState& state) { return choice(state.panel, ButtonId::bezier_edit) == 0; }
bool careful_stitching(const ProgramState& state) { return choice(state.panel, ButtonId::normal_care) == 1; }

// The choice number is cast straight to the enum, so the button's choices and PatchObject must
// keep the same order.
PatchObject shown_patch_object(const ProgramState& state) {
    return static_cast<PatchObject>(choice(state.panel, ButtonId::bezier_surface));
}

CurveKind curve_kind(const ProgramState& state) {
    return static_cast<CurveKind>(choice(state.panel, ButtonId::long_pipe_kind));
}

// The set's surface, with the dragged point in its place, in new arrays that replace the
// object's only once all of it is built; with `fit`, the control points are fitted into the
// unit cube first, and the table keeps the fitted points only then too. False after
// "Memory fail.", with the object and the table as they were.
bool build_patch_object(ProgramState& state, PatchSet& set, const DraggedPoint* dragged, bool fit) {
    Feedback feedback = make_feedback(state);
    Mesh built;
    PatchSet fitted;
    bool finished = reporting_memory_failure(feedback, [&] {
        // The counts are set before the allocation, which has only the mesh to take its sizes
        // from.
        built.vertex_count = set.table->patch_count * vertices_per_patch;
        built.face_count = set.table->patch_count * faces_per_patch;
        if (!allocate_mesh_arrays(built, AllocationScope::whole, feedback)) return false;
        if (fit) {
            // Fitting works on a copy, because a later step can still fail and the set must then
            // keep its old points.
            fitted = set;
            fit_to_unit_cube(fitted.points.data(), set.table->point_count, built.object_half_size);
        }
        evaluate_patch_set(fit ? fitted : set, dragged, built);
        return finish_patch_surface(built, current_projection(state.panel), careful_stitching(state), feedback);
    });
    if (!finished) return false;
    if (fit) set.points = std::move(fitted.points);
    install_mesh(built, state.mesh);
    return true;
}

// Where the selected point's marker was drawn in the last frame, back in object space.
Float3 dragged_position(const ProgramState& state) {
    // Undoes the view step by step: with the centre at (400, 300), a marker at (450, 280) becomes
    // (50, -20) with z unchanged, and the inverse matrix turns that back into object space. The
    // result is right only while rotation, zoom and centre are still those of the frame that drew
    // the marker.
    const Float3& shown = state.bezier.screen_control_points[state.bezier.drag.selected];
    const int32_t* c = state.layout.view_centre;
    Float3 centred{shown.x - static_cast<float>(c[0]), shown.y - static_cast<float>(c[1]), shown.z};
    return transform_point3(invert_matrix3(state.rotation.scaled_rotation), centred);
}

void build_pipe(ProgramState& state) {
    LongPipe& pipe = state.pipe;
    uint32_t rings = std::min(pipe_ring_count(pipe.segments, pipe.quality, curve_kind(state)), pipe.sample_count);
    // Fewer than three rings make no pipe, and the unsigned rings - 2 below would wrap for 0 or 1.
    // Ten rings reserve 8 * 8 = 64 faces.
    if (rings < 3) return;
    Feedback feedback = make_feedback(state);
    Mesh built;
    built.vertex_count = pipe_sides * rings;
    built.face_count = 8 * (rings - 2);
    if (!allocate_mesh_arrays(built, AllocationScope::whole, feedback)) return;
    PipeCounts counts =
        generate_pipe(pipe.samples.data(), pipe.sample_count, rings, pipe_radius, built.positions.data(), built.faces.data());
    // The generator's own counts replace the reserved sizes, so later steps see only what it
    // reports as made.
    built.vertex_count = counts.vertices;
    built.face_count = counts.faces;
    if (!prepare_generated_object(state, built)) return;
    // Undo has to be recorded before install_mesh replaces the object, and only once nothing can
    // fail any more.
    remember_object_for_undo(state);
    drop_analyses(state);
    install_mesh(built, state.mesh);
    redraw_panels(state);
}

void return_to_file_object(ProgramState& state) {
    remember_object_for_undo(state);
    if (!rebuild_from_source_image(state)) return;
    // Cleared only after a successful rebuild; otherwise the current object stays and keeps its
    // counts.
    state.mesh.merged_vertex_count = 0;
    state.mesh.merged_face_count = 0;
}

// Tested before a point is used as an index into the frame or face-id buffers.
bool in_view(const ProgramState& state, int x, int y) {
    return x >= 0 && x < state.layout.view_width && y >= 0 && y < state.layout.view_height;
}

}  // namespace

// The analyses of the object go with it, and only then.
void choose_bezier_object(ProgramState& state) {
    PatchObject object = shown_patch_object(state);
    // A point number belongs to one set, so a drag must not survive a change of object.
    state.bezier.drag = {};
    if (object == PatchObject::none) {
        drop_analyses(state);
        switch_current_object(state);
        return;
    }
    remember_object_for_undo(state);
    // The control points are fitted here, when the object is chosen, and not during drags, where
    // refitting would shift the whole surface under the pointer.
    if (build_patch_object(state, patch_set(state.bezier, object), nullptr, true)) drop_analyses(state);
}

bool start_control_point_drag(ProgramState& state, const Message& message) {
    BezierControlDrag& drag = state.bezier.drag;
    // The pipe editor is excluded because it puts its own point numbers into the same face-id
    // buffer.
    if (!control_points_editable(state) || drag.dragging || shown_patch_object(state) == PatchObject::none ||
        long_pipe_editing(state))
        return false;
    // View lines start 30 below message lines: a press at (200, 130) tests view pixel (200, 100).
    // The drag itself stores the unshifted message position.
    int x = message.x, y = message.y - 30;
    if (!in_view(state, x, y)) return false;
    std::size_t pixel = static_cast<std::size_t>(y) * state.view.width + x;
    if (state.view.frame[pixel] != marker_colour) return false;
    int32_t number = state.view.face_ids[pixel];
    // Under a marker the face-id buffer gives the control point's number. The range test keeps a
    // face number under a pixel of the same colour from being used as a point beyond the set.
    if (number < 0 || static_cast<uint32_t>(number) >= patch_set(state.bezier, shown_patch_object(state)).points.size())
        return false;
    drag = {true, static_cast<uint32_t>(number), static_cast<int16_t>(message.x), static_cast<int16_t>(message.y),
            static_cast<int16_t>(message.x), static_cast<int16_t>(message.y)};
    remember_object_for_undo(state);  // the whole drag, once committed, is one step back
    return true;
}

bool drag_control_point(ProgramState& state, const Message& message) {
    BezierControlDrag& drag = state.bezier.drag;
    if (!control_points_editable(state) || !drag.dragging || shown_patch_object(state) == PatchObject::none)
        return false;
    drag.current_x = static_cast<int16_t>(message.x);
    drag.current_y = static_cast<int16_t>(message.y);
    // The position comes from the last drawn frame's marker, not from the coordinates just stored,
    // so frames must be drawn between moves for the surface to follow.
    DraggedPoint dragged{drag.selected, dragged_position(state)};
    // The table is not changed here, so each move starts from the stored points. If the build
    // fails, the previous surface stays and the drag goes on.
    build_patch_object(state, patch_set(state.bezier, shown_patch_object(state)), &dragged, false);
    return true;
}

// The point goes into the table only with the surface built from it.
void end_control_point_drag(ProgramState& state) {
    BezierControlDrag& drag = state.bezier.drag;
    if (!drag.dragging) return;
    if (shown_patch_object(state) != PatchObject::none) {
        PatchSet& set = patch_set(state.bezier, shown_patch_object(state));
        // Computed once, so the point stored is exactly the one the surface was built with.
        DraggedPoint dragged{drag.selected, dragged_position(state)};
        if (build_patch_object(state, set, &dragged, false)) set.points[dragged.number] = dragged.position;
    }
    drag = {};
}

void long_pipe_command(ProgramState& state) {
    LongPipe& pipe = state.pipe;
    // The selection belongs to the mode being left; its number would mean another point or vertex
    // in the next one.
    state.edit = {};
    switch (choice(state.panel, ButtonId::long_pipe)) {
        case pipe_edit: {
            float half_size = 0.0f;
            // Only the fitted points are wanted here; the size is required by the call and then
            // dropped.
            fit_to_unit_cube(pipe.points.data(), pipe_point_count(pipe), half_size);
            break;
        }
        case pipe_calc: build_pipe(state); break;
        default: return_to_file_object(state); break;
    }
}

void pipe_segments_command(ProgramState& state) {
    state.pipe.segments = pipe_segments_of_choice(choice(state.panel, ButtonId::long_pipe_segments));
    // The points are set up anew for the new segment count, so positions edited before are
    // replaced.
    init_pipe_points(state.pipe.points.data(), state.pipe.segments);
}

void pipe_quality_command(ProgramState& state) {
    // Choices 0, 1, 2 and 3 give 4, 8, 12 and 16.
    state.pipe.quality = 4u * (choice(state.panel, ButtonId::long_pipe_quality) + 1u);
}

void draw_pipe_editor_pass(ProgramState& state) {
    PipeEditorView editor{state.view, state.rotation, state.zoom_scale, state.layout.view_centre, state.edit,
                          curve_kind(state)};
    draw_pipe_editor(state.pipe, editor);
}

void pick_pipe_point(ProgramState& state, int view_x, int view_y) {
    if (choice(state.panel, ButtonId::edit_mesh) != 0) return;
    // The point must lie inside the view, as it indexes the buffer directly.
    int32_t id = state.view.face_ids[static_cast<std::size_t>(view_y) * state.view.width + view_x];
    if (id < 0 || static_cast<uint32_t>(id) >= pipe_point_count(state.pipe)) return;
    EditSelection& edit = state.edit;
    // Stored one higher than the buffer's number, so point 6 becomes 7; commit_pipe_point receives
    // it in this form.
    edit.selected_vertex = id + 1;
    // Grab and pointer start at the same place, so the drag begins with no travel.
    edit.grab_x = edit.pointer_x = static_cast<int16_t>(view_x);
    edit.grab_y = edit.pointer_y = static_cast<int16_t>(view_y);
}

void commit_pipe_drag(ProgramState& state, int view_x, int view_y) {
    // The view test comes first because it guards the index. A release where the buffer holds -1
    // commits nothing, and the stored point stays where it was.
    if (in_view(state, view_x, view_y) &&
        state.view.face_ids[static_cast<std::size_t>(view_y) * state.view.width + view_x] != -1)
        commit_pipe_point(state.pipe, state.rotation, state.layout.view_centre, state.edit.selected_vertex);
}

bool long_pipe_editing(const ProgramState& state) { return choice(state.panel, ButtonId::long_pipe) == pipe_edit; }

ShownCounts shown_counts(const ProgramState& state) {
    if (long_pipe_editing(state)) return {state.pipe.sample_count, 3};
    return {state.mesh.vertex_count, state.mesh.face_count};
}

// The remainder keeps the index inside the table: choice 3 gives 11, and 5 would give entry 1,
// which is 4.
uint32_t pipe_segments_of_choice(uint8_t choice) { return segment_counts[choice % 4]; }

}  // namespace veltrana
