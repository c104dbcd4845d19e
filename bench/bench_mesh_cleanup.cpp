// Vertex clean-up, cracks and collided edges: the plain quadratic loops beside the fast
// routines at 10,000 and 30,000 faces, and the fast routines (and their whole commands with
// the preparation that follows) on a seamed torus of 100,000 and 1,000,000 faces.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bench/generated_meshes.h"
#include "meshops/collided_edges.h"
#include "meshops/cracks.h"
#include "meshops/prepare_object.h"
#include "meshops/vertex_cleanup.h"
#include "scene/object_readers.h"
#include "scene/object_writers.h"
#include "support/plain_mesh_ops.h"

namespace veltrana {
namespace {

// Measures mesh repair operations on generated tori with known defects: a seam of near-duplicate
// vertices, orphaned vertices, midpoints lying on edges, and two tori crossing. Operations that
// change the mesh run through time_on_copies, which restores a fresh copy before every iteration
// with the clock stopped; the detection of collided edges runs on the same mesh each time. The
// plain routines take separate arrays and return their result, so they need no copies. Both kinds
// start from the same builders, so their times can be set side by side.
constexpr float seam_offset = 0.0003f;  // within the default tolerance 0.0009
constexpr float tolerance = 0.0009f;

// rings x sides quads, about twice as many faces.
void torus(Mesh& mesh, int64_t faces) {
    // The side count grows with the size so that the rings do not become too many: 10,000 faces
    // make 50 rings of 100 sides, 100,000 make 250 of 200, and 1,000,000 make 1,000 of 500.
    const uint32_t sides = faces >= 1000000 ? 500 : faces >= 100000 ? 200 : 100;
    make_seamed_torus(mesh, static_cast<uint32_t>(faces / (2 * sides)), sides, seam_offset);
}

// Half of the vertices of one ring stop being used: the clean-up has work to do.
void orphan_some_vertices(Mesh& mesh) {
    // Folding every index into the lower half of the vertices leaves the upper half without a
    // face: of 5,100 vertices 2,550 stay, and index 2,600 becomes 50. The mesh must have at least
    // two vertices, or the remainder would divide by zero.
    const uint32_t keep = mesh.vertex_count / 2;
    for (uint32_t f = 0; f < mesh.face_count; ++f) {
        Face& face = mesh.faces[f];
        for (uint32_t* index : {&face.a, &face.b, &face.c}) *index = *index % keep;
    }
    // Folding can give two corners of a face the same index, so such faces are taken out before
    // any timing.
    remove_degenerate_faces(mesh);
}

plain::MeshArrays arrays_of(const Mesh& mesh) {
    return {{mesh.positions.data(), mesh.positions.data() + mesh.vertex_count},
            {mesh.faces.data(), mesh.faces.data() + mesh.face_count}};
}

std::vector<Edge> edges_of(const Mesh& mesh) { return {mesh.edges.data(), mesh.edges.data() + mesh.edge_count}; }

// A working copy of the object for one timed run.
void copy_mesh(const Mesh& source, Mesh& copy) {
    // The counts come first, because allocate_mesh_arrays is given no sizes and has to take them
    // from the mesh. Setting them again also undoes what the last operation did to a reused copy.
    copy.vertex_count = source.vertex_count;
    copy.face_count = source.face_count;
    copy.edge_count = source.edge_count;
    if (!allocate_mesh_arrays(copy, AllocationScope::whole, {})) std::abort();
    // Positions, faces, edges and both kinds of normals are all that is carried over; an operation
    // that reads any other array needs it added here.
    std::memcpy(copy.positions.data(), source.positions.data(), source.vertex_count * sizeof(Float3));
    std::memcpy(copy.faces.data(), source.faces.data(), source.face_count * sizeof(Face));
    std::memcpy(copy.edges.data(), source.edges.data(), source.edge_count * sizeof(Edge));
    std::memcpy(copy.face_normals.data(), source.face_normals.data(), source.face_count * sizeof(Float3));
    std::memcpy(copy.vertex_normals.data(), source.vertex_normals.data(), source.vertex_count * sizeof(Float3));
}

// Puts the sizes before and after the operation beside the time, so that a run which removed
// nothing shows up.
void report(benchmark::State& state, const Mesh& before, const Mesh& after) {
    state.counters["faces"] = before.face_count;
    state.counters["faces_after"] = after.face_count;
    state.counters["vertices_after"] = after.vertex_count;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes, hence the division. It is the peak of the whole process
    // and never falls, so a small run after a large one still shows the large one's figure; run a
    // benchmark alone to learn its own.
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Runs `operation` on a fresh copy of `source` per iteration, timing only the operation.
template <typename Operation>
void time_on_copies(benchmark::State& state, const Mesh& source, Operation&& operation) {
    // Lives outside the loop so that its last result can be reported afterwards.
    Mesh work;
    for (auto _ : state) {
        // Copying a large mesh can take as long as a fast operation, so the clock stands still
        // meanwhile.
        state.PauseTiming();
        copy_mesh(source, work);
        state.ResumeTiming();
        operation(work);
    }
    report(state, source, work);
}

void bench_unused_vertices(benchmark::State& state) {
    Mesh mesh;
    torus(mesh, state.range(0));
    orphan_some_vertices(mesh);
    // The folded mesh is made once; each iteration cleans a new copy of it.
    time_on_copies(state, mesh, [](Mesh& m) { remove_unused_vertices(m, {}); });
}

void bench_unused_vertices_plain(benchmark::State& state) {
    Mesh mesh;
    torus(mesh, state.range(0));
    orphan_some_vertices(mesh);
    const plain::MeshArrays arrays = arrays_of(mesh);
    // The result is handed to DoNotOptimize because nothing else uses it, and the compiler could
    // otherwise drop the work.
    for (auto _ : state) benchmark::DoNotOptimize(plain::remove_unused_vertices(arrays));
    state.counters["faces"] = mesh.face_count;
}

void bench_redundant_vertices(benchmark::State& state) {
    Mesh mesh;
    torus(mesh, state.range(0));
    // The second benchmark argument is the careful switch, 0 or 1, and is passed straight to the
    // routine.
    const bool careful = state.range(1) != 0;
    time_on_copies(state, mesh, [careful](Mesh& m) { remove_redundant_vertices(m, tolerance, careful, {}); });
}

void bench_redundant_vertices_plain(benchmark::State& state) {
    Mesh mesh;
    torus(mesh, state.range(0));
    const plain::MeshArrays arrays = arrays_of(mesh);
    // The plain routine has no careful switch, so its time belongs beside the fast runs whose
    // second argument is 0.
    for (auto _ : state) benchmark::DoNotOptimize(plain::remove_redundant_vertices(arrays, tolerance));
    state.counters["faces"] = mesh.face_count;
}

// A torus whose seam was closed by merging leaves no T-junction; the seam ring's midpoints
// are given vertices of their own so that the crack search has splits to make.
void torus_with_cracks(Mesh& mesh, int64_t faces) {
    Mesh seamed;
    torus(seamed, faces);
    // The seam repeats one ring, so the vertices beyond half the face count are that ring: 5,100
    // less 5,000 gives 100 sides.
    const uint32_t sides = seamed.vertex_count - seamed.face_count / 2;
    mesh.vertex_count = seamed.vertex_count + sides;
    mesh.face_count = seamed.face_count;
    if (!allocate_mesh_arrays(mesh, AllocationScope::whole, {})) std::abort();
    std::memcpy(mesh.positions.data(), seamed.positions.data(), seamed.vertex_count * sizeof(Float3));
    std::memcpy(mesh.faces.data(), seamed.faces.data(), seamed.face_count * sizeof(Face));
    for (uint32_t j = 0; j < sides; ++j) {
        const Float3 a = seamed.positions[j], b = seamed.positions[(j + 1) % sides];
        // The midpoint of ring edge j is stored after the existing vertices, and the remainder
        // closes the ring: with 100 sides, the last edge joins vertices 99 and 0. No face uses
        // these points, but each lies on an edge that does not know it. This relies on the first
        // vertices of the mesh being one ring.
        mesh.positions[seamed.vertex_count + j] = {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
    }
    // The mesh was put together by hand, so its normals and edges are made here; copy_mesh and
    // edges_of pass them on.
    compute_face_normals(mesh, all_slices, {});
    build_edge_table(mesh, {});
}

void bench_remove_cracks(benchmark::State& state) {
    Mesh mesh;
    torus_with_cracks(mesh, state.range(0));
    time_on_copies(state, mesh, [](Mesh& m) { remove_cracks(m, {}); });
}

void bench_remove_cracks_plain(benchmark::State& state) {
    Mesh mesh;
    torus_with_cracks(mesh, state.range(0));
    const plain::MeshArrays arrays = arrays_of(mesh);
    const std::vector<Edge> edges = edges_of(mesh);
    for (auto _ : state) benchmark::DoNotOptimize(plain::remove_cracks(arrays, edges));
    state.counters["faces"] = mesh.face_count;
}

// Two tori through each other: the second is the first turned a quarter about x.
void crossed_tori(Mesh& mesh, int64_t faces) {
    Mesh one;
    // Each torus gets half of the faces, so the pair adds up to the size asked for.
    torus(one, faces / 2);
    mesh.vertex_count = 2 * one.vertex_count;
    mesh.face_count = 2 * one.face_count;
    if (!allocate_mesh_arrays(mesh, AllocationScope::whole, {})) std::abort();
    for (uint32_t v = 0; v < one.vertex_count; ++v) {
        const Float3 p = one.positions[v];
        mesh.positions[v] = {p.x - 0.1f, p.y, p.z};
        // The map from (x, y, z) to (x, z, -y) is a pure rotation, so the faces of the second
        // torus keep their orientation and their corner order can be copied. The shifts of 0.1
        // either way set the two 0.2 apart along x.
        mesh.positions[one.vertex_count + v] = {p.x + 0.1f, p.z, -p.y};
    }
    for (uint32_t f = 0; f < one.face_count; ++f) {
        const Face g = one.faces[f];
        const uint32_t k = one.vertex_count;
        mesh.faces[f] = g;
        // The second torus's vertices start at k, so each of its indices moves up by k.
        mesh.faces[one.face_count + f] = {g.a + k, g.b + k, g.c + k};
    }
    compute_face_normals(mesh, all_slices, {});
    build_edge_table(mesh, {});
}

void bench_collided_edges(benchmark::State& state) {
    Mesh mesh;
    crossed_tori(mesh, state.range(0));
    WorkerPool pool;
    // One worker fewer than the usable processors, which leaves one for the calling thread; on a
    // single processor the pool gets none.
    start_worker_pool(pool, usable_processor_count() - 1);
    // Runs on the same mesh every time, without copies, since detection is repeated from the same
    // positions, faces and edges.
    for (auto _ : state) detect_collided_edges(mesh, pool, {});
    state.counters["collided"] = mesh.collided_edge_count;
    // The object is its own before and after: the call adds face and vertex counts and peak
    // memory.
    report(state, mesh, mesh);
    stop_worker_pool(pool);
}

void bench_collided_edges_plain(benchmark::State& state) {
    Mesh mesh;
    crossed_tori(mesh, state.range(0));
    const plain::MeshArrays arrays = arrays_of(mesh);
    const std::vector<Edge> edges = edges_of(mesh);
    for (auto _ : state) benchmark::DoNotOptimize(plain::collided_edges(arrays, edges));
    state.counters["faces"] = mesh.face_count;
}

void bench_smooth_inside_edges(benchmark::State& state) {
    Mesh mesh;
    crossed_tori(mesh, state.range(0));
    WorkerPool pool;
    start_worker_pool(pool, usable_processor_count() - 1);
    // Smoothing moves the object, so unlike detection it needs a fresh copy each time. The pool is
    // started once outside and stopped after the last iteration, which keeps thread start-up out
    // of the figure.
    time_on_copies(state, mesh, [&pool](Mesh& m) { smooth_inside_edges(m, pool, {}); });
    stop_worker_pool(pool);
}

// The whole "Rm red ver" command: the merge and the preparation of the merged object.
void bench_redundant_vertices_command(benchmark::State& state) {
    Mesh mesh;
    torus(mesh, state.range(0));
    time_on_copies(state, mesh, [](Mesh& m) {
        remove_redundant_vertices(m, tolerance, false, {});
        // The merge changes the vertices and faces, so the preparation has to come after it to
        // work on the merged object.
        prepare_object(m, TexProjection::spherical, false, {});
    });
}

// The torus written as a 3DS file and read back: the file holds it as objects of at most
// 65,535 vertices, whose borders repeat their vertices.
void torus_from_3ds_file(Mesh& mesh, int64_t faces) {
    Mesh written;
    torus(written, faces);
    // No transform has run on this mesh, so its view positions are filled by hand before the file
    // is assembled.
    std::memcpy(written.view_positions.data(), written.positions.data(), written.vertex_count * sizeof(Float3));
    std::vector<uint8_t> image = assemble_3ds(written);
    // A torus that does not load leaves nothing to measure, so the program stops.
    if (load_3ds_image(mesh, std::move(image), LoadMode::replace, {}).status != LoadStatus::loaded) std::abort();
    mesh.chunk_count = 0;
    prepare_object(mesh, TexProjection::spherical, false, {});
}

void bench_file_object_redundant_vertices(benchmark::State& state) {
    Mesh mesh;
    torus_from_3ds_file(mesh, state.range(0));
    time_on_copies(state, mesh, [](Mesh& m) { remove_redundant_vertices(m, tolerance, false, {}); });
}

void bench_file_object_remove_cracks(benchmark::State& state) {
    Mesh mesh;
    torus_from_3ds_file(mesh, state.range(0));
    time_on_copies(state, mesh, [](Mesh& m) { remove_cracks(m, {}); });
}

void bench_file_object_collided_edges(benchmark::State& state) {
    Mesh mesh;
    torus_from_3ds_file(mesh, state.range(0));
    WorkerPool pool;
    start_worker_pool(pool, usable_processor_count() - 1);
    // Works on the mesh as it came from the file, with the vertices on object borders still
    // repeated.
    for (auto _ : state) detect_collided_edges(mesh, pool, {});
    report(state, mesh, mesh);
    stop_worker_pool(pool);
}

void quadratic_sizes(benchmark::internal::Benchmark* bench) {
    // One iteration is enough for the quadratic loops: three times the faces cost about nine times
    // the time.
    bench->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond)->Iterations(1);
}
void all_sizes(benchmark::internal::Benchmark* bench) {
    // A fixed count of three keeps the million-face runs short, where the library would otherwise
    // choose the number itself.
    bench->Arg(10000)->Arg(30000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK(bench_unused_vertices_plain)->Apply(quadratic_sizes);
BENCHMARK(bench_unused_vertices)->Apply(all_sizes);
BENCHMARK(bench_redundant_vertices_plain)->Apply(quadratic_sizes);
BENCHMARK(bench_redundant_vertices)
    ->ArgsProduct({{10000, 30000, 100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(bench_remove_cracks_plain)->Apply(quadratic_sizes);
BENCHMARK(bench_remove_cracks)->Apply(all_sizes);
BENCHMARK(bench_collided_edges_plain)->Apply(quadratic_sizes);
BENCHMARK(bench_collided_edges)->Apply(all_sizes);
BENCHMARK(bench_smooth_inside_edges)->Apply(all_sizes);
// Just the largest size: its 500,500 vertices need at least eight objects of 65,535, while a torus
// of 100,000 faces would fit into one and have no such borders.
BENCHMARK(bench_file_object_redundant_vertices)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(bench_file_object_remove_cracks)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(bench_file_object_collided_edges)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
// The whole command is timed at the two large sizes; set beside bench_redundant_vertices with the
// switch at 0, the difference is the cost of the preparation.
BENCHMARK(bench_redundant_vertices_command)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace veltrana
