// The ray-cast shadow frame at 1488 x 980: on pyramob (or the generated torus where the shared
// models are absent) through the face hierarchy, and on the heart testing every face per ray,
// the cost the hierarchy saves.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/frame_inputs.h"
#include "app/program_state.h"
#include "bench/generated_meshes.h"
#include "meshops/prepare_object.h"
#include "pipeline/band_dispatch.h"
#include "pipeline/frame_driver.h"
#include "platform/files.h"
#include "scene/builtin_objects.h"
#include "scene/object_readers.h"

namespace veltrana {
namespace {

std::unique_ptr<ProgramState> make_shadow_state(bool heart, uint32_t turn_steps = 40) {
    auto state = std::make_unique<ProgramState>();
    if (!initialise_program_state(*state, 1918, 1080)) std::abort();
    const char* models = std::getenv("VELTRANA_MODELS_DIR");  // where the build's folder has none
    std::filesystem::path model = std::filesystem::path(models != nullptr ? models : VELTRANA_MODELS_DIR) / "pyramob.3DS";
    std::vector<uint8_t> image;
    if (heart) build_heart(state->mesh, {});
    else if (read_whole_file(model.string(), image) != ReadFault::none ||
             !build_mesh_from_image(image, false, true, state->mesh, {}))
        make_torus(state->mesh, 150, 100);
    prepare_object(state->mesh, TexProjection::xy, false, {});
    set_choice(state->panel, ButtonId::ray_shadows, 1);
    state->rotation.steps[1] = turn_steps;
    return state;
}

void bench_ray_cast_frame(benchmark::State& bench) {
    auto state = make_shadow_state(false, static_cast<uint32_t>(bench.range(0)));
    for (auto _ : bench) {
        render_frame(*state);
        benchmark::ClobberMemory();
    }
    bench.counters["faces"] = state->mesh.face_count;
    bench.counters["threads"] = pool_participants(state->pool);
    bench.counters["fps"] = benchmark::Counter(static_cast<double>(bench.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(bench_ray_cast_frame)->ArgName("turn")->Arg(0)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame's bands with no hierarchy: every shadow ray tests every face in order.
void bench_ray_cast_every_face(benchmark::State& bench) {
    auto state = make_shadow_state(true);
    FrameState frame = frame_state(*state);
    render_frame(frame);
    const RenderModeEntry& mode = frame_mode(frame.settings);
    for (auto _ : bench) {
        clear_view_buffers(frame, mode);
        turn_object(frame);
        centre_view_positions(frame);
        draw_bands(frame, mode);
        benchmark::ClobberMemory();
    }
    bench.counters["faces"] = state->mesh.face_count;
}
BENCHMARK(bench_ray_cast_every_face)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace veltrana
