// The per-face steps of a frame on finely divided tori of 1 and 10 million faces at 1488 x
// 980: turning the vertices, binning the faces to strips as modes 1 and 15 do, and whole
// frames in modes 1 and 15; and the per-face tests of sub-pixel faces on their own.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "app/frame_inputs.h"
#include "app/program_state.h"
#include "bench/generated_meshes.h"
#include "meshops/prepare_object.h"
#include "pipeline/band_dispatch.h"
#include "pipeline/frame_driver.h"
#include "pipeline/mode_table.h"
#include "pipeline/vertex_inputs.h"
#include "bench/bench_lanes.h"
#include "raster/float_walk.h"

namespace veltrana {
namespace {

// A torus of about `millions` million faces, prepared as a loaded object.
ProgramState& torus_state(int millions) {
    static std::unique_ptr<ProgramState> state;
    static int made = 0;
    if (made == millions) return *state;
    state.reset();
    state = std::make_unique<ProgramState>();
    if (!initialise_program_state(*state, 1920, 1080)) std::abort();
    auto rings = static_cast<uint32_t>(500 * millions);
    make_torus(state->mesh, rings, 1000);
    prepare_object(state->mesh, TexProjection::xy, false, {});
    state->rotation.steps[1] = 40;
    made = millions;
    return *state;
}

template <typename Stage>
void run_face_stage(benchmark::State& bench, uint32_t mode, Stage&& stage) {
    ProgramState& state = torus_state(static_cast<int>(bench.range(0)));
    set_choice(state.panel, ButtonId::draw_model, static_cast<uint8_t>(mode));
    FrameState frame = frame_state(state);
    render_frame(frame);
    for (auto _ : bench) {
        stage(frame);
        benchmark::ClobberMemory();
    }
    bench.counters["faces"] = state.mesh.face_count;
}

void bench_turn_vertices(benchmark::State& bench) {
    run_face_stage(bench, 1, [](FrameState& f) { turn_object_into_view(f); });
}
// Binning as a mode does it: its bands and its reach (mode 1's and mode 15's leave out the
// faces their walks draw no pixel of).
void bench_bin_faces(benchmark::State& bench, uint32_t mode) {
    run_face_stage(bench, mode, [mode](FrameState& f) {
        const RenderModeEntry& entry = render_mode_entry(mode);
        BandInputs inputs = band_inputs(f);
        int rows = strip_rows(f.tiles, f.pool, entry.band_kind, f.view.width, f.view.height);
        lay_out_tiles(f.tiles, entry.band_kind, f.view.width, f.view.height, rows);
        bin_elements(f.tiles, f.pool, inputs, f.mesh.face_count,
                     entry.drawn_face_reach != nullptr ? entry.drawn_face_reach : face_reach);
    });
}
// The tests of whether a face of a few rows draws any pixel, on seeded faces of about a pixel.
std::vector<TriangleCorners> tiny_triangles() {
    std::mt19937 random(980);
    std::uniform_int_distribution<int> x(0, 1487), y(0, 979), near(-1, 1);
    std::vector<TriangleCorners> triangles(1 << 16);
    for (TriangleCorners& t : triangles) {
        int x0 = x(random), y0 = y(random);
        for (int k = 0; k < 3; ++k)
            t.p[k] = {static_cast<int16_t>(x0 + near(random)), static_cast<int16_t>(y0 + near(random))};
    }
    return triangles;
}

void bench_covers_no_pixel(benchmark::State& bench, CoversNoPixel covers_no_pixel) {
    const std::vector<TriangleCorners> triangles = tiny_triangles();
    const Band view{0, 980, 0, 1488};
    const PixelTarget target{nullptr, nullptr, 1488, 980};
    for (auto _ : bench) {
        uint32_t empty = 0;
        for (const TriangleCorners& t : triangles) empty += covers_no_pixel(t, view, target);
        benchmark::DoNotOptimize(empty);
    }
    bench.SetItemsProcessed(bench.iterations() * static_cast<int64_t>(triangles.size()));
}

// Seeded faces of about a pixel drawn into a cleared 1488 x 980 view by the Gouraud walk at
// the lane width of the argument.
void bench_tiny_gouraud_faces(benchmark::State& bench) {
    ShadingLanes width = benchmark_lanes(bench);
    std::vector<TriangleCorners> triangles = tiny_triangles();
    std::mt19937 random(19);
    std::uniform_int_distribution<int> depth(-300, 300);
    for (TriangleCorners& t : triangles)
        for (int16_t& z : t.z) z = static_cast<int16_t>(depth(random));
    const VertexColour colours[3] = {{10, 20, 30}, {200, 100, 0}, {255, 128, 64}};
    const Band view{0, 980, 0, 1488};
    std::vector<uint32_t> pixels(1488 * 980), depths(pixels.size());
    const PixelTarget target{pixels.data(), depths.data(), 1488, 980};
    for (auto _ : bench) {
        bench.PauseTiming();
        std::fill(depths.begin(), depths.end(), UINT32_MAX >> 1);
        bench.ResumeTiming();
        for (const TriangleCorners& t : triangles)
            draw_gouraud_triangle(t, colours, view, target, width);
        benchmark::DoNotOptimize(pixels.data());
    }
    bench.SetItemsProcessed(bench.iterations() * static_cast<int64_t>(triangles.size()));
}

// The flat colour's mean normal of three seeded unit normals.
void bench_mean_plane_normal(benchmark::State& bench) {
    std::mt19937 random(15);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<Float3> normals(3 << 16);
    for (Float3& n : normals) n = {unit(random), unit(random), unit(random)};
    for (auto _ : bench) {
        float sum = 0.0f;
        for (std::size_t i = 0; i < normals.size(); i += 3) sum += mean_plane_normal(normals[i], normals[i + 1], normals[i + 2]).x;
        benchmark::DoNotOptimize(sum);
    }
    bench.SetItemsProcessed(bench.iterations() * static_cast<int64_t>(normals.size() / 3));
}

void bench_big_frame(benchmark::State& bench, uint32_t mode) {
    run_face_stage(bench, mode, [](FrameState& f) { render_frame(f); });
}

BENCHMARK(bench_turn_vertices)->ArgName("millions")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(bench_bin_faces, flat, 1u)->ArgName("millions")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(bench_bin_faces, phong, 15u)->ArgName("millions")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(bench_covers_no_pixel, flat, flat_triangle_covers_no_pixel);
BENCHMARK_CAPTURE(bench_covers_no_pixel, gouraud, gouraud_triangle_covers_no_pixel);
BENCHMARK_CAPTURE(bench_covers_no_pixel, float_depths, float_triangle_covers_no_pixel);
BENCHMARK(bench_mean_plane_normal);
BENCHMARK(bench_tiny_gouraud_faces)->Apply(at_both_widths);
BENCHMARK_CAPTURE(bench_big_frame, flat, 1u)->ArgName("millions")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(bench_big_frame, phong, 15u)->ArgName("millions")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(bench_big_frame, gouraud, 2u)->ArgName("millions")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace veltrana
