#pragma once
// The body of every band worker: walks the Mesh for one band and draws each element
// with the current mode's routine from the mode table.
#include <cstdint>

#include "pipeline/band_inputs.h"

namespace veltrana {

struct ProgramState;
struct ViewBuffers;

Band make_band(uint32_t mode, uint32_t band_index, int view_width, int view_height);
BandInputs band_inputs(const ProgramState& state);
ViewTarget view_target(ViewBuffers& view);
void dispatch_band(const BandInputs& inputs, uint32_t mode, uint32_t band_index, ViewTarget& target);

}  // namespace veltrana
