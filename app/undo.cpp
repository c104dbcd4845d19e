/*
 * Keeps whole-object copies on two deques, one for each direction, and exchanges the live object
 * with the newest that differs from it. A change first goes through remember_object_for_undo,
 * which empties the redo side, copies the object and then gives it a new revision. Undo and redo
 * are the same walk, step_through_history, with the deques swapped. Both deques share held_bytes,
 * so a push or pop has to go with an update of it. When a copy cannot be kept, its deque is
 * emptied, so that the steps left form an unbroken chain.
 */
#include "app/undo.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "app/object_upkeep.h"
#include "app/panel_input.h"
#include "app/program_state.h"
#include "app/read_outs.h"
#include "app/window_title.h"
#include "meshops/prepare_object.h"
#include "scene/object_model.h"

namespace veltrana {

namespace {

// The cast relies on the positions of the "bezier sr." switch having the same order as
// PatchObject.
PatchObject chosen_patch_object(const ProgramState& state) {
    return static_cast<PatchObject>(choice(state.panel, ButtonId::bezier_surface));
}

// Returns the live points, not a copy: restore_object swaps through this reference. Callers rule
// out PatchObject::none first.
std::vector<Float3>& control_points_of(ProgramState& state, PatchObject object) {
    return patch_set(state.bezier, object).points;
}

// The caller names the control set, because a step back must save the set that the step will
// overwrite, which need not be the one chosen now. False means that memory ran out and the
// snapshot is only partly filled, so it must be thrown away.
bool take_snapshot(ProgramState& state, PatchObject control_set, ObjectSnapshot& snapshot) {
    const Mesh& mesh = state.mesh;
    snapshot.vertex_count = mesh.vertex_count;
    snapshot.face_count = mesh.face_count;
    snapshot.merged_vertex_count = mesh.merged_vertex_count;
    snapshot.merged_face_count = mesh.merged_face_count;
    snapshot.object_half_size = mesh.object_half_size;
    snapshot.file_frame = mesh.file_frame;
    snapshot.source_is_text = mesh.source_is_text;
    snapshot.control_set = control_set;
    snapshot.revision = state.identity.revision;
    try {
        snapshot.file_name = state.identity.file_name;
        snapshot.source_image = mesh.source_image;
        snapshot.source_import_path = mesh.source_import_path;
        if (control_set != PatchObject::none) snapshot.control_points = control_points_of(state, control_set);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return copy_block(mesh.positions.data(), mesh.vertex_count, snapshot.positions) &&
           copy_block(mesh.faces.data(), mesh.face_count, snapshot.faces) &&
           (mesh.file_tex_coords.records == 0 ||
            copy_block(mesh.file_tex_coords.data(), mesh.file_tex_coords.records, snapshot.file_tex_coords));
}

// The bytes are given back before the steps go, since their sizes can no longer be read
// afterwards.
void clear_steps(UndoHistory& history, std::deque<ObjectSnapshot>& steps) {
    for (const ObjectSnapshot& step : steps) history.held_bytes -= snapshot_bytes(step);
    steps.clear();
}

void clear_history(UndoHistory& history) {
    clear_steps(history, history.snapshots);
    clear_steps(history, history.redo_snapshots);
}

// Room for `bytes` more: the oldest undo steps go first, then the farthest redo steps.
void make_room(UndoHistory& history, std::size_t bytes) {
    for (std::deque<ObjectSnapshot>* steps : {&history.snapshots, &history.redo_snapshots}) {
        // The front is the step farthest from the object in either deque. With a budget of 100, 90
        // held and 30 wanted, steps are dropped until at most 70 are held. The deque that is about
        // to grow may lose steps here too.
        while (!steps->empty() && history.held_bytes + bytes > history.budget_bytes) {
            history.held_bytes -= snapshot_bytes(steps->front());
            steps->pop_front();
        }
    }
}

// The deque must not be empty. The size is read from the moved-to snapshot, which now owns the
// blocks; the moved-from one would give too little.
ObjectSnapshot take_newest(UndoHistory& history, std::deque<ObjectSnapshot>& steps) {
    ObjectSnapshot newest = std::move(steps.back());
    steps.pop_back();
    history.held_bytes -= snapshot_bytes(newest);
    return newest;
}

// False when the steps have no room for one more entry; they are then as they were.
bool keep_newest(UndoHistory& history, std::deque<ObjectSnapshot>& steps, ObjectSnapshot&& snapshot) {
    try {
        steps.push_back(std::move(snapshot));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Counted only after the push succeeded, so that a failed push leaves held_bytes right.
    history.held_bytes += snapshot_bytes(steps.back());
    return true;
}

// Within the budget, or else none of these steps: a gap would make a later step skip a change.
void keep_within_budget(UndoHistory& history, std::deque<ObjectSnapshot>& steps, ObjectSnapshot&& snapshot) {
    // Measured before the move below empties the snapshot.
    std::size_t bytes = snapshot_bytes(snapshot);
    if (bytes > history.budget_bytes) {
        clear_steps(history, steps);
        return;
    }
    make_room(history, bytes);
    if (!keep_newest(history, steps, std::move(snapshot))) clear_steps(history, steps);
}

// Without a control set there is nothing to compare. The sizes are compared first so that memcmp
// reads within both arrays.
bool holds_control_points(const ObjectSnapshot& snapshot, ProgramState& state) {
    if (snapshot.control_set == PatchObject::none) return true;
    const std::vector<Float3>& points = control_points_of(state, snapshot.control_set);
    return points.size() == snapshot.control_points.size() &&
           std::memcmp(points.data(), snapshot.control_points.data(), points.size() * sizeof(Float3)) == 0;
}

// Counts come before contents: the && chain reaches memcmp only when both sides have equally many
// vertices and faces. The comparison is by bytes, so 0.0 and -0.0 count as a difference. Revision
// and file name are left out, so a step that differs only in these is passed over.
bool holds_current_object(const ObjectSnapshot& snapshot, ProgramState& state) {
    const Mesh& mesh = state.mesh;
    return snapshot.vertex_count == mesh.vertex_count && snapshot.face_count == mesh.face_count &&
           snapshot.merged_vertex_count == mesh.merged_vertex_count &&
           snapshot.merged_face_count == mesh.merged_face_count && snapshot.source_image == mesh.source_image &&
           snapshot.source_import_path == mesh.source_import_path &&
           std::memcmp(snapshot.positions.data(), mesh.positions.data(), mesh.vertex_count * sizeof(Float3)) == 0 &&
           std::memcmp(snapshot.faces.data(), mesh.faces.data(), mesh.face_count * sizeof(Face)) == 0 &&
           holds_control_points(snapshot, state);
}

// The snapshot as a fresh object with whole-scope arrays; false (and "Memory fail.") without memory.
bool object_from_snapshot(ObjectSnapshot& snapshot, Mesh& object, const Feedback& feedback) {
    object.vertex_count = snapshot.vertex_count;
    object.face_count = snapshot.face_count;
    // The counts are set before this call and the moves out of the snapshot come after it. On
    // failure the snapshot is therefore still whole, and step_through_history can put it back.
    if (!allocate_mesh_arrays(object, AllocationScope::whole, feedback)) return false;
    std::copy_n(snapshot.positions.data(), snapshot.vertex_count, object.positions.data());
    std::copy_n(snapshot.faces.data(), snapshot.face_count, object.faces.data());
    object.merged_vertex_count = snapshot.merged_vertex_count;
    object.merged_face_count = snapshot.merged_face_count;
    object.object_half_size = snapshot.object_half_size;
    object.file_frame = snapshot.file_frame;
    object.source_image = std::move(snapshot.source_image);
    object.source_is_text = snapshot.source_is_text;
    object.source_import_path = std::move(snapshot.source_import_path);
    object.file_tex_coords = std::move(snapshot.file_tex_coords);
    return true;
}

// Runs after everything that can refuse the step, since from here on the old object is gone. The
// caller must have copied it for the other direction already.
void restore_object(ProgramState& state, ObjectSnapshot& snapshot, Mesh& object) {
    drop_analyses(state);
    state.bezier.drag = {};
    if (snapshot.control_set != PatchObject::none)
        control_points_of(state, snapshot.control_set).swap(snapshot.control_points);
    state.mesh = std::move(object);
    // The old revision comes back with the object, so the title can tell again whether this state
    // counts as changed.
    state.identity.revision = snapshot.revision;
    state.identity.file_name = std::move(snapshot.file_name);
    // Fitted again, positions that a command left outside the unit cube would move.
    derive_object_data(state.mesh, current_projection(state.panel), false, make_feedback(state));
    draw_statistics(state);
    draw_control_panel(state);
    invalidate_window(state.platform);
}

// Restores the newest step of `from` that differs from the object, keeping the object as it was
// as the newest step of `to`, the other direction.
void step_through_history(ProgramState& state, std::deque<ObjectSnapshot>& from, std::deque<ObjectSnapshot>& to) {
    UndoHistory& history = state.undo;
    while (!from.empty() && holds_current_object(from.back(), state)) take_newest(history, from);
    // Steps equal to the object were dropped in the loop above, so the deque may have run empty
    // even if it held some.
    if (from.empty()) return;
    ObjectSnapshot current;
    // Copied while the step is still in its deque, as its control_set decides which points to
    // save. A failure does not stop the step; it only costs the other direction its history, at
    // the end.
    bool kept = take_snapshot(state, from.back().control_set, current);
    ObjectSnapshot snapshot = take_newest(history, from);
    Mesh object;
    if (!object_from_snapshot(snapshot, object, make_feedback(state))) {
        // Without memory for the new object the step returns to its place and the live object
        // stays untouched.
        if (!keep_newest(history, from, std::move(snapshot))) clear_steps(history, from);
        return;
    }
    restore_object(state, snapshot, object);
    // By now the restored step has left held_bytes, so its room is free for the copy of the object
    // it replaced.
    if (kept) keep_within_budget(history, to, std::move(current));
    else clear_steps(history, to);
}

}  // namespace

// Must give the same number when a step enters a deque and when it leaves, or held_bytes drifts; a
// stored step is therefore not to be altered.
std::size_t snapshot_bytes(const ObjectSnapshot& snapshot) {
    return snapshot.positions.bytes + snapshot.faces.bytes + snapshot.file_tex_coords.bytes +
           snapshot.source_image.size() +
           snapshot.control_points.size() * sizeof(Float3) + sizeof(ObjectSnapshot);
}

// Call it before the change. The snapshot is taken before note_object_change and so carries the
// revision that belongs to the old state. The new revision is given even when no copy could be
// made.
void remember_object_for_undo(ProgramState& state) {
    UndoHistory& history = state.undo;
    clear_steps(history, history.redo_snapshots);
    ObjectSnapshot snapshot;
    bool taken = history.budget_bytes != 0 && take_snapshot(state, chosen_patch_object(state), snapshot);
    note_object_change(state.identity);
    if (!taken) {
        clear_history(history);
        return;
    }
    keep_within_budget(history, history.snapshots, std::move(snapshot));
}

// What the object was before this step becomes the newest redo step.
void undo_last_object_change(ProgramState& state) {
    step_through_history(state, state.undo.snapshots, state.undo.redo_snapshots);
}

// The mirror of undo: the state left here goes back onto the undo steps.
void redo_object_change(ProgramState& state) {
    step_through_history(state, state.undo.redo_snapshots, state.undo.snapshots);
}

}  // namespace veltrana
