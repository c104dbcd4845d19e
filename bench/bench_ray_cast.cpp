// The ray-cast shadow frame at 1488 x 980: on pyramob (or the generated torus where the shared
// models are absent) through the face hierarchy, turned as the peer's frames 0 and 20 and
// further; on the heart testing every face per ray, the cost the hierarchy saves; and the
// hierarchy's pieces: its build over the view positions and its shadow rays alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/frame_inputs.h"
#include "app/program_state.h"
#include "bench/generated_meshes.h"
#include "meshops/prepare_object.h"
#include "pipeline/shadow_rays.h"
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

// The view positions of pyramob's shadow frame.
std::unique_ptr<ProgramState> shadow_view_state() {
    auto state = make_shadow_state(false, 0);
    render_frame(*state);
    return state;
}

void bench_shadow_hierarchy_build(benchmark::State& bench) {
    auto state = shadow_view_state();
    for (auto _ : bench) {
        WideFaceBvh bvh;
        if (!build_wide_face_bvh(view_faces(state->mesh), bvh)) std::abort();
        benchmark::DoNotOptimize(bvh.node_count);
    }
    bench.counters["faces"] = state->mesh.face_count;
}
BENCHMARK(bench_shadow_hierarchy_build)->Unit(benchmark::kMillisecond);

// Rays from the three lights to every vertex, stopping 1.0 short, on one thread.
void bench_shadow_hierarchy_rays(benchmark::State& bench) {
    auto state = shadow_view_state();
    const FaceSet set = view_faces(state->mesh);
    WideFaceBvh bvh;
    if (!build_wide_face_bvh(set, bvh)) std::abort();
    std::vector<Segment> segments;
    for (uint32_t v = 0; v < set.point_count; ++v)
        for (const float* light : state->lights.positions) {
            const Float3 p = set.points[v];
            const Float3 d{p.x - light[0], p.y - light[1], p.z - light[2]};
            const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), inverse = 1.0f / distance;
            segments.push_back({{light[0], light[1], light[2]}, {d.x * inverse, d.y * inverse, d.z * inverse},
                                distance - 1.0f});
        }
    uint32_t blocked = 0;
    for (auto _ : bench) {
        blocked = 0;
        for (const Segment& s : segments) blocked += blocking_face(bvh, set, s, no_face, no_face) != no_face;
        benchmark::DoNotOptimize(blocked);
    }
    bench.counters["blocked"] = blocked;
    bench.counters["rays_per_s"] =
        benchmark::Counter(static_cast<double>(segments.size()) * static_cast<double>(bench.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(bench_shadow_hierarchy_rays)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltrana
