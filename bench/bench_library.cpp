// The library's calls as a program makes them: a small picture of the sample object (the figure
// the Python call is compared with, see tools/time_python_render.py), a load (into a new handle and
// into one in use), and a clean-up list; and each start-up map a mesh takes at its first use.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "scene/surface_maps.h"
#include "veltrana/veltrana.h"

namespace veltrana {
namespace {

namespace vt = veltrana::api;

const std::string sample_path = std::string(VELTRANA_SAMPLES_DIR) + "/torus_knot.3ds";

vt::Mesh sample_mesh() {
    vt::Mesh mesh;
    if (!vt::load(sample_path, mesh).ok()) std::abort();
    return mesh;
}

// Arguments: threads (0: all processors). 256 x 256 RGB in mode 18, the module's defaults.
void bench_library_render_rgb(benchmark::State& bench) {
    vt::Mesh mesh = sample_mesh();
    vt::RenderOptions options;
    options.threads = static_cast<int>(bench.range(0));
    std::vector<uint8_t> rgb(3 * options.width * options.height);
    for (auto _ : bench) {
        if (!vt::render_rgb(mesh, options, rgb).ok()) std::abort();
        benchmark::ClobberMemory();
    }
    bench.counters["pictures_per_s"] = benchmark::Counter(static_cast<double>(bench.iterations()),
                                                          benchmark::Counter::kIsRate);
}
BENCHMARK(bench_library_render_rgb)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

void bench_library_load(benchmark::State& bench) {
    for (auto _ : bench) benchmark::DoNotOptimize(sample_mesh());
}
BENCHMARK(bench_library_load)->Unit(benchmark::kMillisecond)->UseRealTime();

// A load into a handle that holds a drawn mesh already, as a batch worker loads file after file.
void bench_library_load_into_used_handle(benchmark::State& bench) {
    vt::Mesh mesh = sample_mesh();
    vt::RenderOptions options;
    options.threads = 1;
    std::vector<uint8_t> rgb(3 * options.width * options.height);
    for (auto _ : bench) {
        if (!vt::load(sample_path, mesh).ok() || !vt::render_rgb(mesh, options, rgb).ok()) std::abort();
    }
}
BENCHMARK(bench_library_load_into_used_handle)->Unit(benchmark::kMillisecond)->UseRealTime();

void bench_library_clean(benchmark::State& bench) {
    for (auto _ : bench) {
        bench.PauseTiming();
        vt::Mesh mesh = sample_mesh();
        std::vector<vt::OperationReport> reports;
        bench.ResumeTiming();
        if (!vt::run_operations(mesh, "rm-unused,rm-redundant=0.0009,rm-cracks,triangulate", reports).ok())
            std::abort();
    }
}
BENCHMARK(bench_library_clean)->Unit(benchmark::kMillisecond)->UseRealTime();

// One start-up map built as a mesh's first picture that reads it builds it, 0 to 4: the light map
// (the Gouraud thumbnails' one), environment map, bump map, texture, fur layers.
void bench_build_start_up_map(benchmark::State& bench) {
    constexpr MapKind kinds[] = {MapKind::light, MapKind::environment, MapKind::bump, MapKind::texture, MapKind::fur};
    Lights lights = make_initial_lights();
    normalise_lights(lights);
    SurfaceMaps maps{{}, {}, {}, {}, {}, {}};
    for (auto _ : bench) {
        build_start_up_map(kinds[bench.range(0)], lights, maps);
        benchmark::DoNotOptimize(maps.light_map.data());
    }
}
BENCHMARK(bench_build_start_up_map)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace veltrana
