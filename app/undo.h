#pragma once
// Undo and redo of commands that change the object's vertices or faces (Z or Ctrl+Z; Ctrl+Y or
// Ctrl+Shift+Z). A command joins with one call, `remember_object_for_undo(state)`, made before
// it changes anything; undo puts the object back as it was, its positions exactly, and rebuilds
// the derived data (normals, texture coordinates, edges) as after a load. Redo takes back an
// undo through the same snapshots, until a new command starts another line of changes.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "procedural/bezier_patches.h"
#include "scene/mesh.h"

namespace veltrana {

struct ProgramState;

// The object's own data: what a load sets. Everything else is derived from it. While a patch
// object is chosen its control points are kept too: the next evaluation of its patches would
// otherwise bring a change back that the object has been put back from.
struct ObjectSnapshot {
    uint32_t vertex_count = 0;
    uint32_t face_count = 0;
    uint32_t merged_vertex_count = 0;
    uint32_t merged_face_count = 0;
    Block<Float3> positions;
    Block<Face> faces;
    Block<FileTexCoord> file_tex_coords;
    float object_half_size = 0.0f;  // the scale the positions were fitted with
    FileFrame file_frame;
    std::vector<uint8_t> source_image;
    bool source_is_text = false;
    std::string source_import_path;
    PatchObject control_set = PatchObject::none;
    std::vector<Float3> control_points;  // of control_set
    std::string file_name;  // the window title's, with the revision it tells changed or not
    uint64_t revision = 0;
};

inline constexpr std::size_t default_undo_budget_bytes = std::size_t{512} << 20;

// Several steps back and forth within one budget: the oldest undo steps are dropped first, then
// the farthest redo steps; a budget of 0 keeps no history.
struct UndoHistory {
    std::deque<ObjectSnapshot> snapshots;  // newest last
    std::deque<ObjectSnapshot> redo_snapshots;  // the next redo last
    std::size_t held_bytes = 0;  // of both
    std::size_t budget_bytes = default_undo_budget_bytes;
};

std::size_t snapshot_bytes(const ObjectSnapshot& snapshot);

// Keeps a copy of the current object, and of the control points of the patch set "bezier sr."
// names (the set a patch command is about to change), and drops the redo steps. When no copy can
// be kept (too big for the budget, or no memory), the history is cleared instead, so that undo
// never skips over this change. The object then takes a new revision: the window title marks it
// changed.
void remember_object_for_undo(ProgramState& state);

// Restores the object before the last change that is still remembered, with the control points
// of its patch set, and ends a control-point drag; nothing when none is. A step that would not
// change the object (a load that was cancelled) is passed over.
void undo_last_object_change(ProgramState& state);

// Takes back the last undo: the object as it was before it, with the control points of its
// patch set; nothing when no undo is left to take back.
void redo_object_change(ProgramState& state);

}  // namespace veltrana
