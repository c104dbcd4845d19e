/*
 * Turns mouse presses, moves and releases on the control panel into button steps or a scroll drag,
 * and puts the shown part of the panel image on the screen. A press marks the button under it or,
 * on an empty place, starts a drag; the release steps the marked button if the pointer is still
 * over it. The scroll offset is derived from the ScrollDrag record, so update_panel_scroll has to
 * follow each change to that record.
 */
#include "app/panel_input.h"

#include <algorithm>

#include "app/program_state.h"

namespace veltrana {

namespace {

// Client x loses the view width and y gains the scroll offset, which gives the position inside the
// whole panel image.
ControlButton* button_under(ProgramState& state, int x, int y, int lowest_row) {
    if (x < state.layout.view_width || y > lowest_row) return nullptr;
    return hit_button(state.panel, x - state.layout.view_width, y + state.panel.panel_scroll);
}

void update_panel_scroll(ControlPanel& panel) {
    const ScrollDrag& drag = panel.scroll;
    panel.panel_scroll = drag.accumulated + (drag.active ? drag.position_y - drag.origin_y : 0);
}

}  // namespace

void present_control_panel(ProgramState& state) {
    ControlPanel& panel = state.panel;
    int first_row = std::clamp(panel.panel_scroll, 0, panel_max_scroll);
    present_image(state.platform, panel.scroll_strip.data(), scroll_strip_width, scroll_strip_height,
                  scroll_strip_width, state.layout.screen_width - 30, 0);
    present_image(state.platform, panel.image.data() + first_row * panel_image_width, panel_image_width,
                  panel_shown_rows, panel_image_width, state.layout.view_width, 0);
}

void draw_control_panel(ProgramState& state) {
    draw_control_panel_image(state.panel);
    present_control_panel(state);
}

void step_button_by_key(ProgramState& state, uint16_t key) {
    ControlButton* record = find_button_by_key(state.panel, key);
    if (record == nullptr) return;
    step_button(state.panel, *record);
    draw_control_panel(state);
}

void panel_press(ProgramState& state, int x, int y) {
    if (x < state.layout.view_width || y > panel_shown_rows) return;
    if (ControlButton* record = button_under(state, x, y, panel_shown_rows)) {
        draw_pressed_highlight(state.panel, *record);
        record->pressed = 1;
        present_control_panel(state);
        return;
    }
    ScrollDrag& drag = state.panel.scroll;
    if (drag.active) return;
    drag = {true, y, y, drag.accumulated};
    update_panel_scroll(state.panel);
    draw_control_panel(state);
}

void panel_scroll_move(ProgramState& state, int y) {
    ScrollDrag& drag = state.panel.scroll;
    if (!drag.active) return;
    int candidate = drag.accumulated + (y - drag.origin_y);
    // A move that would leave the range 1 to panel_max_scroll is ignored, so the drag keeps its
    // last accepted position.
    if (candidate < 1 || candidate > panel_max_scroll) return;
    drag.position_y = y;
    update_panel_scroll(state.panel);
    draw_control_panel(state);
}

void panel_release(ProgramState& state, int x, int y) {
    ControlPanel& panel = state.panel;
    if (panel.scroll.active) {
        // The distance is added before update_panel_scroll sees an inactive drag, which counts
        // accumulated alone. With 40 accumulated and a drag from 100 to 130, the offset stays at
        // 70.
        panel.scroll.accumulated += panel.scroll.position_y - panel.scroll.origin_y;
        panel.scroll.active = false;
        update_panel_scroll(panel);
    }
    ControlButton* record = button_under(state, x, y, panel_image_height);
    // Only the button marked by the press passes this test; a release over another one steps
    // nothing.
    if (record != nullptr && record->pressed == 1) step_button(panel, *record);
    // A press that ended elsewhere is forgotten, so no later release steps that button.
    for (ControlButton& any : panel.buttons) any.pressed = 0;
    draw_control_panel(state);
}

}  // namespace veltrana
