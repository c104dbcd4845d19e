#include "pipeline/depth_pre_pass.h"

#include <algorithm>

#include "pipeline/vertex_inputs.h"
#include "raster/float_walk.h"

namespace veltrana {

namespace {

using DepthLanes = FloatLanes<1>;

float lane_depth(const DepthLanes& lanes) { return _mm_cvtss_f32(lanes.group[0]); }

// The pixels of one span of a pre-pass: `count` from `index`, the first at depth `z`, and
// each next one `step` on from the one before.
struct DepthRun {
    std::size_t index;
    int32_t count;
    float z, step;
};

// A span of the pre-passes on row y: rows 1 up to H - 1 only; a span starting left of
// column 1 starts at column 0 and stops before column W - 1, any other stops at W. The
// depth advances by one step per pixel from the span's clipped start, also over the
// columns left of the tile, so each pixel's depth is the same whatever tile draws it.
// False when the tile keeps no pixel of it.
bool clip_pre_pass_span(const TileArea& area, int width, int height, int32_t y, int32_t x_l, DepthLanes left,
                        int32_t x_r, DepthLanes right, DepthRun& run) {
    if (y < 1 || y >= height || y < area.tile.row_start || y >= area.tile.row_end) return false;
    if (x_l > x_r) {
        std::swap(x_l, x_r);
        std::swap(left, right);
    }
    if (x_l == x_r || x_l >= width || x_r <= 0) return false;
    DepthLanes step = lanes_step(left, right, x_r - x_l);
    int32_t limit = width;
    if (x_l < 1) {
        left = lanes_advanced(left, step, -x_l);
        x_l = 0;
        limit = width - 1;
    }
    x_r = std::min({x_r, limit, static_cast<int32_t>(area.tile.col_end)});
    int32_t x = x_l;
    for (; x < x_r && x < area.tile.col_start; ++x) left = left + step;
    if (x >= x_r) return false;
    run = {static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x), x_r - x,
           lane_depth(left), lane_depth(step)};
    return true;
}

template <typename Pixel>
void next_pixel(DepthRun& run, Pixel& pixel) {
    pixel(run.index++, run.z);
    run.z += run.step;
    --run.count;
}

// Two runs of different rows pixel by pixel side by side, so that the two chains of depth
// sums overlap; each run still sums its own steps in order.
template <typename Pixel>
void draw_run_pair(DepthRun a, DepthRun b, Pixel& pixel) {
    while (a.count > 0 && b.count > 0) {
        next_pixel(a, pixel);
        next_pixel(b, pixel);
    }
    while (a.count > 0) next_pixel(a, pixel);
    while (b.count > 0) next_pixel(b, pixel);
}

// The clipping and the runs are inlined into the walk.
template <typename Pixel>
__attribute__((flatten)) void walk_pre_pass_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index, Pixel&& pixel) {
    const Face& face = inputs.mesh.faces[face_index];
    const uint32_t corner_index[3] = {face.a, face.b, face.c};
    FloatWalkVertex<1> corners[3];
    for (int k = 0; k < 3; ++k) {
        const Float3& p = inputs.mesh.view_positions[corner_index[k]];
        ScreenPoint s = screen_point(p);
        corners[k] = {s.x, s.y, {{_mm_set_ss(p.z)}}};
    }
    if (corners[0].x < 0 && corners[1].x < 0 && corners[2].x < 0) return;
    if (corners[0].y < 0 && corners[1].y < 0 && corners[2].y < 0) return;
    sort_float_vertices(corners);
    if (corners[0].y >= area.tile.row_end || corners[2].y <= area.tile.row_start) return;
    // Runs are drawn in pairs; each run is clipped, with its division, before the pair before
    // it is drawn, so that the division is under way while that pair's pixels are filled.
    DepthRun waiting{0, 0, 0.0f, 0.0f}, ahead{0, 0, 0.0f, 0.0f}, run;
    walk_float_triangle(corners, area.tile.row_end, [&](int32_t y, int32_t x_a, const DepthLanes& a, int32_t x_b, const DepthLanes& b) {
        if (!clip_pre_pass_span(area, inputs.view_width, inputs.view_height, y, x_a, a, x_b, b, run)) return;
        if (ahead.count != 0) {
            if (waiting.count == 0) {
                waiting = ahead;
            } else {
                draw_run_pair(waiting, ahead, pixel);
                waiting.count = 0;
            }
        }
        ahead = run;
    });
    draw_run_pair(waiting, ahead, pixel);
}

// Four sorted depths; the new one goes in front of the first it is nearer than, the last falls off.
void insert_depth(float* slots, float z) {
    int k = 0;
    while (k < 4 && !(z < slots[k])) ++k;
    for (int j = 3; j > k; --j) slots[j] = slots[j - 1];
    if (k < 4) slots[k] = z;
}

}  // namespace

void depth_prepass_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target) {
    float* depth = reinterpret_cast<float*>(target.depth);
    walk_pre_pass_face(inputs, area, face_index, [depth](std::size_t index, float z) {
        depth[index] = z < depth[index] ? z : depth[index];  // stored unchanged when not nearer, without a branch
    });
}

void kbuffer_prepass_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target) {
    float* depth = reinterpret_cast<float*>(target.depth);
    walk_pre_pass_face(inputs, area, face_index, [depth](std::size_t index, float z) { insert_depth(depth + 4 * index, z); });
}

}  // namespace veltrana
