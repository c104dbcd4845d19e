#pragma once
// The program's state as the benchmarks of a frame's steps use it: the 1920 x 1080 screen's
// 1488 x 980 view, pyramob where the shared models are present (else the generated torus),
// turned to a fixed step, in the given mode.
#include <memory>

#include "app/program_state.h"
#include "platform/platform.h"

namespace veltrana {

// Null when the backend cannot open (no display for a window).
std::unique_ptr<ProgramState> make_stage_state(uint32_t mode, BackendKind backend = BackendKind::headless);

}  // namespace veltrana
