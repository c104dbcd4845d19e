#pragma once
// Order-independent transparency with per-pixel fragment lists: every face's depths are
// counted per pixel, storage for exactly that many depths is taken, each pixel's run is
// filled with its nearest depths in order, and every face then adds its light to the
// pixel weighted by the layer it lies in. The storage lives for one frame only.
#include <cstddef>
#include <memory>

#include "pipeline/band_inputs.h"
#include "scene/feedback.h"

namespace veltrana {

inline constexpr int peeling_shaded_layers = 10;  // deeper layers add nothing
inline constexpr uint8_t peeling_count_limit = 255;

// Storage for `count` depths, or empty when it cannot be had.
using FragmentStorageSource = std::unique_ptr<float[]> (*)(std::size_t count);
std::unique_ptr<float[]> take_fragment_storage(std::size_t count);

struct PeelingFrame {
    std::size_t fragments = 0;  // the count pass's total: the depths of storage requested
    bool drawn = false;         // the storage was had and the layers were shaded
};

// The whole mode-20 part of a frame over the tiles of `run_tiles`, every face of each tile's
// list in order, no culling. Layer counts go to the LayerCountBuffer and the runs' starts to
// the AuxBuffer. With nothing on screen no storage is requested; when it cannot be had,
// "Memory fail." is reported and the frame keeps its cleared background.
PeelingFrame draw_depth_peeling(const BandInputs& inputs, const TileRunner& run_tiles, const Feedback& feedback,
                                FragmentStorageSource storage = take_fragment_storage);

}  // namespace veltrana
