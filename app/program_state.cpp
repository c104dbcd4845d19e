#include "app/program_state.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "app/procedural_commands.h"
#include "app/read_outs.h"
#include "pipeline/fan_out.h"
#include "pipeline/mode_table.h"
#include "pipeline/shadow_pass.h"

namespace veltrana {

namespace {

void progress_to_window(void* context, const char* text) { show_progress(*static_cast<ProgramState*>(context), text); }

void failure_to_window(void* context, const char* text) {
    show_message_box(static_cast<ProgramState*>(context)->platform, text, BoxIcon::error);
}

// The maps side by side, as each depends on none of the others: the bump map draws from the
// start-up random state, and the fur layers seed every layer's draws themselves, leaving the
// state where the program goes on from. False when a map found no memory.
bool build_start_up_maps(ProgramState& state) {
    constexpr MapKind kinds[4] = {MapKind::environment, MapKind::light, MapKind::bump, MapKind::fur};
    std::atomic<bool> built{true};
    fan_out(4, [&](int worker) {
        try {
            build_start_up_map(kinds[worker], state.lights, state.maps);
            if (kinds[worker] == MapKind::bump) build_start_up_map(MapKind::texture, state.lights, state.maps);
        } catch (const std::bad_alloc&) {
            built = false;
        }
    });
    state.random = random_after_fur_layers();
    return built;
}

// Layout, view buffers and the settings that follow from them.
bool lay_out_view(ProgramState& state, int screen_width, int screen_height) {
    state.layout = make_screen_layout(screen_width, screen_height);
    const ScreenLayout& layout = state.layout;
    if (!allocate_view_buffers(state.view, layout.view_width, layout.view_height)) return false;
    state.work_area = {7.0f, 7.0f, static_cast<float>(layout.view_width - 7), static_cast<float>(layout.view_height - 7)};
    restore_start_up_view(state);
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
    return build_start_up_maps(state);
}

StartUpSettings make_start_up_settings(int screen_width, int screen_height) {
    StartUpSettings settings{screen_width, screen_height, make_initial_lights(), random_after_fur_layers()};
    normalise_lights(settings.lights);
    return settings;
}

bool initialise_program_state(ProgramState& state, int screen_width, int screen_height) {
    if (!build_program_state(state, screen_width, screen_height)) return false;
    start_frame_workers(state.pool);
    return true;
}

bool initialise_program_state_like(ProgramState& state, const StartUpSettings& settings) {
    if (!lay_out_view(state, settings.screen_width, settings.screen_height)) return false;
    state.lights = settings.lights;
    state.random = settings.random;
    return true;
}

void restore_start_up_view(ProgramState& state) {
    state.zoom_scale = static_cast<float>(state.layout.view_height / 2);
    RotationState& rotation = state.rotation;
    for (uint32_t& step : rotation.steps) step = 0;
    rotation.custom_dx = rotation.custom_dy = 0;
}

Feedback make_feedback(ProgramState& state) { return {&state, progress_to_window, failure_to_window}; }

}  // namespace veltrana
