#pragma once
// The frame's view of the program state: the records a frame works on and the panel's
// current choices it reads, taken afresh for every frame.
#include "app/program_state.h"
#include "pipeline/frame_state.h"

namespace veltrana {

FrameSettings frame_settings(const ControlPanel& panel);
FrameState frame_state(ProgramState& state);

// One frame of the current object, or only its overlays, with the current settings.
void render_frame(ProgramState& state);
// The frame drawn straight into the window's copy of the view as well, where nothing else is
// drawn over it: true when that copy holds it, so that it needs no presenting.
bool render_frame_shown(ProgramState& state);
void draw_overlays(ProgramState& state);

}  // namespace veltrana
