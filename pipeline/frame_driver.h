#pragma once
// One complete picture of the current Mesh into the FrameBuffer.
#include <cstdint>

#include "pipeline/view_buffers.h"

namespace veltrana {

struct ProgramState;

DepthFormat frame_depth_format(uint32_t mode, bool ray_shadows_on);
void render_frame(ProgramState& state);

// Steps of the frame, exposed for tests and benchmarks.
void clear_view_buffers(ProgramState& state, uint32_t mode, bool ray_shadows_on);
void transform_vertices(ProgramState& state);
void centre_view_positions(ProgramState& state);
void run_band_workers(ProgramState& state, uint32_t mode, bool ray_shadows_on);

}  // namespace veltrana
