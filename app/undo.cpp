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

PatchObject chosen_patch_object(const ProgramState& state) {
    return static_cast<PatchObject>(choice(state.panel, ButtonId::bezier_surface));
}

std::vector<Float3>& control_points_of(ProgramState& state, PatchObject object) {
    return patch_set(state.bezier, object).points;
}

bool take_snapshot(ProgramState& state, ObjectSnapshot& snapshot) {
    const Mesh& mesh = state.mesh;
    snapshot.vertex_count = mesh.vertex_count;
    snapshot.face_count = mesh.face_count;
    snapshot.merged_vertex_count = mesh.merged_vertex_count;
    snapshot.merged_face_count = mesh.merged_face_count;
    snapshot.object_half_size = mesh.object_half_size;
    snapshot.source_is_text = mesh.source_is_text;
    snapshot.control_set = chosen_patch_object(state);
    snapshot.revision = state.identity.revision;
    try {
        snapshot.file_name = state.identity.file_name;
        snapshot.source_image = mesh.source_image;
        if (snapshot.control_set != PatchObject::none)
            snapshot.control_points = control_points_of(state, snapshot.control_set);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return copy_block(mesh.positions.data(), mesh.vertex_count, snapshot.positions) &&
           copy_block(mesh.faces.data(), mesh.face_count, snapshot.faces);
}

void clear_history(UndoHistory& history) {
    history.snapshots.clear();
    history.held_bytes = 0;
}

void drop_oldest(UndoHistory& history) {
    history.held_bytes -= snapshot_bytes(history.snapshots.front());
    history.snapshots.pop_front();
}

ObjectSnapshot take_newest(UndoHistory& history) {
    ObjectSnapshot newest = std::move(history.snapshots.back());
    history.snapshots.pop_back();
    history.held_bytes -= snapshot_bytes(newest);
    return newest;
}

// False when the history has no room for one more entry; it is then as it was.
bool keep_newest(UndoHistory& history, ObjectSnapshot&& snapshot) {
    try {
        history.snapshots.push_back(std::move(snapshot));
    } catch (const std::bad_alloc&) {
        return false;
    }
    history.held_bytes += snapshot_bytes(history.snapshots.back());
    return true;
}

bool holds_control_points(const ObjectSnapshot& snapshot, ProgramState& state) {
    if (snapshot.control_set == PatchObject::none) return true;
    const std::vector<Float3>& points = control_points_of(state, snapshot.control_set);
    return points.size() == snapshot.control_points.size() &&
           std::memcmp(points.data(), snapshot.control_points.data(), points.size() * sizeof(Float3)) == 0;
}

bool holds_current_object(const ObjectSnapshot& snapshot, ProgramState& state) {
    const Mesh& mesh = state.mesh;
    return snapshot.vertex_count == mesh.vertex_count && snapshot.face_count == mesh.face_count &&
           snapshot.merged_vertex_count == mesh.merged_vertex_count &&
           snapshot.merged_face_count == mesh.merged_face_count && snapshot.source_image == mesh.source_image &&
           std::memcmp(snapshot.positions.data(), mesh.positions.data(), mesh.vertex_count * sizeof(Float3)) == 0 &&
           std::memcmp(snapshot.faces.data(), mesh.faces.data(), mesh.face_count * sizeof(Face)) == 0 &&
           holds_control_points(snapshot, state);
}

// The snapshot as a fresh object with whole-scope arrays; false (and "Memory fail.") without memory.
bool object_from_snapshot(ObjectSnapshot& snapshot, Mesh& object, const Feedback& feedback) {
    object.vertex_count = snapshot.vertex_count;
    object.face_count = snapshot.face_count;
    if (!allocate_mesh_arrays(object, AllocationScope::whole, feedback)) return false;
    std::copy_n(snapshot.positions.data(), snapshot.vertex_count, object.positions.data());
    std::copy_n(snapshot.faces.data(), snapshot.face_count, object.faces.data());
    object.merged_vertex_count = snapshot.merged_vertex_count;
    object.merged_face_count = snapshot.merged_face_count;
    object.object_half_size = snapshot.object_half_size;
    object.source_image = std::move(snapshot.source_image);
    object.source_is_text = snapshot.source_is_text;
    return true;
}

}  // namespace

std::size_t snapshot_bytes(const ObjectSnapshot& snapshot) {
    return snapshot.positions.bytes + snapshot.faces.bytes + snapshot.source_image.size() +
           snapshot.control_points.size() * sizeof(Float3) + sizeof(ObjectSnapshot);
}

void remember_object_for_undo(ProgramState& state) {
    UndoHistory& history = state.undo;
    ObjectSnapshot snapshot;
    bool taken = history.budget_bytes != 0 && take_snapshot(state, snapshot);
    note_object_change(state.identity);
    if (!taken || snapshot_bytes(snapshot) > history.budget_bytes) {
        clear_history(history);
        return;
    }
    while (!history.snapshots.empty() && history.held_bytes + snapshot_bytes(snapshot) > history.budget_bytes)
        drop_oldest(history);
    if (!keep_newest(history, std::move(snapshot))) clear_history(history);
}

void undo_last_object_change(ProgramState& state) {
    UndoHistory& history = state.undo;
    while (!history.snapshots.empty() && holds_current_object(history.snapshots.back(), state))
        take_newest(history);
    if (history.snapshots.empty()) return;
    ObjectSnapshot snapshot = take_newest(history);
    Mesh object;
    if (!object_from_snapshot(snapshot, object, make_feedback(state))) {
        if (!keep_newest(history, std::move(snapshot))) clear_history(history);
        return;
    }
    drop_analyses(state);
    state.bezier.drag = {};
    if (snapshot.control_set != PatchObject::none)
        control_points_of(state, snapshot.control_set).swap(snapshot.control_points);
    state.mesh = std::move(object);
    state.identity.revision = snapshot.revision;
    state.identity.file_name = std::move(snapshot.file_name);
    // Fitted again, positions that a command left outside the unit cube would move.
    derive_object_data(state.mesh, current_projection(state.panel), false, make_feedback(state));
    draw_statistics(state);
    draw_control_panel(state);
    invalidate_window(state.platform);
}

}  // namespace veltrana
