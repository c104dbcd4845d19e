/*
 * Replaces, extends and saves the object, and loads the texture. A load reads the whole file,
 * builds and prepares a separate Mesh, and moves it into the state only when all of that has
 * succeeded. Two functions share the name load_object_file: the public one brings in the first
 * object and keeps its file content, while the local one serves the dialog and dropped files,
 * where merging and undo come into play. Results reach the user through state.facts, the status
 * line and message boxes, and a failed write also sets write_failed.
 */
#include "app/object_commands.h"

#include <filesystem>
#include <system_error>

#include "app/command_reports.h"
#include "app/object_upkeep.h"
#include "app/panel_input.h"
#include "app/program_state.h"
#include "app/read_outs.h"
#include "app/undo.h"
#include "app/window_title.h"
#include "platform/files.h"
#include "scene/builtin_objects.h"
#include "scene/mesh_export.h"
#include "scene/object_model.h"
#include "scene/object_writers.h"
#include "scene/raw_texture.h"

namespace veltrana {

namespace {

// The file part of a load: the new object, prepared, or nothing. Every failure is shown (the
// file and why, or "Memory fail.") and leaves the current object as it was.
std::optional<LoadResult> load_object_file(ProgramState& state, const std::string& path, LoadMode mode, Mesh& loaded) {
    std::vector<uint8_t> image;
    std::string reason;
    // read_object_file has already shown its failure, so the empty result is enough.
    if (!read_object_file(state, path, image, reason)) return std::nullopt;
    // The image is moved away here and must not be read afterwards. The current mesh is passed
    // along because a merge builds on it.
    LoadResult result =
        build_loaded_object_from(state.mesh, std::move(image), path, mode, loaded, make_feedback(state), reason);
    if (result.status == LoadStatus::rejected) {
        show_file_failure(state, object_file_error_text, path, reason);
        return std::nullopt;
    }
    if (result.status != LoadStatus::loaded || !prepare_new_object(state, loaded)) return std::nullopt;
    return result;
}

// An empty path stands for a cancelled dialog. Cancelled and failed loads both leave `result`
// empty; facts.cancelled tells them apart.
void load_object_from(ProgramState& state, const std::optional<std::string>& path, LoadMode mode) {
    drop_analyses(state);
    Mesh& mesh = state.mesh;
    Mesh loaded;
    state.facts.cancelled = !path;
    std::optional<LoadResult> result = path ? load_object_file(state, *path, mode, loaded) : std::nullopt;
    if (result) {
        // The undo step must be recorded while the old object is still in place, before the move
        // below replaces it.
        remember_object_for_undo(state);
        mesh = std::move(loaded);
        state.facts.subject = file_name_of(*path);
        // A merge keeps the identity of the object it was added to; only a replacement takes on
        // the new file's path.
        if (mode == LoadMode::replace) note_object_loaded(state.identity, *path);
        invalidate_window(state.platform);
    }
    if (mode == LoadMode::replace) {
        mesh.merged_vertex_count = 0;
        mesh.merged_face_count = 0;
    } else if (result) {
        // The added counts mark the merged part: 40 vertices merged into an object of 100 give a
        // merged count of 40 out of 140.
        mesh.merged_vertex_count = result->added_vertices;
        mesh.merged_face_count = result->added_faces;
    }
    redraw_panels(state);
}

}  // namespace

// `reason` must be empty on entry: read_object_file leaves it alone when memory runs out, and an
// empty text is how that case is told from a rejected file.
LoadStatus load_object_file(ProgramState& state, const std::string& path, std::string& reason) {
    Feedback feedback = make_feedback(state);
    std::vector<uint8_t> image;
    if (!read_object_file(state, path, image, reason))
        return reason.empty() ? LoadStatus::no_memory : LoadStatus::rejected;
    ObjectFile file = object_file_at(path, image);
    Mesh fresh;
    LoadStatus built = build_object_from_file(file, true, fresh, feedback, reason);
    if (built == LoadStatus::rejected) show_file_failure(state, object_file_error_text, path, reason);
    if (built != LoadStatus::loaded) return built;
    if (!prepare_new_object(state, fresh)) return LoadStatus::no_memory;
    // The source fields are filled after preparation, and the image is moved only once the build
    // from it is over. rebuild_from_source_image later builds from what is kept here.
    fresh.source_is_text = file.is_text;
    fresh.source_import_path = std::move(file.import_path);
    fresh.source_image = std::move(image);
    state.mesh = std::move(fresh);
    note_object_loaded(state.identity, path);
    return LoadStatus::loaded;
}

void load_object_with_dialog(ProgramState& state, LoadMode mode) {
    load_object_from(state, open_file_dialog(state.platform, DialogKind::object), mode);
}

void load_dropped_object(ProgramState& state, const std::string& path) {
    // The path becomes a filled optional, so a drop never counts as cancelled.
    load_object_from(state, path, LoadMode::replace);
}

void switch_current_object(ProgramState& state) {
    // Recorded before the merged counts are cleared, so the undo step still holds them.
    remember_object_for_undo(state);
    Mesh& mesh = state.mesh;
    mesh.merged_vertex_count = 0;
    mesh.merged_face_count = 0;
    drop_analyses(state);
    redraw_panels(state);
    Feedback feedback = make_feedback(state);
    Mesh fresh;
    bool built = false;
    // The two generated objects are built into `fresh` and installed below. Any other choice goes
    // back to the last file's object, which installs itself, hence the direct return.
    switch (choice(state.panel, ButtonId::current_object)) {
        case 1: built = build_heart(fresh, feedback) && prepare_generated_object(state, fresh); break;
        case 2: built = build_tetrahedron(fresh, feedback) && prepare_generated_object(state, fresh); break;
        default: rebuild_from_source_image(state); return;
    }
    if (built) install_mesh(fresh, mesh);
}

namespace {

// A read fault comes first, because the size says nothing when the file could not be read.
// Otherwise the file is described by its size, with an empty one named as such.
std::string raw_rejection_text(const RawRejection& why) {
    if (why.fault != ReadFault::none) return read_fault_text(why.fault);
    if (why.size == 0) return "empty";
    return "only " + grouped(why.size) + " bytes, a raw texture has " + grouped(raw_texture_bytes);
}

}  // namespace

void load_texture_with_dialog(ProgramState& state) {
    std::optional<std::string> path = open_file_dialog(state.platform, DialogKind::raw_texture);
    state.facts.cancelled = !path;
    if (!path) return;
    // Filled in for a rejected file and read in that case alone.
    RawRejection why;
    switch (load_raw_texture_file(*path, state.maps, &why)) {
        case RawLoad::loaded: break;
        case RawLoad::rejected: show_file_failure(state, raw_file_error_text, *path, raw_rejection_text(why)); return;
        case RawLoad::no_memory: report_failure(make_feedback(state), memory_fail_text); return;
    }
    state.facts.subject = file_name_of(*path);
    invalidate_window(state.platform);
}

namespace {

// `name` points to a string literal, so nothing has to be freed and the record can be copied
// freely.
struct SavedFile {
    const char* name;
    FileSave save;
};

std::string current_folder() {
    // The error-code form reports a failed query here instead of throwing, and "." then stands in
    // for the folder's name.
    std::error_code failure;
    std::filesystem::path folder = std::filesystem::current_path(failure);
    return failure ? std::string(".") : folder.string();
}

// The files written go into the report; those refused or failed into one box with their reasons.
void sort_saved_files(ProgramState& state, const SavedFile (&files)[3], const std::string& folder) {
    // The count must be 0 on entry, since it decides whether the box is shown. Example: object.asc
    // written, object.3ds refused and chunks.bin not needed list object.asc in the report, name
    // object.3ds in the box and leave a count of 1.
    std::string box = "Not written in " + folder + ":";
    for (const SavedFile& file : files) {
        if (file.save.outcome == SaveOutcome::written) state.facts.files.emplace_back(file.name);
        if (file.save.outcome != SaveOutcome::refused && file.save.outcome != SaveOutcome::write_failed) continue;
        box += std::string("\n") + file.name + ": " + write_fault_text(file.save.fault);
        ++state.facts.count;
    }
    if (state.facts.count != 0) show_message_box(state.platform, box.c_str(), BoxIcon::error);
}

}  // namespace

void save_object(ProgramState& state) {
    SaveReport report = save_object_files(state.mesh, ".", make_feedback(state));
    const SavedFile files[] = {{"object.asc", report.asc_file}, {"object.3ds", report.file_3ds},
                               {"chunks.bin", report.chunk_file}};
    std::string folder = current_folder();
    state.facts.subject = folder;
    sort_saved_files(state, files, folder);
    // A file that was not needed counts as success, but a single file refused or failed leaves the
    // object not noted as saved and sets write_failed.
    bool saved = true;
    for (const SavedFile& file : files)
        saved = saved && (file.save.outcome == SaveOutcome::written || file.save.outcome == SaveOutcome::not_needed);
    if (!saved) {
        state.write_failed = true;
        return;
    }
    note_object_saved(state.identity);
    report_status(state.platform, "Saved in " + folder);
}

void export_object_command(ProgramState& state, const std::string& path) {
    // A given path skips the dialog; a cancelled dialog ends the command without any message.
    std::optional<std::string> name = path;
    if (path.empty()) name = open_file_dialog(state.platform, DialogKind::export_object);
    if (!name) return;
    ExportOutcome outcome = export_object(state.mesh, *name);
    if (!outcome.written) {
        std::string text = *name + " not exported: " + outcome.reason + ".";
        show_message_box(state.platform, text.c_str(), BoxIcon::error);
        state.write_failed = true;
        post_report(state, "Export as...: not done, see the message");
        return;
    }
    // An export does not call note_object_saved, so the object's saved state stays as it was.
    report_status(state.platform, "Exported to " + *name);
    post_report(state, "Export as...: " + grouped(state.mesh.face_count) + " faces written to " + *name);
}

}  // namespace veltrana
