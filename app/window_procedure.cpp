/*
 * Routes each window message to a handler and then, unless the handler ended the message early,
 * runs the pending button command. Handlers mostly record state: a press stores what was grabbed
 * in state.pointer, state.edit or state.bezier, moves update it, and the release commits or clears
 * it. Which of these a mouse message touches depends on the panel switches, read afresh through
 * the small predicates at the top. View coordinates are window coordinates less 30 rows, and for
 * corner handles and marker picks also less one column.
 */
#include "app/window_procedure.h"

#include <algorithm>
#include <cstdlib>

#include "app/command_reports.h"
#include "app/commands.h"
#include "app/frame_inputs.h"
#include "app/help_overlays.h"
#include "app/mesh_commands.h"
#include "app/object_commands.h"
#include "app/panel_input.h"
#include "app/procedural_commands.h"
#include "app/program_state.h"
#include "app/read_outs.h"
#include "app/side_layout.h"
#include "app/undo.h"
#include "app/window_title.h"
#include "meshops/mesh_edit.h"
#include "pipeline/frame_driver.h"
#include "pipeline/image_ops.h"

namespace veltrana {

namespace {

struct Point {
    int x, y;
};

bool custom_rotation(const ProgramState& state) { return choice(state.panel, ButtonId::rotary) == 3; }
// Position 0 is the one that edits here and in texture_area_editing, whereas for edit_mesh 0 means
// off and the other positions name the element.
bool merge_editing(const ProgramState& state) { return choice(state.panel, ButtonId::next_merge_edit) == 0; }
bool texture_area_editing(const ProgramState& state) { return choice(state.panel, ButtonId::set_texture_area) == 0; }
bool mesh_editing(const ProgramState& state) { return choice(state.panel, ButtonId::edit_mesh) != 0; }

// A click in the view deletes or inverts a chunk by the switch that is on.
std::string chunk_pick_label(const ProgramState& state) {
    bool deleting = choice(state.panel, ButtonId::delete_chunk) == 1;
    return button_label(state.panel, deleting ? ButtonId::delete_chunk : ButtonId::invert_chunk);
}

// May lie outside the pad, even below zero, when a handle is dragged past its edge; only
// press_on_pad checks the bounds.
Point pad_point(const ProgramState& state, const Message& m) {
    ClientRect pad = side_layout(state).pad;
    return {m.x - pad.x, m.y - pad.y};
}

// The view point shifted one column left, as corner handles are picked; false outside the view.
bool shifted_view_point(const ProgramState& state, const Message& m, Point& point) {
    // The view starts at window row 30. The first point accepted is (1, 30), which becomes (0, 0),
    // and the last column is view_width, which becomes view_width - 1.
    if (m.x < 1 || m.x >= state.layout.view_width + 1 || m.y < 30 || m.y >= state.layout.view_height + 30) return false;
    point = {m.x - 1, m.y - 30};
    return true;
}

void paint(ProgramState& state) {
    present_view(state);
    present_side_column(state);
}

void press_on_pad(ProgramState& state, const Message& m) {
    // This test also guards the pixel index below, which has no check of its own.
    if (!side_layout(state).pad.contains(m.x, m.y)) return;
    Point p = pad_point(state, m);
    // The pad picture doubles as the pick map: the top byte of a pixel holds the handle number.
    // 0x03 in that byte picks handle 3; 0 or anything above 4 picks none.
    uint32_t handle = state.panels.placement_pad[p.y * pad_size + p.x] >> 24;
    if (handle >= 1 && handle <= 4) state.pointer.active_pad_handle = static_cast<int>(handle);
}

// Meaningful only while mesh_editing holds, as position 0 is off.
EditElement edit_element(const ProgramState& state) {
    return static_cast<EditElement>(choice(state.panel, ButtonId::edit_mesh));
}

// Each pixel has two bits in the handle map, one for each corner: pixel 5 uses bits 11 and 12.
// Where both are set, corner 1 wins.
void press_on_area_corner(ProgramState& state, Point p) {
    std::size_t pixel = static_cast<std::size_t>(p.y) * state.view.width + p.x;
    const uint8_t* handles = state.view.area_handles.data();
    if (bit_is_set(handles, 2 * pixel + 1)) state.pointer.corner_drag = 1;
    else if (bit_is_set(handles, 2 * pixel + 2)) state.pointer.corner_drag = 2;
}

// A press inside the view picks a corner handle of the work area, in the long-pipe editor a
// control point, or else a mesh-edit marker.
void press_in_view(ProgramState& state, const Message& m) {
    Point p;
    if (!shifted_view_point(state, m, p)) return;
    if (texture_area_editing(state)) press_on_area_corner(state, p);
    else if (long_pipe_editing(state)) pick_pipe_point(state, p.x, p.y);
    else if (mesh_editing(state)) edit_pick(state.edit, edit_element(state), state.view, p.x, p.y);
}

// False when the press started a control-point drag and ends the message early.
bool left_button_down(ProgramState& state, const Message& m) {
    run_reported(state, ReportKind::chunk_pick, chunk_pick_label(state), [&] { pick_chunk(state, m.x, m.y); });
    if (start_control_point_drag(state, m)) return false;
    if (merge_editing(state)) press_on_pad(state, m);
    // The long-pipe editor uses the left button for its points, so there the right button sets the
    // rotation origin instead.
    if (!long_pipe_editing(state) && custom_rotation(state)) {
        state.pointer.rotation_origin_x = m.x;
        state.pointer.rotation_origin_y = m.y;
    }
    if (long_pipe_editing(state) || texture_area_editing(state) || mesh_editing(state)) press_in_view(state, m);
    panel_press(state, m.x, m.y);
    return true;
}

// Handles 1 and 4 use both axes, 2 and 3 only the height. Values are pad pixels and are not
// clamped: a pointer 5 pixels left of the pad gives x = -5.
void move_pad_handle(ProgramState& state, const Message& m) {
    Point p = pad_point(state, m);
    auto x = static_cast<int16_t>(p.x), y = static_cast<int16_t>(p.y);
    MergePlacement& merge = state.merge;
    switch (state.pointer.active_pad_handle) {
        case 1: merge.offset_x = x, merge.offset_y = y; break;
        case 2: merge.depth = y; break;
        case 3: merge.scale = y; break;
        case 4: merge.angle_first = x, merge.angle_second = y; break;
        default: break;
    }
    draw_placement_pad(state);
    present_placement_pad(state);
}

// Keeps 6 pixels from each edge: a view 800 wide allows 6 to 794. std::clamp needs its lower bound
// not above the upper, so the view must measure at least 12 pixels both ways.
Point clamped_to_view(const ProgramState& state, Point p) {
    return {std::clamp(p.x, 6, state.layout.view_width - 6), std::clamp(p.y, 6, state.layout.view_height - 6)};
}

// Uses the same shift as the pick, so the corner stays under the pointer. Handle 1 moves x1 and
// y1, handle 2 moves x0 and y0.
void drag_area_corner(ProgramState& state, const Message& m) {
    Point p = clamped_to_view(state, {m.x - 1, m.y - 30});
    WorkArea& area = state.work_area;
    if (state.pointer.corner_drag == 1) area.x1 = static_cast<float>(p.x), area.y1 = static_cast<float>(p.y);
    else area.x0 = static_cast<float>(p.x), area.y0 = static_cast<float>(p.y);
}

void drag_texture(ProgramState& state, const Message& m) {
    PointerState& pointer = state.pointer;
    // Previous minus current, so a move 3 pixels to the right scrolls by -3. The stored position
    // then advances, which makes each message scroll only by its own part of the drag.
    auto dx = static_cast<int16_t>(pointer.right_previous_x - m.x);
    auto dy = static_cast<int16_t>(pointer.right_previous_y - m.y);
    pointer.right_previous_x = m.x;
    pointer.right_previous_y = m.y;
    scroll_texture(state.maps.surface_texture, dx, dy);
}

// False when the move is taken by a control-point drag or a pad handle and ends the message early.
bool mouse_move(ProgramState& state, const Message& m) {
    // Comes before the early returns, so the panel's scrolling hears of the move even when a drag
    // takes the message.
    panel_scroll_move(state, m.y);
    if (drag_control_point(state, m)) return false;
    PointerState& pointer = state.pointer;
    if (merge_editing(state) && pointer.active_pad_handle != 0) {
        move_pad_handle(state, m);
        return false;
    }
    // A nonzero rotation_origin_x is the sign that a rotation drag is under way; the button
    // releases set it back to 0.
    if ((long_pipe_editing(state) || custom_rotation(state)) && pointer.rotation_origin_x != 0) {
        // A quarter of the distance from the origin, taken from the 16-bit wrapped difference. 8
        // pixels to the right give 2; 8 to the left give 65528 >> 2 = 16382, not -2.
        state.rotation.custom_dx = static_cast<uint16_t>(static_cast<uint16_t>(m.x - pointer.rotation_origin_x) >> 2);
        state.rotation.custom_dy = static_cast<uint16_t>(static_cast<uint16_t>(m.y - pointer.rotation_origin_y) >> 2);
    }
    if (pointer.corner_drag != 0) drag_area_corner(state, m);
    if (pointer.right_drag) drag_texture(state, m);
    if (edit_selection_active(state.edit)) {
        // No column shift here, unlike the pick; commit_edit passes m.x unshifted as well.
        Point p = clamped_to_view(state, {m.x, m.y - 30});
        state.edit.pointer_x = static_cast<int16_t>(p.x);
        state.edit.pointer_y = static_cast<int16_t>(p.y);
    }
    return true;
}

// Released over a marker the drag moves the element, a change that undo takes back.
void commit_mesh_edit(ProgramState& state, int view_x, int view_y) {
    // The copy has to be made before edit_commit moves anything. Released elsewhere, no step is
    // added and the redo steps survive.
    if (marker_at(state.view, view_x, view_y) != -1) remember_object_for_undo(state);
    edit_commit(state.edit, state.mesh, state.view, view_x, view_y, object_placement(frame_state(state)));
}

void commit_edit(ProgramState& state, const Message& m) {
    if (long_pipe_editing(state)) {
        run_reported(state, ReportKind::point_moved, button_label(state.panel, ButtonId::long_pipe),
                     [&] { commit_pipe_drag(state, m.x, m.y - 30); });
    } else {
        run_reported(state, ReportKind::mesh_edit, button_label(state.panel, ButtonId::edit_mesh),
                     [&] { commit_mesh_edit(state, m.x, m.y - 30); });
    }
    // Ends the selection whatever the release hit, so later moves no longer follow the pointer.
    state.edit = {};
}

void left_button_up(ProgramState& state, const Message& m) {
    // The control-point drag is ended first, but the rest still runs, so a release clears the pad
    // handle and corner too.
    if (state.bezier.drag.dragging) {
        run_reported(state, ReportKind::point_moved, button_label(state.panel, ButtonId::bezier_edit),
                     [&] { end_control_point_drag(state); });
    }
    state.pointer.active_pad_handle = 0;
    // In the long-pipe editor the origin belongs to the right button, and letting go of the left
    // one must not stop that rotation.
    if (!long_pipe_editing(state)) state.pointer.rotation_origin_x = 0;
    state.pointer.corner_drag = 0;
    if (edit_selection_active(state.edit)) commit_edit(state, m);
    panel_release(state, m.x, m.y);
}

// In the long-pipe editor a right drag does two things at once: it rotates the view and scrolls
// the texture.
void right_button_down(ProgramState& state, const Message& m) {
    PointerState& pointer = state.pointer;
    if (long_pipe_editing(state)) {
        pointer.rotation_origin_x = m.x;
        pointer.rotation_origin_y = m.y;
    }
    pointer.right_drag = true;
    pointer.right_previous_x = m.x;
    pointer.right_previous_y = m.y;
}

void right_button_up(ProgramState& state) {
    state.pointer.right_drag = false;
    if (long_pipe_editing(state)) state.pointer.rotation_origin_x = 0;
}

// True only when all the bits asked for are set: with Ctrl and Shift as the mask, Ctrl alone is
// not enough. Further modifiers do no harm.
bool holds(const Message& m, uint8_t modifiers) { return (m.modifiers & modifiers) == modifiers; }

void undo_or_redo(ProgramState& state, bool redo) {
    if (redo) run_reported(state, ReportKind::redo, "Redo", [&] { redo_object_change(state); });
    else run_reported(state, ReportKind::undo, "Undo", [&] { undo_last_object_change(state); });
}

void key_down(ProgramState& state, const Message& m) {
    if (m.key == 'S' && holds(m, modifier_ctrl)) {  // a replayed Ctrl+S: Export as..., not "speed"
        // Returning here keeps the key from step_button_by_key, which would otherwise step the
        // button bound to S.
        export_object_command(state, "");
        return;
    }
    // Any other key steps its button first, and then may also start one of the actions below.
    step_button_by_key(state, m.key);
    switch (m.key) {
        case 'M':
            run_reported(state, ReportKind::merge, "Merge", [&] { load_object_with_dialog(state, LoadMode::merge); });
            break;
        case 'N':
            run_reported(state, ReportKind::load, "Load", [&] { load_object_with_dialog(state, LoadMode::replace); });
            break;
        case 'X':
            run_reported(state, ReportKind::raw_texture, "Texture", [&] { load_texture_with_dialog(state); });
            break;
        // Z undoes with or without Ctrl, and redoes only with both Ctrl and Shift. Y needs Ctrl.
        case 'Z': undo_or_redo(state, holds(m, modifier_ctrl | modifier_shift)); break;
        case 'Y':
            if (holds(m, modifier_ctrl)) undo_or_redo(state, true);
            break;
        case vk::home: run_reported(state, ReportKind::view_reset, "Home", [&] { restore_start_up_view(state); }); break;
        case vk::f(10):
        case vk::slash: open_help(state); break;
        case vk::escape: post_quit(state.platform, 0); break;
        default: break;
    }
}

void drop_file(ProgramState& state, const std::string& path) {
    run_reported(state, ReportKind::load, "Drop", [&] { load_dropped_object(state, path); });
}

// Over the panel each notch scrolls it a row; elsewhere it steps "zoom in" or "zoom out" as F3
// or F4 does, its command run at once.
void wheel(ProgramState& state, const Message& m) {
    if (panel_wheel(state, m.x, m.y, m.wheel_steps)) {
        // The rows moved under a resting pointer, so what it hovers over has to be found again.
        track_hover(state, m.x, m.y);
        return;
    }
    uint16_t key = m.wheel_steps > 0 ? vk::f(3) : vk::f(4);
    // One message can carry several notches: 3 steps F3's button three times, -2 steps F4's twice.
    // The command runs inside the loop so that each step takes effect before the next.
    for (int notch = 0; notch < std::abs(m.wheel_steps); ++notch) {
        step_button_by_key(state, key);
        run_command(state);
    }
}

// While the help overlay is open, a key or a click only closes it.
bool closes_help(ProgramState& state, const Message& m) {
    // Moves, the wheel, paints and releases pass through to their handlers with the overlay still
    // open.
    if (!state.overlays.help_open) return false;
    if (m.kind != MessageKind::key_down && m.kind != MessageKind::left_down) return false;
    close_help(state);
    return true;
}

// False when a handler ends the message early, before run_command.
bool dispatch(ProgramState& state, const Message& message) {
    // Must come first: the closing click or key would otherwise also pick, step a button or
    // restart the hover.
    if (closes_help(state, message)) return false;
    if (message.kind == MessageKind::mouse_move) track_hover(state, message.x, message.y);
    if (message.kind == MessageKind::left_down || message.kind == MessageKind::key_down) restart_hover(state);
    switch (message.kind) {
        case MessageKind::paint: paint(state); break;
        case MessageKind::left_down: return left_button_down(state, message);
        case MessageKind::mouse_move: return mouse_move(state, message);
        case MessageKind::left_up: left_button_up(state, message); break;
        case MessageKind::right_down: right_button_down(state, message); break;
        case MessageKind::right_up: right_button_up(state); break;
        case MessageKind::wheel: wheel(state, message); break;
        case MessageKind::file_drop: drop_file(state, message.path); break;
        case MessageKind::pointer_left: track_hover(state, -1, -1); break;  // no tooltip stays behind
        case MessageKind::export_object: export_object_command(state, message.path); break;
        case MessageKind::destroy: post_quit(state.platform, 0); break;
        case MessageKind::key_down:
            // The up key ends here: it steps no button and runs no command.
            if (message.key == vk::up) return false;
            key_down(state, message);
            break;
        case MessageKind::quit: return false;
    }
    return true;
}

}  // namespace

void window_procedure(ProgramState& state, const Message& message) {
    if (dispatch(state, message)) run_command(state);
    // Shown after every message, also one that ended early, because a handler may have changed the
    // file name or the revision before returning.
    show_window_title(state);
}

}  // namespace veltrana
