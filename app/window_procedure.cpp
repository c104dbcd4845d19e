#include "app/window_procedure.h"

#include "app/commands.h"
#include "app/panel_input.h"
#include "app/program_state.h"
#include "app/read_outs.h"

namespace veltrana {

namespace {

void paint(ProgramState& state) {
    draw_control_panel(state);
    present_image(state.platform, state.view.frame.data(), state.view.width, state.view.height, state.view.width, 0,
                  30);
    draw_statistics(state);
    draw_placement_pad(state);
    present_placement_pad(state);
}

bool long_pipe_editing(const ProgramState& state) { return choice(state.panel, ButtonId::long_pipe) == 1; }
bool custom_rotation(const ProgramState& state) { return choice(state.panel, ButtonId::rotary) == 3; }

void left_button_down(ProgramState& state, const Message& m) {
    if (!long_pipe_editing(state) && custom_rotation(state)) {
        state.pointer.rotation_origin_x = m.x;
        state.pointer.rotation_origin_y = m.y;
    }
    panel_press(state, m.x, m.y);
}

void mouse_move(ProgramState& state, const Message& m) {
    panel_scroll_move(state, m.y);
    PointerState& pointer = state.pointer;
    if ((long_pipe_editing(state) || custom_rotation(state)) && pointer.rotation_origin_x != 0) {
        state.rotation.custom_dx = static_cast<uint16_t>(static_cast<uint16_t>(m.x - pointer.rotation_origin_x) >> 2);
        state.rotation.custom_dy = static_cast<uint16_t>(static_cast<uint16_t>(m.y - pointer.rotation_origin_y) >> 2);
    }
}

void left_button_up(ProgramState& state, const Message& m) {
    if (!long_pipe_editing(state)) state.pointer.rotation_origin_x = 0;
    panel_release(state, m.x, m.y);
}

void key_down(ProgramState& state, uint16_t key) {
    step_button_by_key(state, key);
    if (key == vk::escape) post_quit(state.platform, 0);
}

}  // namespace

void window_procedure(ProgramState& state, const Message& message) {
    switch (message.kind) {
        case MessageKind::paint: paint(state); break;
        case MessageKind::left_down: left_button_down(state, message); break;
        case MessageKind::mouse_move: mouse_move(state, message); break;
        case MessageKind::left_up: left_button_up(state, message); break;
        case MessageKind::right_down:
        case MessageKind::right_up: break;
        case MessageKind::destroy: post_quit(state.platform, 0); break;
        case MessageKind::key_down:
            if (message.key == vk::up) return;
            key_down(state, message.key);
            break;
        case MessageKind::quit: return;
    }
    run_command(state);
}

}  // namespace veltrana
