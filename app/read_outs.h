#pragma once
// The statistics panel, the placement pad and the progress strip.

namespace veltrana {

struct ProgramState;

void draw_statistics(ProgramState& state);      // redraws and presents
void draw_placement_pad(ProgramState& state);   // redraws; callers present
void present_placement_pad(ProgramState& state);
// Clears the column right of the view and draws the panel, the statistics and the pad in their
// places, as after a change of the layout.
void present_side_column(ProgramState& state);
void show_progress(ProgramState& state, const char* text);  // presents it at once, during a command
void present_progress_strip(ProgramState& state, const char* text);  // shown with the next flush
void present_view(ProgramState& state);  // the FrameBuffer at (0, 30)

}  // namespace veltrana
