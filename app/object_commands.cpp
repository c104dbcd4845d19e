#include "app/object_commands.h"

#include <filesystem>
#include <system_error>

#include "app/panel_input.h"
#include "app/program_state.h"
#include "app/read_outs.h"
#include "app/undo.h"
#include "platform/files.h"
#include "scene/builtin_objects.h"
#include "meshops/prepare_object.h"
#include "scene/object_model.h"
#include "scene/object_writers.h"
#include "scene/raw_texture.h"

namespace veltrana {

namespace {

void prepare(ProgramState& state) {
    prepare_object(state.mesh, current_projection(state.panel), false, make_feedback(state));
}

void redraw_panels(ProgramState& state) {
    draw_statistics(state);
    draw_control_panel(state);
}

// A file that cannot be read, and a FIFO, device or folder, are refused as a file that is
// not an object is.
std::optional<LoadResult> load_3ds_file(ProgramState& state, const std::string& path, LoadMode mode) {
    std::vector<uint8_t> image;
    if (read_whole_file(path, image) != ReadFault::none) {
        show_message_box(state.platform, object_file_error_text, BoxIcon::none);
        return std::nullopt;
    }
    remember_object_for_undo(state);
    LoadResult result = load_3ds_image(state.mesh, std::move(image), mode, make_feedback(state));
    if (result.status == LoadStatus::rejected) {
        show_message_box(state.platform, object_file_error_text, BoxIcon::none);
        return std::nullopt;
    }
    if (result.status != LoadStatus::loaded) return std::nullopt;
    invalidate_window(state.platform);
    return result;
}

void load_object_from(ProgramState& state, const std::optional<std::string>& path, LoadMode mode) {
    drop_analyses(state);
    std::optional<LoadResult> loaded = path ? load_3ds_file(state, *path, mode) : std::nullopt;
    Mesh& mesh = state.mesh;
    if (mode == LoadMode::replace) {
        mesh.merged_vertex_count = 0;
        mesh.merged_face_count = 0;
    } else if (loaded) {
        mesh.merged_vertex_count = loaded->added_vertices;
        mesh.merged_face_count = loaded->added_faces;
    }
    prepare(state);
    redraw_panels(state);
}

bool rebuild_from_source_image(ProgramState& state) {
    Mesh& mesh = state.mesh;
    return build_mesh_from_image(mesh.source_image, mesh.source_is_text, false, mesh, make_feedback(state));
}

}  // namespace

void load_object_with_dialog(ProgramState& state, LoadMode mode) {
    load_object_from(state, open_file_dialog(state.platform, DialogKind::object), mode);
}

void load_dropped_object(ProgramState& state, const std::string& path) {
    load_object_from(state, path, LoadMode::replace);
}

void drop_analyses(ProgramState& state) {
    ControlPanel& panel = state.panel;
    drop_analysis_results(state.mesh, {button(panel, ButtonId::mark_inner_vertices).current,
                                       button(panel, ButtonId::search_chunks).current,
                                       button(panel, ButtonId::mark_collided_edges).current});
}

void switch_current_object(ProgramState& state) {
    remember_object_for_undo(state);
    Mesh& mesh = state.mesh;
    mesh.merged_vertex_count = 0;
    mesh.merged_face_count = 0;
    drop_analyses(state);
    redraw_panels(state);
    Feedback feedback = make_feedback(state);
    bool built = false;
    switch (choice(state.panel, ButtonId::current_object)) {
        case 1: built = build_heart(mesh, feedback); break;
        case 2: built = build_tetrahedron(mesh, feedback); break;
        default: built = rebuild_from_source_image(state); break;
    }
    if (built) prepare(state);
}

void load_texture_with_dialog(ProgramState& state) {
    std::optional<std::string> path = open_file_dialog(state.platform, DialogKind::raw_texture);
    if (!path) return;
    if (!load_raw_texture_file(*path, state.maps)) {
        show_message_box(state.platform, raw_file_error_text, BoxIcon::none);
        return;
    }
    invalidate_window(state.platform);
}

namespace {

const char* save_failure_reason(SaveOutcome outcome) {
    switch (outcome) {
        case SaveOutcome::refused: return "something other than a regular file has this name.";
        case SaveOutcome::write_failed: return "it cannot be written here.";
        default: return nullptr;
    }
}

// True when the file was written or not needed; otherwise a message box names it.
bool check_saved(ProgramState& state, const char* name, SaveOutcome outcome) {
    const char* reason = save_failure_reason(outcome);
    if (reason == nullptr) return outcome == SaveOutcome::written || outcome == SaveOutcome::not_needed;
    std::string text = std::string(name) + " not written: " + reason;
    show_message_box(state.platform, text.c_str(), BoxIcon::error);
    return false;
}

std::string current_folder() {
    std::error_code failure;
    std::filesystem::path folder = std::filesystem::current_path(failure);
    return failure ? std::string(".") : folder.string();
}

// The strip holds 61 characters: a long folder keeps its last part, which says most.
std::string fitted_to_strip(const std::string& text) {
    constexpr std::size_t strip_characters = (progress_width - 5) / 8;
    if (text.size() <= strip_characters) return text;
    return "..." + text.substr(text.size() - (strip_characters - 3));
}

}  // namespace

void save_object(ProgramState& state) {
    SaveReport report = save_object_files(state.mesh, ".", make_feedback(state));
    bool saved = check_saved(state, "object.asc", report.asc_file);
    saved = check_saved(state, "object.3ds", report.file_3ds) && saved;
    saved = check_saved(state, "chunks.bin", report.chunk_file) && saved;
    if (!saved) return;
    std::string text = "Saved in " + current_folder();
    show_progress(state, fitted_to_strip(text).c_str());
    report_status(state.platform, text);
}

}  // namespace veltrana
