/*
 * Brings in objects and textures from dialogs, built-in shapes and the last file read, and saves
 * the current object. A new object is built and prepared in a Mesh of its own and moves into
 * state.mesh only when that has worked. The analyses describe the old faces, so they are dropped
 * before the replacement is attempted. The counts of the merged sub-part are kept in step with the
 * object, because later commands carry them along.
 */
#include "app/object_commands.h"

#include "app/object_upkeep.h"
#include "app/program_state.h"
#include "platform/files.h"
#include "scene/builtin_objects.h"
#include "scene/object_model.h"
#include "scene/object_writers.h"
#include "scene/raw_texture.h"

namespace veltrana {

namespace {

// The dialog-driven part of a load: the new object, prepared, or nothing. Every failure is
// shown (the file's or "Memory fail.") and leaves the current object as it was.
std::optional<LoadResult> load_chosen_3ds_file(ProgramState& state, LoadMode mode, Mesh& loaded) {
    std::optional<std::string> path = open_file_dialog(state.platform, DialogKind::object);
    if (!path) return std::nullopt;
    std::vector<uint8_t> image;
    ReadFault fault = read_whole_file(*path, image);
    if (fault == ReadFault::no_memory) report_failure(make_feedback(state), memory_fail_text);
    if (fault != ReadFault::none) return std::nullopt;
    // The current object goes in as well, since a merge builds on it; the result arrives in
    // loaded. The file's bytes are moved, so image must not be used after this call.
    LoadResult result = build_loaded_object(state.mesh, std::move(image), mode, loaded, make_feedback(state));
    if (result.status == LoadStatus::rejected) {
        show_message_box(state.platform, object_file_error_text, BoxIcon::none);
        return std::nullopt;
    }
    // Preparation is tried only on an object that was built; if either falls short, loaded is
    // discarded by the caller.
    if (result.status != LoadStatus::loaded || !prepare_new_object(state, loaded)) return std::nullopt;
    return result;
}

}  // namespace

void load_object_with_dialog(ProgramState& state, LoadMode mode) {
    // Runs before the dialog opens, so the analyses and their buttons are cleared even when the
    // user cancels.
    drop_analyses(state);
    Mesh& mesh = state.mesh;
    Mesh loaded;
    std::optional<LoadResult> result = load_chosen_3ds_file(state, mode, loaded);
    if (result) {
        mesh = std::move(loaded);
        // Asked for only when the object really changed.
        invalidate_window(state.platform);
    }
    // The counts are set after the move above, because that move overwrites the whole Mesh, these
    // two fields included. A merge that brought nothing in leaves the earlier counts standing.
    if (mode == LoadMode::replace) {
        mesh.merged_vertex_count = 0;
        mesh.merged_face_count = 0;
    } else if (result) {
        mesh.merged_vertex_count = result->added_vertices;
        mesh.merged_face_count = result->added_faces;
    }
    redraw_panels(state);
}

void switch_current_object(ProgramState& state) {
    Mesh& mesh = state.mesh;
    mesh.merged_vertex_count = 0;
    mesh.merged_face_count = 0;
    drop_analyses(state);
    redraw_panels(state);
    Feedback feedback = make_feedback(state);
    Mesh fresh;
    bool built = false;
    // Choices 1 and 2 fill fresh and share the install step below. Any other choice returns at
    // once, because rebuild_from_source_image installs its own result.
    switch (choice(state.panel, ButtonId::current_object)) {
        case 1: built = build_heart(fresh, feedback) && prepare_new_object(state, fresh); break;
        case 2: built = build_tetrahedron(fresh, feedback) && prepare_new_object(state, fresh); break;
        default: rebuild_from_source_image(state); return;
    }
    // Reached with built false when memory ran out, and the current object then stays. The source
    // image has to survive this step, as going back to the file's object rebuilds from it.
    if (built) install_mesh(fresh, mesh);
}

void load_texture_with_dialog(ProgramState& state) {
    std::optional<std::string> path = open_file_dialog(state.platform, DialogKind::raw_texture);
    if (!path) return;
    // The dialog's texture is read straight into state.maps. The two failing outcomes show their
    // box and return, so the window is invalidated only for a texture that was loaded.
    switch (load_raw_texture_file(*path, state.maps)) {
        case RawLoad::loaded: break;
        case RawLoad::rejected: show_message_box(state.platform, raw_file_error_text, BoxIcon::none); return;
        case RawLoad::no_memory: report_failure(make_feedback(state), memory_fail_text); return;
    }
    invalidate_window(state.platform);
}

void save_object(ProgramState& state) { save_object_files(state.mesh, ".", make_feedback(state)); }

}  // namespace veltrana
