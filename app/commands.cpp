#include "app/commands.h"

#include <algorithm>

#include "app/program_state.h"

namespace veltrana {

namespace {

void paint_mode_name_band_black(ProgramState& state) {
    std::vector<uint32_t> band(static_cast<std::size_t>(state.layout.view_width) * 30, 0u);
    present_image(state.platform, band.data(), state.layout.view_width, 30, state.layout.view_width, 0, 0);
}

void change_render_mode(ProgramState& state) {
    paint_mode_name_band_black(state);
    if (render_mode(state.panel) == 1) build_light_map(state.lights, state.maps.light_map);
}

void execute(ProgramState& state, ButtonId id) {
    switch (id) {
        case ButtonId::zoom_in: state.zoom_scale *= 1.2f; break;
        case ButtonId::zoom_out: state.zoom_scale *= 0.8f; break;
        case ButtonId::draw_model: change_render_mode(state); break;
        default: break;  // a setting only, read where it is used
    }
}

}  // namespace

void run_command(ProgramState& state) {
    uint16_t id = state.panel.last_command_id;
    if (id == 0) return;
    execute(state, static_cast<ButtonId>(id));
    state.panel.last_command_id = 0;
}

}  // namespace veltrana
