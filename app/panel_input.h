#pragma once
// Mouse and keys on the control panel, and presenting it.
#include <cstdint>

namespace veltrana {

struct ProgramState;

void draw_control_panel(ProgramState& state);  // redraws and presents the panel and the scroll strip
void present_control_panel(ProgramState& state);
void step_button_by_key(ProgramState& state, uint16_t key);
void panel_press(ProgramState& state, int x, int y);
void panel_scroll_move(ProgramState& state, int y);
void panel_release(ProgramState& state, int x, int y);

}  // namespace veltrana
