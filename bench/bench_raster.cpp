// The flat rasterizers over a view-sized grid of small triangles.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/bench_lanes.h"
#include "raster/depth_blocks.h"
#include "raster/raster.h"

namespace veltrana {
namespace {

constexpr int view_width = 1488;
constexpr int view_height = 980;
constexpr int cell = 10;  // 148 x 98 cells, two triangles each: 29008 triangles
constexpr uint32_t far_fixed = 327680000;
constexpr float far_float = 60000.1f;

struct GridTriangle {
    ScreenPoint p[3];
    int16_t z[3];
};

// The depth depends on the corner's position alone, so triangles that meet at a corner agree
// there. With x and y non-negative the result stays within -200 to 199, and it wraps: at y = 10, x
// = 50 gives 180 but x = 60 gives -150, a steep cell.
int16_t grid_depth(int x, int y) { return static_cast<int16_t>((x * 7 + y * 3) % 400 - 200); }

std::vector<GridTriangle> make_grid() {
    std::vector<GridTriangle> triangles;
    for (int y = 0; y + cell <= view_height; y += cell) {
        // Only whole cells are made, so the rightmost 8 of the 1488 columns stay bare; the 980
        // rows divide evenly.
        for (int x = 0; x + cell <= view_width; x += cell) {
            ScreenPoint a{int16_t(x), int16_t(y)}, b{int16_t(x + cell), int16_t(y)};
            ScreenPoint c{int16_t(x + cell), int16_t(y + cell)}, d{int16_t(x), int16_t(y + cell)};
            int16_t za = grid_depth(x, y), zb = grid_depth(x + cell, y);
            int16_t zc = grid_depth(x + cell, y + cell), zd = grid_depth(x, y + cell);
            triangles.push_back({{a, b, c}, {za, zb, zc}});
            triangles.push_back({{a, c, d}, {za, zc, zd}});
        }
    }
    return triangles;
}

struct View {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(view_width * view_height);
    std::vector<uint32_t> fixed_depth = std::vector<uint32_t>(view_width * view_height);
    std::vector<float> float_depth = std::vector<float>(view_width * view_height);
};

// Every triangle is handed to both half-view bands, as the two band workers would get it.
void bench_draw_flat_triangle(benchmark::State& state) {
    ShadingLanes lanes = benchmark_lanes(state);
    std::vector<GridTriangle> triangles = make_grid();
    View view;
    PixelTarget target{view.pixels.data(), view.fixed_depth.data(), view_width, view_height};
    // The bands split at row 490, a cell border, so each triangle lies within a single band and
    // its other call times a triangle outside the band.
    const Band bands[] = {{0, view_height / 2, 0, 0}, {view_height / 2, view_height, 0, 0}};
    for (auto _ : state) {
        // Without this refill, later iterations would test against the depths the first one left,
        // and so time different work.
        std::fill(view.fixed_depth.begin(), view.fixed_depth.end(), far_fixed);
        for (const Band& band : bands)
            for (const GridTriangle& t : triangles)
                draw_flat_triangle(t.p[0], t.p[1], t.p[2], t.z[0], t.z[1], t.z[2], 0xFF8040u, band, target, lanes);
        benchmark::ClobberMemory();
    }
    state.counters["triangles"] = static_cast<double>(triangles.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(triangles.size()));
}
BENCHMARK(bench_draw_flat_triangle)->Apply(at_both_widths)->Unit(benchmark::kMillisecond);

// The grid drawn twice over, in row tiles of 30 keeping their depth blocks: the second pass
// lies behind the first, so the blocks leave out most of its faces.
void bench_draw_flat_triangle_through_depth_blocks(benchmark::State& state) {
    ShadingLanes lanes = benchmark_lanes(state);
    std::vector<GridTriangle> triangles = make_grid();
    // The count is taken before the loop because the vector grows inside it, and the triangle is
    // copied out because growth can move the elements. Appending puts the copies after the 29008
    // originals, 58016 in all.
    for (std::size_t i = 0, n = triangles.size(); i < n; ++i) {
        GridTriangle behind = triangles[i];
        // Depths of -200 to 199 become 300 to 699, so the two passes do not overlap.
        for (int16_t& z : behind.z) z = static_cast<int16_t>(z + 500);
        triangles.push_back(behind);
    }
    View view;
    PixelTarget target{view.pixels.data(), view.fixed_depth.data(), view_width, view_height};
    constexpr int tile_rows = 30;
    DepthBlocks blocks;
    for (auto _ : state) {
        std::fill(view.fixed_depth.begin(), view.fixed_depth.end(), far_fixed);
        for (int row = 0; row < view_height; row += tile_rows) {
            // The 980 rows make 33 tiles; the last is cut to 20 rows, 960 to 980.
            Band tile{static_cast<uint16_t>(row), static_cast<uint16_t>(std::min(row + tile_rows, view_height)), 0, 0};
            // The blocks object serves one tile after another, so it is started afresh before any
            // triangle of the new tile is tested.
            start_depth_blocks(blocks, tile, view_width);
            for (const GridTriangle& t : triangles) {
                auto [top, bottom] = std::minmax({t.p[0].y, t.p[1].y, t.p[2].y});
                // Rows are half open: a triangle over rows 30 to 40 is skipped by tile 0 to 30,
                // because its top equals row_end, and taken by tile 30 to 60.
                if (top >= tile.row_end || bottom <= tile.row_start) continue;
                TriangleCorners corners{{t.p[0], t.p[1], t.p[2]}, {t.z[0], t.z[1], t.z[2]}};
                if (!flat_triangle_hidden(corners, target, blocks))
                    draw_flat_triangle(corners, 0xFF8040u, tile, target, blocks, lanes);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(triangles.size()));
}
BENCHMARK(bench_draw_flat_triangle_through_depth_blocks)->Apply(at_both_widths)->Unit(benchmark::kMillisecond);

// There are no bands here: one call per triangle covers the whole view, against two calls in
// bench_draw_flat_triangle, which matters when the two timings are compared.
void bench_draw_flat_triangle_float_depth(benchmark::State& state) {
    ShadingLanes lanes = benchmark_lanes(state);
    std::vector<GridTriangle> triangles = make_grid();
    View view;
    for (auto _ : state) {
        std::fill(view.float_depth.begin(), view.float_depth.end(), far_float);
        for (const GridTriangle& t : triangles)
            draw_flat_triangle_float_depth(t.p[0], t.p[1], t.p[2], t.z[0], t.z[1], t.z[2], 0xFF8040u, view_width,
                                           view_height, view.pixels.data(), view.float_depth.data(), lanes);
        benchmark::ClobberMemory();
    }
    state.counters["triangles"] = static_cast<double>(triangles.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(triangles.size()));
}
BENCHMARK(bench_draw_flat_triangle_float_depth)->Apply(at_both_widths)->Unit(benchmark::kMillisecond);

// The depth clear inside the two loops above, on its own.
void bench_clear_view_depth(benchmark::State& state) {
    View view;
    for (auto _ : state) {
        // Only this buffer is filled: 1458240 values of 4 bytes, about 5.8 MB per iteration.
        std::fill(view.fixed_depth.begin(), view.fixed_depth.end(), far_fixed);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(bench_clear_view_depth)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltrana
