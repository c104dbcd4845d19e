#pragma once
// Mouse and keys on the control panel, and presenting it.
#include <cstdint>

namespace veltrana {

struct ProgramState;
struct ControlButton;

void draw_control_panel(ProgramState& state);  // redraws and presents the panel and its scroll bar
void present_control_panel(ProgramState& state);
void step_button_by_key(ProgramState& state, uint16_t key);
void panel_press(ProgramState& state, int x, int y);
void panel_scroll_move(ProgramState& state, int y);
void panel_release(ProgramState& state, int x, int y);
// Scrolls the panel a row per notch (positive: towards the top) when the pointer is over the
// panel or its scroll bar; false, leaving the panel alone, elsewhere.
bool panel_wheel(ProgramState& state, int x, int y, int notches);

// The button under a client point of the shown panel; nullptr for none.
ControlButton* button_at(ProgramState& state, int x, int y);
// The client point at the middle of the button; false when its row is not shown.
bool button_centre(const ProgramState& state, const ControlButton& record, int& x, int& y);
// The wheel notches that bring the button's row into view (0 when it is shown).
int notches_to_show(const ProgramState& state, const ControlButton& record);
// Scrolls the panel as little as brings the button's row into view; presenting is the caller's.
void scroll_panel_to_show(ProgramState& state, const ControlButton& record);

}  // namespace veltrana
