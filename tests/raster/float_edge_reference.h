#pragma once
// The float generation's edge walk written out plainly, for the tests that check the
// rasterizers against a pixel-by-pixel transcription: x in 10 fraction bits, six float
// attributes stepped by their difference over the rows.

namespace veltrana::testing {

// Attributes in the order nx, ny, nz, z, u, v.
inline constexpr int attribute_count = 6;

struct RefVertex {
    int x, y;
    float a[attribute_count];
};

struct RefEdge {
    int x, x_step;
    float a[attribute_count], step[attribute_count];
};

inline RefEdge ref_edge(const RefVertex& from, const RefVertex& to) {
    RefEdge e{from.x * 1024, 0, {}, {}};
    int dy = to.y - from.y;
    for (int i = 0; i < attribute_count; ++i) {
        e.a[i] = from.a[i];
        e.step[i] = dy == 0 ? 0.0f : (to.a[i] - from.a[i]) / static_cast<float>(dy);
    }
    if (dy != 0) e.x_step = (to.x - from.x) * 1024 / dy;
    return e;
}

inline void ref_step(RefEdge& e) {
    e.x += e.x_step;
    for (int i = 0; i < attribute_count; ++i) e.a[i] += e.step[i];
}

}  // namespace veltrana::testing
