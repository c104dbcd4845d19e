// The per-face steps of a frame on finely divided tori of 1 and 10 million faces at 1488 x
// 980: turning the vertices, binning the faces to strips, and whole frames in modes 1 and 15.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/frame_inputs.h"
#include "app/program_state.h"
#include "bench/generated_meshes.h"
#include "meshops/prepare_object.h"
#include "pipeline/band_dispatch.h"
#include "pipeline/frame_driver.h"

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
void bench_bin_faces(benchmark::State& bench) {
    run_face_stage(bench, 1, [](FrameState& f) {
        BandInputs inputs = band_inputs(f);
        int rows = strip_rows(f.tiles, f.pool, BandKind::half, f.view.width, f.view.height);
        lay_out_tiles(f.tiles, BandKind::half, f.view.width, f.view.height, rows);
        bin_elements(f.tiles, f.pool, inputs, f.mesh.face_count, face_reach);
    });
}
void bench_big_frame(benchmark::State& bench, uint32_t mode) {
    run_face_stage(bench, mode, [](FrameState& f) { render_frame(f); });
}

BENCHMARK(bench_turn_vertices)->ArgName("millions")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bench_bin_faces)->ArgName("millions")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(bench_big_frame, flat, 1u)->ArgName("millions")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(bench_big_frame, phong, 15u)->ArgName("millions")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace veltrana
