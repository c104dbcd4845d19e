#include "app/program_state.h"

#include <algorithm>

#include "app/procedural_commands.h"
#include "app/read_outs.h"
#include "pipeline/shadow_pass.h"

namespace veltrana {

namespace {

void progress_to_window(void* context, const char* text) { show_progress(*static_cast<ProgramState*>(context), text); }

void failure_to_window(void* context, const char* text) {
    show_message_box(static_cast<ProgramState*>(context)->platform, text, BoxIcon::error);
}

void build_start_up_maps(ProgramState& state) {
    build_environment_map(state.lights, state.maps.environment_map);
    build_light_map(state.lights, state.maps.light_map);
    build_bump_map(BumpSource::random, state.maps.surface_texture, state.random, state.maps.bump_map);
    generate_texture(TextureKind::stripes, state.maps.surface_texture);
    fill_fur_layers(state.maps.fur_layers, state.random);
}

// Layout, view buffers and the settings that follow from them.
bool lay_out_view(ProgramState& state, int screen_width, int screen_height) {
    state.layout = make_screen_layout(screen_width, screen_height);
    const ScreenLayout& layout = state.layout;
    if (!allocate_view_buffers(state.view, layout.view_width, layout.view_height)) return false;
    state.work_area = {7.0f, 7.0f, static_cast<float>(layout.view_width - 7), static_cast<float>(layout.view_height - 7)};
    state.zoom_scale = static_cast<float>(layout.view_height / 2);
    state.pipe.segments = pipe_segments_of_choice(choice(state.panel, ButtonId::long_pipe_segments));
    init_pipe_points(state.pipe.points.data(), state.pipe.segments);
    normalise_shadow_plane(state.shadow_plane);
    return true;
}

}  // namespace

// As many threads as the process may use processors, and never fewer than the four bands
// of a quadrant frame (the caller of a run is one of them), as far as the address space
// leaves room for them.
void start_frame_workers(WorkerPool& pool) {
    start_worker_pool(pool, threads_within_address_space(std::max(usable_processor_count(), 4) - 1));
}

bool build_program_state(ProgramState& state, int screen_width, int screen_height) {
    if (!lay_out_view(state, screen_width, screen_height)) return false;
    normalise_lights(state.lights);
    build_start_up_maps(state);
    return true;
}

bool initialise_program_state(ProgramState& state, int screen_width, int screen_height) {
    if (!build_program_state(state, screen_width, screen_height)) return false;
    start_frame_workers(state.pool);
    return true;
}

bool initialise_program_state_like(ProgramState& state, const ProgramState& fresh) {
    if (!lay_out_view(state, fresh.layout.screen_width, fresh.layout.screen_height)) return false;
    state.lights = fresh.lights;
    state.maps = fresh.maps;
    state.random = fresh.random;
    return true;
}

Feedback make_feedback(ProgramState& state) { return {&state, progress_to_window, failure_to_window}; }

}  // namespace veltrana
