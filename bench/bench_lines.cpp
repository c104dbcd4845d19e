// The line rasterizers over every edge of the 30,000-face torus in a 1488 x 980 view.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench/generated_meshes.h"
#include "meshops/prepare_object.h"
#include "geometry/vector_math.h"
#include "raster/raster.h"

namespace veltrana {
namespace {

// Times draw_gouraud_line and draw_textured_line on one torus scene that the benchmarks share and
// that is built at the first call of scene(). The scene's constructor turns each vertex into a
// finished line end for either drawer, so the timed loops only look up an edge's two ends by
// vertex index and draw. Pixels and depth are one pair of buffers that carries over from one
// iteration and benchmark to the next; the loops that draw textured lines therefore refill the
// depth first.
constexpr int view_width = 1488;
constexpr int view_height = 980;
constexpr uint32_t far_fixed = 327680000;

// The torus turned off its axes and scaled as the program's start-up zoom does (half the view
// height), each end with its view position, a colour and a texel coordinate from its normal.
struct LineScene {
    Mesh mesh;
    // Both lists of ends are indexed by vertex number, in step with mesh.positions, so an Edge's
    // first and second index them directly.
    std::vector<GouraudLineEnd> shaded_ends;
    std::vector<TexturedLineEnd> textured_ends;
    std::vector<uint32_t> map = std::vector<uint32_t>(512 * 512);
    std::vector<uint32_t> pixels = std::vector<uint32_t>(view_width * view_height);
    std::vector<uint32_t> depth = std::vector<uint32_t>(view_width * view_height);

    LineScene() {
        make_torus(mesh, 150, 100);
        if (!prepare_object(mesh, TexProjection::xy, false, {})) std::abort();
        // The unscaled rotation is kept for the normals: they must keep their length for the shade
        // and texel sums below, while positions are scaled by 490.
        Matrix3 rotation = rotation_from_steps(20, 45, 7);
        Matrix3 placed = rotation;
        scale_matrix3(placed, view_height / 2.0f);
        for (uint32_t v = 0; v < mesh.vertex_count; ++v) {
            Float3 p = transform_point3(placed, mesh.positions[v]);
            Float3 n = transform_point3(rotation, mesh.vertex_normals[v]);
            int x = static_cast<int>(std::lround(p.x)) + view_width / 2;
            int y = static_cast<int>(std::lround(p.y)) + view_height / 2;
            auto z = static_cast<int16_t>(std::lround(p.z));
            // With n.z from -1 to 1 the shade runs from 1 to 255; n.z = 0 gives the colour 128,
            // 64, 127.
            float shade = 128.0f + 127.0f * n.z;
            shaded_ends.push_back({x, y, {shade, shade * 0.5f, 255.0f - shade, 1.0f}});
            // A normal component of -1, 0 or 1 gives texel 0, 255 or 510, which stays inside the
            // 512 x 512 map.
            textured_ends.push_back({x, y, z, static_cast<int16_t>(255 + 255 * n.x), static_cast<int16_t>(255 + 255 * n.y)});
        }
        // The product wraps modulo 2^32, and as the factor is odd no two texels get the same
        // value.
        for (uint32_t i = 0; i < map.size(); ++i) map[i] = i * 2654435761u;
    }
    PixelTarget target() { return {pixels.data(), depth.data(), view_width, view_height}; }
};

LineScene& scene() {
    static LineScene shared;
    return shared;
}

const Band whole_view{0, view_height, 0, view_width};

void count_edges(benchmark::State& state, const Mesh& mesh) {
    state.counters["edges"] = static_cast<double>(mesh.edge_count);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mesh.edge_count));
}

void bench_draw_gouraud_line(benchmark::State& state) {
    LineScene& s = scene();
    PixelTarget target = s.target();
    for (auto _ : state) {
        for (uint32_t i = 0; i < s.mesh.edge_count; ++i) {
            const Edge& e = s.mesh.edges[i];
            draw_gouraud_line(s.shaded_ends[e.first], s.shaded_ends[e.second], whole_view, target);
        }
        benchmark::ClobberMemory();
    }
    count_edges(state, s.mesh);
}
BENCHMARK(bench_draw_gouraud_line)->Unit(benchmark::kMillisecond);

void bench_draw_textured_line(benchmark::State& state) {
    LineScene& s = scene();
    PixelTarget target = s.target();
    for (auto _ : state) {
        std::fill(s.depth.begin(), s.depth.end(), far_fixed);
        for (uint32_t i = 0; i < s.mesh.edge_count; ++i) {
            const Edge& e = s.mesh.edges[i];
            draw_textured_line(s.textured_ends[e.first], s.textured_ends[e.second], s.map.data(), whole_view, target);
        }
        benchmark::ClobberMemory();
    }
    count_edges(state, s.mesh);
}
BENCHMARK(bench_draw_textured_line)->Unit(benchmark::kMillisecond);

// The same lines drawn in row tiles of the given height, each tile taking only the edges whose
// rows meet it, as the line drawers pass them on: what tiling costs on top of the lines.
void bench_lines_in_row_tiles(benchmark::State& state) {
    LineScene& s = scene();
    PixelTarget target = s.target();
    const int tile_rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::fill(s.depth.begin(), s.depth.end(), far_fixed);
        for (int first = 0; first < view_height; first += tile_rows) {
            Band tile = whole_view;
            tile.row_start = static_cast<uint16_t>(first);
            // The last tile is cut at the view's end: 64 rows make 16 tiles, the last from 960 to
            // 980.
            tile.row_end = static_cast<uint16_t>(std::min(first + tile_rows, view_height));
            for (uint32_t i = 0; i < s.mesh.edge_count; ++i) {
                const Edge& e = s.mesh.edges[i];
                const TexturedLineEnd &a = s.textured_ends[e.first], &b = s.textured_ends[e.second];
                // row_end is exclusive: with tiles of 64 rows, an edge from row 60 to row 70 is
                // drawn in the tile 0 to 64 and again in 64 to 128.
                if (std::max(a.y, b.y) < tile.row_start || std::min(a.y, b.y) >= tile.row_end) continue;
                draw_textured_line(a, b, s.map.data(), tile, target);
                draw_gouraud_line(s.shaded_ends[e.first], s.shaded_ends[e.second], tile, target);
            }
        }
        benchmark::ClobberMemory();
    }
    // Items count each edge once per iteration, however many tiles drew it, so the rates of
    // different tile heights compare directly.
    count_edges(state, s.mesh);
}
BENCHMARK(bench_lines_in_row_tiles)->ArgName("tile_rows")->Arg(980)->Arg(64)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltrana
