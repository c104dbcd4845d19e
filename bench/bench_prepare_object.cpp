// The preparation of a large object and its two heaviest steps.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "meshops/edge_table.h"
#include "meshops/normals.h"
#include "meshops/prepare_object.h"
#include "scene/object_model.h"

namespace veltrana {
namespace {

// A rolling heightfield of columns x rows quads, two triangles each, stored row by row.
Mesh make_heightfield(uint32_t columns, uint32_t rows) {
    Mesh mesh;
    // A grid has one more vertex than quads along each side: 50 x 100 quads need 51 x 101 = 5151
    // vertices for 10,000 faces.
    mesh.vertex_count = (columns + 1) * (rows + 1);
    mesh.face_count = 2 * columns * rows;
    // The allocation is told no sizes apart from the mesh, so both counts have to be set before
    // it.
    if (!allocate_mesh_arrays(mesh, AllocationScope::whole, {})) std::abort();
    for (uint32_t y = 0; y <= rows; ++y) {
        for (uint32_t x = 0; x <= columns; ++x) {
            float height = 0.2f * std::sin(x * 0.05f) * std::cos(y * 0.03f);
            // Scaling by columns keeps the relief in proportion to the width: at 500 columns the
            // height stays within 100 either way.
            mesh.positions[y * (columns + 1) + x] = {static_cast<float>(x), static_cast<float>(y), height * columns};
        }
    }
    for (uint32_t y = 0; y < rows; ++y) {
        for (uint32_t x = 0; x < columns; ++x) {
            uint32_t i = y * (columns + 1) + x;
            // Both triangles share the diagonal and wind the same way. With 2 columns, the quad at
            // i = 0 gives {0, 1, 4} and {0, 4, 3}.
            mesh.faces[2 * (y * columns + x)] = {i, i + 1, i + columns + 2};
            mesh.faces[2 * (y * columns + x) + 1] = {i, i + columns + 2, i + columns + 1};
        }
    }
    return mesh;
}

// Arguments: columns, rows; faces = 2 x columns x rows.
void apply_face_counts(benchmark::internal::Benchmark* bench) {
    // These give 10,000, 100,000 and 1,000,000 faces.
    bench->Args({50, 100})->Args({200, 250})->Args({500, 1000})->Unit(benchmark::kMillisecond);
}

void bench_prepare_object(benchmark::State& state) {
    Mesh mesh = make_heightfield(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
    for (auto _ : state) {
        // The same mesh is prepared again on each iteration, so later passes start from an already
        // prepared object.
        bool prepared = prepare_object(mesh, TexProjection::spherical, false, {});
        benchmark::DoNotOptimize(prepared);
    }
    state.counters["faces"] = mesh.face_count;
    // make_heightfield leaves the edge count alone, so it is read after the loop.
    state.counters["edges"] = mesh.edge_count;
}
BENCHMARK(bench_prepare_object)->Apply(apply_face_counts);

void bench_build_edge_table(benchmark::State& state) {
    Mesh mesh = make_heightfield(500, 1000);
    for (auto _ : state) benchmark::DoNotOptimize(build_edge_table(mesh, {}));
    state.counters["faces"] = mesh.face_count;
}
BENCHMARK(bench_build_edge_table)->Unit(benchmark::kMillisecond);

void bench_compute_vertex_normals_threaded(benchmark::State& state) {
    Mesh mesh = make_heightfield(500, 1000);
    // Face normals are computed once ahead of the loop, which keeps their cost out of the vertex
    // figure.
    compute_face_normals_threaded(mesh, {});
    for (auto _ : state) {
        compute_vertex_normals_threaded(mesh, {});
        benchmark::ClobberMemory();
    }
    state.counters["faces"] = mesh.face_count;
}
BENCHMARK(bench_compute_vertex_normals_threaded)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltrana
