#pragma once
// Whether points are finite, and the box that holds them.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "geometry/records.h"

namespace veltrana {

inline bool is_finite_point(const Float3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

inline bool all_points_finite(const Float3* points, std::size_t count) {
    return std::all_of(points, points + count, is_finite_point);
}

struct Box {
    Float3 low, high;
};

// The smallest box around `count` >= 1 points.
inline Box bounding_box(const Float3* points, std::size_t count) {
    Box box{points[0], points[0]};
    for (std::size_t i = 1; i < count; ++i) {
        const Float3& p = points[i];
        box.low = {std::min(box.low.x, p.x), std::min(box.low.y, p.y), std::min(box.low.z, p.z)};
        box.high = {std::max(box.high.x, p.x), std::max(box.high.y, p.y), std::max(box.high.z, p.z)};
    }
    return box;
}

}  // namespace veltrana
