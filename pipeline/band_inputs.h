#pragma once
// What one band's drawing reads and what it writes. Band work sees the object, maps and
// lights only as const; the pixels it may change come through the writable ViewTarget.
#include <cstdint>
#include <functional>
#include <span>

#include "raster/depth_blocks.h"
#include "raster/raster.h"
#include "scene/lights.h"
#include "scene/mesh.h"
#include "scene/surface_maps.h"

namespace veltrana {

struct WideFaceBvh;

struct BandInputs {
    const Mesh& mesh;
    const SurfaceMaps& maps;
    const Lights& lights;
    const float* shadow_plane;  // four floats
    bool culling;               // "culling" is "on": faces facing away are dropped
    int view_width;
    int view_height;
    const Float3* shadow_points = nullptr;  // each vertex's point on the shadow plane, uncentred
    // The ray-cast frame's hierarchy over the view positions; without one its shadow rays
    // test every face.
    const WideFaceBvh* shadow_faces = nullptr;
};

struct ViewTarget {
    uint32_t* frame;
    uint32_t* depth;  // one word per pixel, four in the four-layer modes
    uint32_t* aux;
    uint32_t* shadow_mask;
    uint8_t* layer_count;
    int width;
    int height;
    float* fragment_lists = nullptr;  // the depth-peeling runs, while a frame has them
    DepthBlocks* depth_blocks = nullptr;  // the tile's, while a tile of a mode that keeps them is drawn
    uint32_t owner = 0;  // the face's place in its tile's list, as the two-pass modes mark the pixels it owns
};

// `band` is the band of the mode's layout that the work belongs to; `tile` is the part of it
// (some of its rows, all of its columns) this call may write. Values computed from the band's
// edges (the quadrant's left clip, the fur's border) use `band`; every write stays in `tile`.
struct TileArea {
    Band band;
    Band tile;
};

inline PixelTarget pixel_target(const ViewTarget& target) {
    return {target.frame, target.depth, target.width, target.height};
}

// The second word plane of the depth buffer: the face that owns each pixel, left by the
// depth-only walk of the modes that shade the owned fragments only.
inline uint32_t* pixel_owners(const ViewTarget& target) {
    return target.depth + static_cast<std::size_t>(target.width) * static_cast<std::size_t>(target.height);
}

// Rows y_first .. y_end - 1 and columns x_first .. x_last an element may write.
struct ElementReach {
    int32_t y_first, y_end;
    int32_t x_first, x_last;
};

using ReachOf = ElementReach (*)(const BandInputs& inputs, uint32_t index);

// Draws face, edge or vertex `index` of the walk into the tile.
using ElementDrawer = void (*)(const BandInputs& inputs, const TileArea& area, uint32_t index, ViewTarget& target);

// A pass over the tiles: called once per tile with the indices of the elements (faces, edges
// or vertices) that may touch it, in walk order; tiles run in parallel, each on its own copy
// of the target.
using TileJob = std::function<void(const TileArea& area, std::span<const uint32_t> elements, ViewTarget& target)>;
// Runs one job over every tile of the frame and returns when all tiles are done.
using TileRunner = std::function<void(const TileJob& job)>;

}  // namespace veltrana
