// Whole frames of the view at 1488 x 980 on an object of 30,000 faces.
#include <benchmark/benchmark.h>

#include <memory>

#include "meshops/prepare_object.h"
#include "app/program_state.h"
#include "bench/generated_meshes.h"
#include "pipeline/fan_out.h"
#include "app/frame_inputs.h"

namespace veltrana {
namespace {

std::unique_ptr<ProgramState> make_frame_state(uint32_t mode) {
    auto state = std::make_unique<ProgramState>();
    if (!initialise_program_state(*state, 1920, 1080)) std::abort();
    make_torus(state->mesh, 150, 100);
    prepare_object(state->mesh, TexProjection::xy, false, {});
    set_choice(state->panel, ButtonId::draw_model, static_cast<uint8_t>(mode));
    return state;
}

void bench_render_frame(benchmark::State& bench) {
    auto state = make_frame_state(static_cast<uint32_t>(bench.range(0)));
    uint32_t turn = 0;
    for (auto _ : bench) {
        state->rotation.steps[0] = turn % 256;
        state->rotation.steps[1] = (3 * turn) % 256;
        ++turn;
        render_frame(*state);
        benchmark::ClobberMemory();
    }
    bench.counters["faces"] = state->mesh.face_count;
    bench.counters["fps"] = benchmark::Counter(static_cast<double>(bench.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(bench_render_frame)
    ->ArgName("mode")
    ->DenseRange(0, 14)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The cost of one fan-out of four workers that do nothing: what a frame pays for its threads.
void bench_empty_fan_out(benchmark::State& bench) {
    for (auto _ : bench) fan_out(4, [](int worker) { benchmark::DoNotOptimize(worker); });
}
BENCHMARK(bench_empty_fan_out)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace veltrana
