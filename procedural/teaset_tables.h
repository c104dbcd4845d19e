#pragma once
// The published teapot, teacup and teaspoon: bicubic patches of 16 control point numbers
// (4 rows of 4, 0-based) over tables of x, y, z points, in the published order.
#include <cstdint>

#include "scene/mesh.h"

namespace veltrana {

struct TeasetTable {
    const uint16_t (*patches)[16];
    uint32_t patch_count;
    const Float3* points;
    uint32_t point_count;
};

extern const TeasetTable teapot_table;    // 32 patches on 306 points
extern const TeasetTable teacup_table;    // 26 patches on 251 points
extern const TeasetTable teaspoon_table;  // 16 patches on 256 points

}  // namespace veltrana
