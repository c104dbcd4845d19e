#pragma once
// Order-independent transparency with per-pixel fragment lists: the pre-pass counts every
// face's fragments per pixel, storage for exactly that many depths is taken, each pixel's
// run is filled with its nearest depths in order, and every face then adds its light to the
// pixel weighted by the layer it lies in. The storage lives for one frame only.
#include <cstddef>

#include "pipeline/frame_state.h"
#include "pipeline/mode_table.h"
#include "platform/memory.h"

namespace veltrana {

// Takes storage for `count` depths; false when it cannot be had.
using FragmentStorageSource = bool (*)(Block<float>& storage, std::size_t count);
bool take_fragment_storage(Block<float>& storage, std::size_t count);

struct PeelingFrame {
    std::size_t fragments = 0;  // the count pass's total: the depths of storage requested
    bool drawn = false;         // the storage was had and the layers were shaded
};

// The peeling walk of a frame whose LayerCountBuffer holds the counts: the runs' starts in
// pixel order (row by row) go to the AuxBuffer, then every tile of the mode's bands puts its
// faces' depths into the runs and draws its faces with the mode's drawer. With nothing
// counted no storage is requested; when it cannot be had, "Memory fail." is reported (once
// for frames that fail in a row, when the frame keeps a notice) and nothing more is drawn:
// the frame shows its cleared view. The storage is given back before this returns.
PeelingFrame draw_peeled_layers(FrameState& frame, const RenderModeEntry& mode, const BandInputs& inputs,
                                const ViewTarget& target, FragmentStorageSource storage = take_fragment_storage);

}  // namespace veltrana
