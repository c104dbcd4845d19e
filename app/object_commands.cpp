#include "app/object_commands.h"

#include <filesystem>
#include <system_error>

#include "app/object_upkeep.h"
#include "app/panel_input.h"
#include "app/program_state.h"
#include "app/read_outs.h"
#include "app/undo.h"
#include "platform/files.h"
#include "scene/builtin_objects.h"
#include "scene/object_model.h"
#include "scene/object_writers.h"
#include "scene/raw_texture.h"

namespace veltrana {

namespace {

// The file part of a load: the new object, prepared, or nothing. Every failure is shown (the
// file's or "Memory fail.") and leaves the current object as it was; a file that cannot be
// read, and a FIFO, device or folder, are refused as a file that is not an object is.
std::optional<LoadResult> load_3ds_file(ProgramState& state, const std::string& path, LoadMode mode, Mesh& loaded) {
    std::vector<uint8_t> image;
    ReadFault fault = read_whole_file(path, image);
    if (fault == ReadFault::no_memory) {
        report_failure(make_feedback(state), memory_fail_text);
        return std::nullopt;
    }
    if (fault != ReadFault::none) {
        show_message_box(state.platform, object_file_error_text, BoxIcon::none);
        return std::nullopt;
    }
    LoadResult result = build_loaded_object(state.mesh, std::move(image), mode, loaded, make_feedback(state));
    if (result.status == LoadStatus::rejected) {
        show_message_box(state.platform, object_file_error_text, BoxIcon::none);
        return std::nullopt;
    }
    if (result.status != LoadStatus::loaded || !prepare_new_object(state, loaded)) return std::nullopt;
    return result;
}

void load_object_from(ProgramState& state, const std::optional<std::string>& path, LoadMode mode) {
    drop_analyses(state);
    Mesh& mesh = state.mesh;
    Mesh loaded;
    std::optional<LoadResult> result = path ? load_3ds_file(state, *path, mode, loaded) : std::nullopt;
    if (result) {
        remember_object_for_undo(state);
        mesh = std::move(loaded);
        invalidate_window(state.platform);
    }
    if (mode == LoadMode::replace) {
        mesh.merged_vertex_count = 0;
        mesh.merged_face_count = 0;
    } else if (result) {
        mesh.merged_vertex_count = result->added_vertices;
        mesh.merged_face_count = result->added_faces;
    }
    redraw_panels(state);
}

// Why an image that was read gave no object.
std::string object_fault(const std::vector<uint8_t>& image) {
    ObjectCounts counts = image_is_text(image) ? pre_scan_asc(image.data(), image.size())
                                               : pre_scan_3ds(image.data(), image.size(), false);
    if (counts.damaged) return "damaged at byte " + std::to_string(counts.damaged_at);
    return "not a 3DS or ASC object";
}

}  // namespace

LoadStatus load_object_file(ProgramState& state, const std::string& path, std::string& reason) {
    Feedback feedback = make_feedback(state);
    std::vector<uint8_t> image;
    ReadFault fault = read_whole_file(path, image);
    if (fault == ReadFault::no_memory) {
        report_failure(feedback, memory_fail_text);
        return LoadStatus::no_memory;
    }
    if (fault != ReadFault::none) {
        reason = read_fault_text(fault);
        return LoadStatus::rejected;
    }
    bool is_text = image_is_text(image);
    Mesh fresh;
    LoadStatus built = build_object_from_image(image, is_text, !is_text, fresh, feedback);
    if (built == LoadStatus::rejected) reason = object_fault(image);
    if (built != LoadStatus::loaded) return built;
    if (!prepare_new_object(state, fresh)) return LoadStatus::no_memory;
    fresh.source_image = std::move(image);
    fresh.source_is_text = is_text;
    state.mesh = std::move(fresh);
    return LoadStatus::loaded;
}

void load_object_with_dialog(ProgramState& state, LoadMode mode) {
    load_object_from(state, open_file_dialog(state.platform, DialogKind::object), mode);
}

void load_dropped_object(ProgramState& state, const std::string& path) {
    load_object_from(state, path, LoadMode::replace);
}

void switch_current_object(ProgramState& state) {
    remember_object_for_undo(state);
    Mesh& mesh = state.mesh;
    mesh.merged_vertex_count = 0;
    mesh.merged_face_count = 0;
    drop_analyses(state);
    redraw_panels(state);
    Feedback feedback = make_feedback(state);
    Mesh fresh;
    bool built = false;
    switch (choice(state.panel, ButtonId::current_object)) {
        case 1: built = build_heart(fresh, feedback) && prepare_new_object(state, fresh); break;
        case 2: built = build_tetrahedron(fresh, feedback) && prepare_new_object(state, fresh); break;
        default: rebuild_from_source_image(state); return;
    }
    if (built) install_mesh(fresh, mesh);
}

void load_texture_with_dialog(ProgramState& state) {
    std::optional<std::string> path = open_file_dialog(state.platform, DialogKind::raw_texture);
    if (!path) return;
    switch (load_raw_texture_file(*path, state.maps)) {
        case RawLoad::loaded: break;
        case RawLoad::rejected: show_message_box(state.platform, raw_file_error_text, BoxIcon::none); return;
        case RawLoad::no_memory: report_failure(make_feedback(state), memory_fail_text); return;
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
