#include "app/object_commands.h"

#include "app/panel_input.h"
#include "app/program_state.h"
#include "app/read_outs.h"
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

// The dialog-driven part of a load; the counts it added, or nothing.
std::optional<LoadResult> load_chosen_3ds_file(ProgramState& state, LoadMode mode) {
    std::optional<std::string> path = open_file_dialog(state.platform, DialogKind::object);
    if (!path) return std::nullopt;
    std::vector<uint8_t> image;
    if (!read_whole_file(*path, image)) return std::nullopt;
    LoadResult result = load_3ds_image(state.mesh, std::move(image), mode, make_feedback(state));
    if (result.status == LoadStatus::rejected) {
        show_message_box(state.platform, object_file_error_text, BoxIcon::none);
        return std::nullopt;
    }
    if (result.status != LoadStatus::loaded) return std::nullopt;
    invalidate_window(state.platform);
    return result;
}

bool rebuild_from_source_image(ProgramState& state) {
    Mesh& mesh = state.mesh;
    return build_mesh_from_image(mesh.source_image, mesh.source_is_text, false, mesh, make_feedback(state));
}

}  // namespace

void drop_analyses(ProgramState& state) {
    ControlPanel& panel = state.panel;
    drop_analysis_results(state.mesh, {button(panel, ButtonId::mark_inner_vertices).current,
                                       button(panel, ButtonId::search_chunks).current,
                                       button(panel, ButtonId::mark_collided_edges).current});
}

void load_object_with_dialog(ProgramState& state, LoadMode mode) {
    drop_analyses(state);
    std::optional<LoadResult> loaded = load_chosen_3ds_file(state, mode);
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

void switch_current_object(ProgramState& state) {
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

void save_object(ProgramState& state) { save_object_files(state.mesh, ".", make_feedback(state)); }

}  // namespace veltrana
