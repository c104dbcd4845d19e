// The procedural objects' hot paths: one step of a control-point drag (the whole teapot
// evaluated and stitched) and the long pipe from its control points at the largest settings.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "meshops/vertex_cleanup.h"
#include "procedural/bezier_patches.h"
#include "procedural/long_pipe.h"
#include "scene/object_model.h"

namespace veltrana {
namespace {

struct PatchBench {
    PatchSet set;
    Mesh mesh;
};

// The teapot's surface before stitching in fresh arrays, as every rebuild starts.
void allocate_unstitched(const PatchSet& set, Mesh& mesh) {
    mesh.vertex_count = set.table->patch_count * vertices_per_patch;
    mesh.face_count = set.table->patch_count * faces_per_patch;
    if (!allocate_mesh_arrays(mesh, AllocationScope::whole, {})) std::abort();
}

PatchBench fitted_teapot() {
    BezierObjects objects = make_bezier_objects();
    PatchBench bench{patch_set(objects, PatchObject::pot), {}};
    float half_size = 0.0f;
    fit_to_unit_cube(bench.set.points.data(), bench.set.table->point_count, half_size);
    allocate_unstitched(bench.set, bench.mesh);
    return bench;
}

// One mouse move of a drag: the surface with the dragged point in new arrays, stitched, with
// its normals, texture coordinates and edges.
void BM_TeapotDragStep(benchmark::State& state) {
    PatchBench bench = fitted_teapot();
    DraggedPoint dragged{3, bench.set.points[3]};
    dragged.position.z += 0.1f;
    for (auto _ : state) {
        Mesh built;
        allocate_unstitched(bench.set, built);
        evaluate_patch_set(bench.set, &dragged, built);
        if (!finish_patch_surface(built, TexProjection::xy, false, {})) std::abort();
        bench.mesh = std::move(built);
        benchmark::DoNotOptimize(bench.mesh.positions.data());
    }
    state.counters["faces"] = bench.mesh.face_count;
}
BENCHMARK(BM_TeapotDragStep)->Unit(benchmark::kMillisecond);

void BM_TeapotEvaluate(benchmark::State& state) {
    PatchBench bench = fitted_teapot();
    for (auto _ : state) {
        evaluate_patch_set(bench.set, nullptr, bench.mesh);
        benchmark::DoNotOptimize(bench.mesh.positions.data());
    }
}
BENCHMARK(BM_TeapotEvaluate)->Unit(benchmark::kMicrosecond);

void BM_TeapotStitch(benchmark::State& state) {
    PatchBench bench = fitted_teapot();
    for (auto _ : state) {
        state.PauseTiming();
        allocate_unstitched(bench.set, bench.mesh);
        evaluate_patch_set(bench.set, nullptr, bench.mesh);
        state.ResumeTiming();
        remove_redundant_vertices(bench.mesh, stitch_tolerance, false, {});
    }
}
BENCHMARK(BM_TeapotStitch)->Unit(benchmark::kMicrosecond);

// Arguments: curve kind (0 Bezier, 1 B-spline); eleven segments and 16 samples per segment.
void BM_PipeSampleAndGenerate(benchmark::State& state) {
    auto kind = static_cast<CurveKind>(state.range(0));
    const uint32_t segments = largest_pipe_segments, quality = 16;
    std::vector<Float3> points(pipe_point_room);
    init_pipe_points(points.data(), segments);
    for (Float3& p : points) p = {300.0f + 250.0f * p.x, 300.0f + 250.0f * p.y, 40.0f * p.x * p.y};
    std::vector<Float3> samples(path_sample_room);
    uint32_t rings = pipe_ring_count(segments, quality, kind);
    std::vector<Float3> positions(pipe_sides * rings);
    std::vector<Face> faces(8 * rings);
    for (auto _ : state) {
        uint32_t count = sample_curve(points.data(), curve_segment_count(segments, kind), quality, kind, samples.data());
        PipeCounts counts = generate_pipe(samples.data(), count, rings, pipe_radius, positions.data(), faces.data());
        benchmark::DoNotOptimize(counts);
    }
    state.counters["rings"] = rings;
}
BENCHMARK(BM_PipeSampleAndGenerate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace veltrana
