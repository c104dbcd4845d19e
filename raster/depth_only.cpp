// Depth-only fill: x with 10 fraction bits, float depth stepped per row and per pixel.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "raster/raster.h"

namespace veltrana {

namespace {

constexpr int x_bits = 10;

struct DepthVertex {
    int32_t x, y;
    float z;
};

struct DepthEdge {
    int32_t x;  // x_bits fraction bits
    float z;
    int32_t x_step;
    float z_step;
};

DepthEdge depth_edge(const DepthVertex& from, const DepthVertex& to) {
    DepthEdge edge{from.x * (1 << x_bits), from.z, 0, 0.0f};
    int32_t dy = to.y - from.y;
    if (dy != 0) {
        edge.x_step = (to.x - from.x) * (1 << x_bits) / dy;
        edge.z_step = (to.z - from.z) / static_cast<float>(dy);
    }
    return edge;
}

void step_edge(DepthEdge& edge) {
    edge.x += edge.x_step;
    edge.z += edge.z_step;
}

struct DepthTarget {
    float* depth;
    int32_t width;
    int32_t row_start, row_end;  // rows 1 up to height - 1, limited to the caller's rows
};

void fill_depth_span(const DepthTarget& target, int32_t y, int32_t x_l, float z_l, int32_t x_r, float z_r) {
    if (y < target.row_start || y >= target.row_end) return;
    if (x_l > x_r) {
        std::swap(x_l, x_r);
        std::swap(z_l, z_r);
    }
    if (x_l == x_r || x_l >= target.width || x_r <= 0) return;
    float step = (z_r - z_l) / static_cast<float>(x_r - x_l);
    int32_t limit = target.width;
    if (x_l < 1) {
        z_l = z_l + step * static_cast<float>(-x_l);
        x_l = 0;
        limit = target.width - 1;
    }
    x_r = std::min(x_r, limit);
    float* cell = target.depth + static_cast<std::size_t>(y) * static_cast<std::size_t>(target.width);
    float z = z_l;
    for (int32_t x = x_l; x < x_r; ++x) {
        if (z < cell[x]) cell[x] = z;
        z += step;
    }
}

void walk_depth_rows(const DepthTarget& target, DepthEdge& long_edge, DepthEdge& short_edge, int32_t y_from,
                     int32_t y_to) {
    for (int32_t y = y_from; y < y_to; ++y) {
        fill_depth_span(target, y, long_edge.x >> x_bits, long_edge.z, short_edge.x >> x_bits, short_edge.z);
        step_edge(long_edge);
        step_edge(short_edge);
    }
}

}  // namespace

void draw_depth_only_triangle(ScreenPoint p0, ScreenPoint p1, ScreenPoint p2, float z0, float z1, float z2,
                              uint32_t width, uint32_t height, float* depth, const Band& rows) {
    if (p0.x < 0 && p1.x < 0 && p2.x < 0) return;
    if (p0.y < 0 && p1.y < 0 && p2.y < 0) return;
    DepthVertex v[3] = {{p0.x, p0.y, z0}, {p1.x, p1.y, z1}, {p2.x, p2.y, z2}};
    for (;;) {  // ascending rows; equal rows keep their order
        if (v[0].y > v[1].y) std::swap(v[0], v[1]);
        if (v[1].y <= v[2].y) break;
        std::swap(v[1], v[2]);
    }
    DepthTarget target{depth, static_cast<int32_t>(width), std::max<int32_t>(1, rows.row_start),
                       std::min<int32_t>(static_cast<int32_t>(height) - 1, rows.row_end)};
    if (v[0].y >= target.row_end || v[2].y <= target.row_start) return;
    DepthEdge long_edge = depth_edge(v[0], v[2]);
    DepthEdge short_edge = depth_edge(v[0], v[1]);
    walk_depth_rows(target, long_edge, short_edge, v[0].y, v[1].y);
    short_edge = depth_edge(v[1], v[2]);
    walk_depth_rows(target, long_edge, short_edge, v[1].y, v[2].y);
}

}  // namespace veltrana
