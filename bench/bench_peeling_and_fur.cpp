// Depth peeling and fur at 1488 x 980: whole frames against depth complexity (a stack of 1 to
// 64 coincident-sized layers, the heart, pyramob where the shared models are present), the
// storage one peeling frame takes against its count pass's total, and each pass alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numeric>
#include <vector>

#include "app/frame_inputs.h"
#include "app/program_state.h"
#include "meshops/prepare_object.h"
#include "pipeline/band_dispatch.h"
#include "pipeline/depth_peeling.h"
#include "pipeline/element_drawers.h"
#include "pipeline/frame_driver.h"
#include "platform/files.h"
#include "raster/raster.h"
#include "scene/builtin_objects.h"
#include "scene/object_model.h"
#include "scene/object_readers.h"

namespace veltrana {
namespace {

constexpr uint32_t peeling_mode = 20, fur_mode = 21;

std::unique_ptr<ProgramState> make_view_state(uint32_t mode) {
    auto state = std::make_unique<ProgramState>();
    if (!initialise_program_state(*state, 1920, 1080)) std::abort();  // a view of 1488 x 980
    set_choice(state->panel, ButtonId::draw_model, static_cast<uint8_t>(mode));
    return state;
}

// `layers` squares of the same size facing the viewer, the farthest first (each depth goes in
// front of all the run holds), half the object's width, 1 / layers of the depth apart.
void build_stack(Mesh& mesh, uint32_t layers) {
    mesh.vertex_count = 4 * layers + 2;
    mesh.face_count = 2 * layers;
    if (!allocate_mesh_arrays(mesh, AllocationScope::whole, {})) std::abort();
    for (uint32_t i = 0; i < layers; ++i) {
        float z = layers == 1 ? 0.0f : 0.5f - static_cast<float>(i) / static_cast<float>(layers - 1);
        uint32_t v = 4 * i;
        mesh.positions[v] = {-1, -1, z};
        mesh.positions[v + 1] = {1, -1, z};
        mesh.positions[v + 2] = {1, 1, z};
        mesh.positions[v + 3] = {-1, 1, z};
        mesh.faces[2 * i] = {v, v + 2, v + 1};
        mesh.faces[2 * i + 1] = {v, v + 3, v + 2};
    }
    // Two unused corners widen the fitted cube, so the squares cover a quarter of its face.
    mesh.positions[4 * layers] = {-2, -2, 0};
    mesh.positions[4 * layers + 1] = {2, 2, 0};
    prepare_object(mesh, TexProjection::xy, false, {});
}

bool load_pyramob(Mesh& mesh) {
    std::filesystem::path model = std::filesystem::path(VELTRANA_MODELS_DIR) / "pyramob.3DS";
    std::vector<uint8_t> image;
    if (read_whole_file(model.string(), image) != ReadFault::none) return false;
    if (load_3ds_image(mesh, std::move(image), LoadMode::replace, {}).status != LoadStatus::loaded) return false;
    return prepare_object(mesh, TexProjection::xy, false, {});
}

// What the one instrumented frame asked for.
std::size_t requested_depths = 0;

bool recorded_storage(Block<float>& storage, std::size_t count) {
    requested_depths += count;
    return take_fragment_storage(storage, count);
}

// One peeling frame by the driver's steps with the storage request recorded; the counters
// show the depths asked for beside the count pass's total.
void count_storage(benchmark::State& bench, ProgramState& state) {
    FrameState frame = frame_state(state);
    const RenderModeEntry& mode = render_mode_entry(peeling_mode);
    clear_view_buffers(frame, mode);
    turn_object(frame);
    centre_view_positions(frame);
    BandInputs inputs = band_inputs(frame);
    ViewTarget target = view_target(state.view);
    Band whole = make_band(BandKind::whole_view, 0, state.view.width, state.view.height);
    for (uint32_t f = 0; f < state.mesh.face_count; ++f) count_face_layers(inputs, {whole, whole}, f, target);
    std::size_t pixels = static_cast<std::size_t>(state.view.width) * state.view.height;
    const uint8_t* counts = state.view.layer_count.data();
    std::size_t counted = std::accumulate(counts, counts + pixels, std::size_t{0});
    requested_depths = 0;
    draw_peeled_layers(frame, mode, inputs, target, recorded_storage);
    bench.counters["counted_fragments"] = static_cast<double>(counted);
    bench.counters["storage_bytes"] = static_cast<double>(requested_depths * sizeof(float));
    bench.counters["storage_is_count"] = requested_depths == counted ? 1 : 0;
    bench.counters["fragments_per_second"] =
        benchmark::Counter(static_cast<double>(counted), benchmark::Counter::kIsIterationInvariantRate);
}

void run_frames(benchmark::State& bench, ProgramState& state, bool turning) {
    uint32_t turn = 0;
    for (auto _ : bench) {
        if (turning) state.rotation.steps[1] = (40 + turn++) % 256;
        render_frame(state);
        benchmark::ClobberMemory();
    }
    bench.counters["faces"] = state.mesh.face_count;
}

// Frame time against the layers of the stack: fragments_per_second holding up as the layers
// grow is a frame time growing no faster than the fragments.
void bench_depth_peeling_stack(benchmark::State& bench) {
    auto state = make_view_state(peeling_mode);
    build_stack(state->mesh, static_cast<uint32_t>(bench.range(0)));
    run_frames(bench, *state, false);
    count_storage(bench, *state);
}
BENCHMARK(bench_depth_peeling_stack)
    ->ArgName("layers")
    ->RangeMultiplier(2)
    ->Range(1, 64)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void bench_depth_peeling_heart(benchmark::State& bench) {
    auto state = make_view_state(peeling_mode);
    build_heart(state->mesh, {});
    prepare_object(state->mesh, TexProjection::xy, false, {});
    state->rotation.steps[1] = 40;
    run_frames(bench, *state, false);
    count_storage(bench, *state);
}
BENCHMARK(bench_depth_peeling_heart)->Unit(benchmark::kMillisecond)->UseRealTime();

void bench_depth_peeling_pyramob(benchmark::State& bench) {
    auto state = make_view_state(peeling_mode);
    if (!load_pyramob(state->mesh)) {
        bench.SkipWithError("pyramob.3DS not found among the shared models");
        return;
    }
    state->rotation.steps[1] = 40;
    run_frames(bench, *state, false);
    count_storage(bench, *state);
}
BENCHMARK(bench_depth_peeling_pyramob)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole program's frame of fur on pyramob, turning.
void bench_fur_pyramob(benchmark::State& bench) {
    auto state = make_view_state(fur_mode);
    if (!load_pyramob(state->mesh)) {
        bench.SkipWithError("pyramob.3DS not found among the shared models");
        return;
    }
    run_frames(bench, *state, true);
}
BENCHMARK(bench_fur_pyramob)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- each pass alone, on one thread: a 512 x 512 view covered by `layers` faces ----

constexpr int pass_size = 512;

struct PassView {
    std::vector<uint8_t> counts = std::vector<uint8_t>(pass_size * pass_size, 0);
    std::vector<uint32_t> starts = std::vector<uint32_t>(pass_size * pass_size, 0);
    std::vector<uint32_t> placed = std::vector<uint32_t>(pass_size * pass_size, 0);
    std::vector<float> lists;
    std::vector<uint32_t> frame = std::vector<uint32_t>(pass_size * pass_size, 0);
    std::vector<uint32_t> texture = std::vector<uint32_t>(512 * 512, 0x00C08040);
    FragmentRuns runs() { return {counts.data(), starts.data(), lists.data(), placed.data(), pass_size}; }
};

FloatTriangle covering_face(float z) {
    FloatTriangle t{};
    t.p[0] = {-1, -1}, t.p[1] = {2 * pass_size + 2, -1}, t.p[2] = {-1, 2 * pass_size + 2};
    for (int k = 0; k < 3; ++k) {
        t.z[k] = z + static_cast<float>(k);
        t.normal[k][0] = 0.2f * static_cast<float>(k), t.normal[k][1] = -0.1f, t.normal[k][2] = -0.9f;
        t.tex[k] = static_cast<uint32_t>(100 * k) | static_cast<uint32_t>(300 - 50 * k) << 16;
    }
    return t;
}

const Band pass_band{1, pass_size, 0, pass_size};

// Layer i of the pass benchmarks, nearer as i grows.
FloatTriangle pass_layer(int i) { return covering_face(400.0f - 3.0f * static_cast<float>(i)); }

void open_pass_runs(PassView& view, int layers) {
    std::fill(view.counts.begin(), view.counts.end(), 0);
    for (int i = 0; i < layers; ++i) count_peel_triangle(pass_layer(i), pass_band, view.runs());
    std::size_t start = 0;
    for (std::size_t p = 0; p < view.counts.size(); ++p) {
        view.starts[p] = static_cast<uint32_t>(start);
        view.placed[p] = 0;
        start += view.counts[p];
    }
    view.lists.assign(start, 60000.1f);
}

void bench_peeling_count_pass(benchmark::State& bench) {
    PassView view;
    const int layers = static_cast<int>(bench.range(0));
    for (auto _ : bench) {
        open_pass_runs(view, layers);
        benchmark::DoNotOptimize(view.lists.data());
    }
    bench.counters["fragments"] = static_cast<double>(view.lists.size());
}
BENCHMARK(bench_peeling_count_pass)->ArgName("layers")->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

void bench_peeling_insert_pass(benchmark::State& bench) {
    PassView view;
    const int layers = static_cast<int>(bench.range(0));
    open_pass_runs(view, layers);
    for (auto _ : bench) {
        std::fill(view.placed.begin(), view.placed.end(), 0);
        for (int i = 0; i < layers; ++i) insert_peel_triangle(pass_layer(i), pass_band, view.runs());
        order_fragment_runs(pass_band, view.runs());
        benchmark::DoNotOptimize(view.lists.data());
    }
    bench.counters["fragments_per_second"] =
        benchmark::Counter(static_cast<double>(view.lists.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(bench_peeling_insert_pass)->ArgName("layers")->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

void bench_peeling_shade_pass(benchmark::State& bench) {
    PassView view;
    const int layers = static_cast<int>(bench.range(0));
    open_pass_runs(view, layers);
    for (int i = 0; i < layers; ++i) insert_peel_triangle(pass_layer(i), pass_band, view.runs());
    order_fragment_runs(pass_band, view.runs());
    Lights lights = make_initial_lights();
    normalise_lights(lights);
    for (auto _ : bench) {
        for (int i = 0; i < layers; ++i)
            shade_peel_triangle(pass_layer(i), pass_band, view.texture.data(), lights.table, view.runs(),
                                view.frame.data());
        benchmark::DoNotOptimize(view.frame.data());
    }
    bench.counters["fragments_per_second"] =
        benchmark::Counter(static_cast<double>(view.lists.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(bench_peeling_shade_pass)->ArgName("layers")->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

void bench_fur_triangle(benchmark::State& bench) {
    std::vector<uint32_t> frame(pass_size * pass_size);
    std::vector<float> depth(pass_size * pass_size);
    std::vector<uint8_t> layers(9 * 512 * 512);
    for (std::size_t i = 0; i < layers.size(); ++i)
        layers[i] = (i * 2654435761u >> 13) % 4 == 0 ? static_cast<uint8_t>(i) : 0;  // a strand in about one of four
    Lights lights = make_initial_lights();
    normalise_lights(lights);
    PixelTarget target{frame.data(), reinterpret_cast<uint32_t*>(depth.data()), pass_size, pass_size};
    const Band band{0, pass_size, 0, pass_size};
    // Argument 1: the face lies behind what the view already shows, as most faces of a deep
    // object do.
    const float stored = bench.range(0) == 1 ? 50.0f : 60000.1f;
    for (auto _ : bench) {
        std::fill(depth.begin(), depth.end(), stored);
        draw_fur_triangle(covering_face(100.0f), band, layers.data(), lights.table, target);
        benchmark::DoNotOptimize(frame.data());
    }
    bench.counters["pixels_per_second"] =
        benchmark::Counter(static_cast<double>(pass_size * pass_size), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(bench_fur_triangle)->ArgName("hidden")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltrana
