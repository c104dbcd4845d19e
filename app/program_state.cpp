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


}  // namespace

void start_frame_workers(WorkerPool& pool) {
    start_worker_pool(pool, threads_within_address_space(std::max(usable_processor_count(), 4) - 1));
}

void build_start_up_maps(const Lights& lights, SurfaceMaps& maps, RandomState& random) {
    build_environment_map(lights, maps.environment_map);
    build_light_map(lights, maps.light_map);
    build_bump_map(BumpSource::random, maps.surface_texture, random, maps.bump_map);
    generate_texture(TextureKind::stripes, maps.surface_texture);
    fill_fur_layers(maps.fur_layers, random);
}

bool initialise_program_state(ProgramState& state, int screen_width, int screen_height, StartUpParts parts) {
    state.layout = make_screen_layout(screen_width, screen_height);
    const ScreenLayout& layout = state.layout;
    if (!allocate_view_buffers(state.view, layout.view_width, layout.view_height)) return false;
    state.work_area = {7.0f, 7.0f, static_cast<float>(layout.view_width - 7), static_cast<float>(layout.view_height - 7)};
    state.zoom_scale = static_cast<float>(layout.view_height / 2);
    state.pipe.segments = pipe_segments_of_choice(choice(state.panel, ButtonId::long_pipe_segments));
    init_pipe_points(state.pipe.points.data(), state.pipe.segments);
    normalise_shadow_plane(state.shadow_plane);
    normalise_lights(state.lights);
    if (parts.maps) build_start_up_maps(state.lights, state.maps, state.random);
    if (parts.workers) start_frame_workers(state.pool);
    return true;
}

Feedback make_feedback(ProgramState& state) { return {&state, progress_to_window, failure_to_window}; }

}  // namespace veltrana
