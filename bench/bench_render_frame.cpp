// Whole frames of the view at 1488 x 980: on a generated object of 30,000 faces, and on the
// pyramob model of the shared models folder, whose many layers give a deep depth complexity.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "meshops/prepare_object.h"
#include "app/program_state.h"
#include "bench/generated_meshes.h"
#include "pipeline/fan_out.h"
#include "app/frame_inputs.h"
#include "scene/object_readers.h"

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

// Turns the object by a step a frame and draws it.
void draw_turning_frames(benchmark::State& bench, ProgramState& state) {
    uint32_t turn = 0;
    for (auto _ : bench) {
        state.rotation.steps[0] = turn % 256;
        state.rotation.steps[1] = (3 * turn) % 256;
        ++turn;
        render_frame(state);
        benchmark::ClobberMemory();
    }
    bench.counters["faces"] = state.mesh.face_count;
    bench.counters["fps"] = benchmark::Counter(static_cast<double>(bench.iterations()), benchmark::Counter::kIsRate);
}

void bench_render_frame(benchmark::State& bench) {
    auto state = make_frame_state(static_cast<uint32_t>(bench.range(0)));
    draw_turning_frames(bench, *state);
}
BENCHMARK(bench_render_frame)
    ->ArgName("mode")
    ->DenseRange(0, 19)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void bench_render_pyramob_frame(benchmark::State& bench) {
    std::filesystem::path file = std::filesystem::path(VELTRANA_MODELS_DIR) / "pyramob.3DS";
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto state = make_frame_state(static_cast<uint32_t>(bench.range(0)));
    if (image.empty() || load_3ds_image(state->mesh, std::move(image), LoadMode::replace, {}).status != LoadStatus::loaded ||
        !prepare_object(state->mesh, TexProjection::xy, false, {})) {
        bench.SkipWithError("pyramob.3DS is not in the shared models folder");
        return;
    }
    draw_turning_frames(bench, *state);
}
BENCHMARK(bench_render_pyramob_frame)
    ->ArgName("mode")
    ->DenseRange(0, 19)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The cost of one fan-out of four workers that do nothing: what a frame pays for its threads.
void bench_empty_fan_out(benchmark::State& bench) {
    for (auto _ : bench) fan_out(4, [](int worker) { benchmark::DoNotOptimize(worker); });
}
BENCHMARK(bench_empty_fan_out)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace veltrana
