#pragma once
// One complete picture of the current Mesh into the FrameBuffer, as a list of steps.
#include <cstdint>

#include "pipeline/frame_state.h"
#include "pipeline/mode_table.h"

namespace veltrana {

// The row that describes this frame: the chosen mode, or the ray-cast frame while it is on.
const RenderModeEntry& frame_mode(const FrameSettings& settings);

void render_frame(FrameState& frame);

// How the last frame placed the object's vertices in the view, with its scaled rotation.
ObjectPlacement object_placement(const FrameState& frame);

// Steps of the frame, exposed for tests and benchmarks.
void clear_view_buffers(FrameState& frame, const RenderModeEntry& mode);
void turn_object(FrameState& frame);
// Turns the object and centres it in the view in one pass, as turn_object and then
// centre_view_positions would: for frames with nothing to do between the two.
void turn_object_into_view(FrameState& frame);
// The shadow mode's step on the object still centred on the origin: every vertex's point on
// the shadow plane into frame.shadow_points (left null when that memory cannot be had).
void project_planar_shadow(FrameState& frame);
void apply_edit_drag(FrameState& frame);
void centre_view_positions(FrameState& frame);
void draw_bands(FrameState& frame, const RenderModeEntry& mode);

}  // namespace veltrana
