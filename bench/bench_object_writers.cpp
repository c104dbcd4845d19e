// The 3DS image "save obj." assembles, on tori of 100,000 and 1,000,000 faces: a seamed torus
// that keeps its face order and a closed one whose faces are reordered by neighbourhood; and
// the safe write of 1 and 16 MB into a folder of 1,000 other files, which each write looks over
// for abandoned temporaries.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/generated_meshes.h"
#include "platform/files.h"
#include "scene/object_writers.h"

namespace veltrana {
namespace {

// rings x sides for 100,000 and 1,000,000 faces.
void make_view_torus(Mesh& mesh, int64_t faces, bool closed) {
    uint32_t rings = faces == 100000 ? 250 : 500, sides = faces == 100000 ? 200 : 1000;
    if (closed) {
        make_torus(mesh, rings, sides);
    } else {
        make_seamed_torus(mesh, rings, sides, 0.0003f);
    }
    std::copy_n(mesh.positions.data(), mesh.vertex_count, mesh.view_positions.data());
}

void bench_assemble_3ds(benchmark::State& state, bool closed) {
    Mesh mesh;
    make_view_torus(mesh, state.range(0), closed);
    for (auto _ : state) {
        std::vector<uint8_t> image = assemble_3ds(mesh);
        if (image.empty()) state.SkipWithError("not written");
        benchmark::DoNotOptimize(image.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void bench_assemble_3ds_seamed_torus(benchmark::State& state) { bench_assemble_3ds(state, false); }
void bench_assemble_3ds_closed_torus(benchmark::State& state) { bench_assemble_3ds(state, true); }

BENCHMARK(bench_assemble_3ds_seamed_torus)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(bench_assemble_3ds_closed_torus)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void bench_write_whole_file(benchmark::State& state) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("veltrana-bench-write-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (int i = 0; i < 1000; ++i) std::ofstream(dir / ("shot" + std::to_string(i) + ".png")) << i;
    std::vector<uint8_t> data(static_cast<std::size_t>(state.range(0)), 'v');
    std::string target = (dir / "object.asc").string();
    for (auto _ : state) {
        if (write_whole_file(target, data.data(), data.size()) != WriteFault::none) state.SkipWithError("not written");
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    fs::remove_all(dir);
}

BENCHMARK(bench_write_whole_file)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltrana
