#pragma once
// The depth-only picture of one survey view, drawn nearest face first and passing over faces
// hidden behind what is already drawn. The fill keeps minima, so neither the order nor the
// faces passed over change a cell.
#include <cstdint>
#include <vector>

#include "raster/raster.h"
#include "scene/mesh.h"

namespace veltrana {

// A vertex in survey coordinates: its rounded cell and its depth.
struct SurveyPoint {
    ScreenPoint at;
    float z;
};

inline constexpr int32_t depth_tile_size = 16;

// A worker's lists, kept from view to view.
struct NearestFirstScratch {
    std::vector<float> farthest;  // per tile: never nearer than any of its cells
    std::vector<uint8_t> changed;
    std::vector<uint32_t> order;
    std::vector<uint32_t> bucket_start;
};

// Room in the lists for a window of size x size cells and `face_count` faces, so that drawing
// allocates nothing (std::bad_alloc when the memory cannot be had).
void reserve_nearest_first(NearestFirstScratch& scratch, int32_t size, uint32_t face_count);

// Fills `depth` (size x size cells) with the nearest depth of the faces. Every whole tile of
// depth_tile_size cells that the faces reach must hold `far` beforehand.
void draw_depths_nearest_first(const Face* faces, uint32_t face_count, const SurveyPoint* points, int32_t size,
                               float far, float* depth, NearestFirstScratch& scratch);

}  // namespace veltrana
