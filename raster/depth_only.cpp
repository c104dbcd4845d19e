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

// A span's cells and the depth of its first one; each next cell's depth is one step more.
struct DepthSpan {
    float* cells;
    int32_t count;
    float z, step;
};

float nearer(float z, float stored) { return z < stored ? z : stored; }  // minss: no branch to mispredict

void fill_span(const DepthSpan& span, int32_t from, float z) {
    for (int32_t x = from; x < span.count; ++x) {
        span.cells[x] = nearer(z, span.cells[x]);
        z += span.step;
    }
}

// Four spans side by side: each depth takes the same additions as it would alone, and the
// fill keeps minima, so the cells end as after filling the spans one by one; the four chains
// of additions overlap instead of waiting for each other.
void fill_four_spans(const DepthSpan (&s)[4]) {
    float* const c0 = s[0].cells;
    float* const c1 = s[1].cells;
    float* const c2 = s[2].cells;
    float* const c3 = s[3].cells;
    float z0 = s[0].z, z1 = s[1].z, z2 = s[2].z, z3 = s[3].z;
    const float d0 = s[0].step, d1 = s[1].step, d2 = s[2].step, d3 = s[3].step;
    const int32_t common = std::min({s[0].count, s[1].count, s[2].count, s[3].count});
    for (int32_t x = 0; x < common; ++x) {
        c0[x] = nearer(z0, c0[x]);
        c1[x] = nearer(z1, c1[x]);
        c2[x] = nearer(z2, c2[x]);
        c3[x] = nearer(z3, c3[x]);
        z0 += d0, z1 += d1, z2 += d2, z3 += d3;
    }
    fill_span(s[0], common, z0);
    fill_span(s[1], common, z1);
    fill_span(s[2], common, z2);
    fill_span(s[3], common, z3);
}

// Spans gathered four at a time from the rows of one triangle.
struct SpanQueue {
    DepthSpan spans[4];
    int size = 0;
};

void flush(SpanQueue& queue) {
    if (queue.size == 4) fill_four_spans(queue.spans);
    else
        for (int j = 0; j < queue.size; ++j) fill_span(queue.spans[j], 0, queue.spans[j].z);
    queue.size = 0;
}

void queue_depth_span(const DepthTarget& target, int32_t y, int32_t x_l, float z_l, int32_t x_r, float z_r,
                      SpanQueue& queue) {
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
    if (x_r <= x_l) return;
    float* row = target.depth + static_cast<std::size_t>(y) * static_cast<std::size_t>(target.width);
    queue.spans[queue.size++] = {row + x_l, x_r - x_l, z_l, step};
    if (queue.size == 4) flush(queue);
}

void walk_depth_rows(const DepthTarget& target, DepthEdge& long_edge, DepthEdge& short_edge, int32_t y_from,
                     int32_t y_to, SpanQueue& queue) {
    for (int32_t y = y_from; y < y_to; ++y) {
        queue_depth_span(target, y, long_edge.x >> x_bits, long_edge.z, short_edge.x >> x_bits, short_edge.z, queue);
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
    SpanQueue queue;
    walk_depth_rows(target, long_edge, short_edge, v[0].y, v[1].y, queue);
    short_edge = depth_edge(v[1], v[2]);
    walk_depth_rows(target, long_edge, short_edge, v[1].y, v[2].y, queue);
    flush(queue);
}

}  // namespace veltrana
