/*
 * Runs the panel command whose id waits in last_command_id. run_command wraps execute in
 * run_reported, which tallies the object before and after and posts the report, and then clears
 * the id. execute sends the id either to the object, mesh and survey commands or to the small
 * helpers here, which rebuild what a new choice makes stale: light maps, texture coordinates,
 * texture and bump map. The button's choice must already be the new one when this runs, because
 * the helpers read it from the panel.
 */
#include "app/commands.h"

#include <algorithm>

#include "app/command_reports.h"
#include "app/mesh_commands.h"
#include "app/frame_inputs.h"
#include "app/object_commands.h"
#include "app/panel_input.h"
#include "app/procedural_commands.h"
#include "app/program_state.h"
#include "app/read_outs.h"
#include "app/side_layout.h"
#include "app/survey_commands.h"
#include "meshops/vertex_cleanup.h"
#include "pipeline/shadow_pass.h"

namespace veltrana {

namespace {

// Indexed by the choice of displacement_factor, so that button may have no more choices than there
// are entries here.
constexpr uint32_t displacement_divisors[] = {6800, 13000, 30000, 60000};
constexpr uint8_t normal_care_on = 1;

// A step that would pass a bound stops at it.
void zoom_by(ProgramState& state, float factor) {
    state.zoom_scale = std::clamp(state.zoom_scale * factor, least_zoom_scale, most_zoom_scale);
}

// The band across the window above the view and the panel. Without the memory for it, the old
// name stays until the next pass writes the new one.
void paint_mode_name_band_black(ProgramState& state) {
    Block<uint32_t> band;
    int width = state.layout.client_width();
    if (!allocate_block(band, static_cast<std::size_t>(width) * top_band_height)) return;
    present_image(state.platform, band.data(), width, top_band_height, width, 0, 0);
}

void change_render_mode(ProgramState& state) {
    paint_mode_name_band_black(state);
    // Mode 1 gets a light map built from the present lights as it is entered; switching to another
    // mode builds nothing.
    if (render_mode(state.panel) == 1) build_light_map(state.lights, state.maps.light_map);
}

// Recomputes the coordinates of the whole object from its positions, so tex_coords must already
// have room for vertex_count entries.
void recompute_tex_coords(ProgramState& state) {
    Mesh& mesh = state.mesh;
    compute_tex_coords(current_projection(state.panel), mesh.positions.data(), mesh.vertex_count,
                       mesh.tex_coords.data());
}

// The order matters: the records are drawn at random, normalised and given positions before the
// two maps are built from them. A map built earlier would show unfinished lights.
void random_lights(ProgramState& state) {
    randomize_lights(state.lights, state.random);
    normalise_light_records(state.lights);
    derive_light_positions(state.lights);
    build_light_map(state.lights, state.maps.light_map);
    build_environment_map(state.lights, state.maps.environment_map);
}

// The choice is cast straight to BumpSource, so the button's choices must keep the order of that
// enum. The same holds for TextureKind in regenerate_texture.
void rebuild_bump_map(ProgramState& state) {
    build_bump_map(static_cast<BumpSource>(choice(state.panel, ButtonId::bumps)), state.maps.surface_texture,
                   state.random, state.maps.bump_map);
}

void regenerate_texture(ProgramState& state) {
    generate_texture(static_cast<TextureKind>(choice(state.panel, ButtonId::texture)), state.maps.surface_texture);
    // The bump map takes the surface texture as an input, so it is rebuilt after the new texture
    // is in place.
    rebuild_bump_map(state);
}

// The pad may take the statistics' place and the panel fewer rows: the button stays in view.
void show_merge_placement(ProgramState& state) {
    // Scrolls first, so that the column is drawn with the button already in view.
    scroll_panel_to_show(state, button(state.panel, ButtonId::next_merge_edit));
    present_side_column(state);
}

// Turned on: the one ray-cast frame, kept on screen while the button stays on.
void cast_shadows(ProgramState& state) {
    // Turning the button off ends here, with no frame drawn by this command.
    if (choice(state.panel, ButtonId::ray_shadows) != 1) return;
    // Shown before the frame is rendered, so the user has a message to read during the wait.
    show_progress(state, "Calculating ray casted shadows ..");
    render_frame(state);
}

// Turns the two panel choices into the values the command takes: a tolerance from the table and a
// flag for the care of normals.
void remove_redundant_vertices(ProgramState& state) {
    remove_redundant_vertices_command(state,
                                      redundant_vertex_tolerances[choice(state.panel, ButtonId::approximation_tolerance)],
                                      choice(state.panel, ButtonId::normal_care) == normal_care_on);
}

void execute(ProgramState& state, ButtonId id) {
    switch (id) {
        // The two steps are not exact opposites: 1.2 times 0.8 is 0.96, so zooming in and then out
        // leaves the view 4 percent smaller.
        case ButtonId::zoom_in: zoom_by(state, 1.2f); break;
        case ButtonId::zoom_out: zoom_by(state, 0.8f); break;
        case ButtonId::tex_mapping: recompute_tex_coords(state); break;
        case ButtonId::random_light: random_lights(state); break;
        case ButtonId::draw_model: change_render_mode(state); break;
        case ButtonId::bumps: rebuild_bump_map(state); break;
        case ButtonId::texture: regenerate_texture(state); break;
        case ButtonId::save_object: save_object(state); break;
        case ButtonId::current_object: switch_current_object(state); break;
        case ButtonId::random_shadow: randomize_shadow(state.lights, state.shadow_plane, state.random); break;
        case ButtonId::set_texture_colour:
            // Choice 0 gives white, any other choice black.
            state.displacement_mask_colour = choice(state.panel, id) == 0 ? 0xFFFFFFu : 0u;
            break;
        case ButtonId::displacement_factor:
            state.displacement_divisor = displacement_divisors[choice(state.panel, id)];
            break;
        case ButtonId::bezier_surface: choose_bezier_object(state); break;
        case ButtonId::long_pipe: long_pipe_command(state); break;
        case ButtonId::long_pipe_segments: pipe_segments_command(state); break;
        case ButtonId::long_pipe_quality: pipe_quality_command(state); break;
        case ButtonId::do_displacement: displace_by_texture(state); break;
        case ButtonId::do_triangulation: triangulate_in_work_area(state); break;
        case ButtonId::clip_faces: clip_to_work_area(state); break;
        case ButtonId::search_chunks: search_chunks(state); break;
        case ButtonId::delete_chunk: clean_up_deleted_chunks(state); break;
        case ButtonId::remove_unused_vertices: remove_unused_vertices_command(state); break;
        case ButtonId::remove_redundant_vertices: remove_redundant_vertices(state); break;
        case ButtonId::remove_cracks: remove_cracks_command(state); break;
        case ButtonId::mark_collided_edges: mark_collided_edges(state); break;
        case ButtonId::smooth_inside_edges: smooth_inside_edges_command(state); break;
        case ButtonId::remove_inside_faces: remove_inside_faces_command(state); break;
        case ButtonId::crop_front: crop_front_command(state); break;
        case ButtonId::mark_inner_vertices: mark_inner_vertices_command(state); break;
        case ButtonId::tessellate_inner: tessellate_inner_command(state); break;
        case ButtonId::remove_inner_not_on_edges: remove_inner_faces_command(state); break;
        case ButtonId::ray_shadows: cast_shadows(state); break;
        case ButtonId::next_merge_edit: show_merge_placement(state); break;
        default: break;  // a setting only, read where it is used
    }
}

}  // namespace

void run_command(ProgramState& state) {
    uint16_t id = state.panel.last_command_id;
    // Zero means that no command is waiting, so no button may have the id 0.
    if (id == 0) return;
    auto command = static_cast<ButtonId>(id);
    run_reported(state, report_kind_of(command), button_label(state.panel, command),
                 [&] { execute(state, command); });
    // Without this the next call would run the same command again.
    state.panel.last_command_id = 0;
}

}  // namespace veltrana
