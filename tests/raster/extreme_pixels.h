#pragma once
// The pixels a lone face drew that lie furthest out, for tests that a face's reach and least
// depth never fall short of what its walk draws.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/raster/integer_surface.h"

namespace veltrana::testing {

struct DrawnPixel {
    int x, y;
    int32_t depth;
};

// The face's nearest pixel and its leftmost, rightmost, top and bottom ones.
inline std::vector<DrawnPixel> extreme_pixels(IntegerSurface& drawn) {
    std::vector<DrawnPixel> pixels;
    for (int y = 0; y < drawn.height; ++y)
        for (int x = 0; x < drawn.width; ++x)
            if (drawn.depth_at(x, y) != far_depth) pixels.push_back({x, y, static_cast<int32_t>(drawn.depth_at(x, y))});
    if (pixels.empty()) return {};
    auto least = [&](auto key) {
        return *std::min_element(pixels.begin(), pixels.end(),
                                 [&](const DrawnPixel& a, const DrawnPixel& b) { return key(a) < key(b); });
    };
    return {least([](const DrawnPixel& p) { return p.depth; }), least([](const DrawnPixel& p) { return p.x; }),
            least([](const DrawnPixel& p) { return -p.x; }), least([](const DrawnPixel& p) { return p.y; }),
            least([](const DrawnPixel& p) { return -p.y; })};
}

}  // namespace veltrana::testing
