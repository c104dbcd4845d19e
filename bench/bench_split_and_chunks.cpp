// Triangulation and chunk numbering on generated tori of 10,000 to 1,000,000 faces: the plain
// quadratic loops beside the fast routines at the small sizes, and every command of the panel
// (split with crack closing, clipping, displacement, chunk search, chunk deletion by click) as
// the user runs it, on generated objects and on a torus read back from a 3DS file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "app/commands.h"
#include "app/frame_inputs.h"
#include "app/mesh_commands.h"
#include "app/program_state.h"
#include "bench/generated_meshes.h"
#include "meshops/chunks.h"
#include "meshops/prepare_object.h"
#include "meshops/triangulate.h"
#include "scene/object_readers.h"
#include "scene/object_writers.h"
#include "support/plain_split_and_chunks.h"

namespace veltrana {
namespace {

// rings x sides of the torus for each face count.
struct TorusSize {
    uint32_t rings, sides;
};
// The counts follow from 2 x rings x sides: 100 x 50 gives 10,000 faces and 250 x 200 gives
// 100,000. A count not listed gets the default torus of 1,000,000 faces, so a new benchmark size
// needs its own case here.
TorusSize torus_size(int64_t faces) {
    switch (faces) {
        case 10000: return {100, 50};
        case 30000: return {150, 100};
        case 100000: return {250, 200};
        default: return {1000, 500};
    }
}

// A failed preparation ends the process, so no benchmark runs on a half-prepared object.
void make_prepared_torus(Mesh& mesh, int64_t faces) {
    TorusSize size = torus_size(faces);
    make_torus(mesh, size.rings, size.sides);
    if (!prepare_object(mesh, TexProjection::xy, false, {})) std::abort();
}

constexpr Matrix3 identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}};

// The whole unit cube inside the area: every face is split.
TriangulationView whole_view() { return {identity, 0.0f, 0.0f, {-2, -2, 2, 2}, false}; }

// Copies only the positions, faces and edges, with their counts; other arrays of the source, such
// as normals, are not carried over. The blocks are allocated with the spare bytes of their kind,
// so the copies keep the same padding past the last element.
void copy_arrays(const Mesh& from, Mesh& to) {
    to.vertex_count = from.vertex_count;
    to.face_count = from.face_count;
    to.edge_count = from.edge_count;
    allocate_block(to.positions, from.vertex_count, position_spare_bytes);
    allocate_block(to.faces, from.face_count, wide_spare_bytes);
    allocate_block(to.edges, from.edge_count, wide_spare_bytes);
    std::copy_n(from.positions.data(), from.vertex_count, to.positions.data());
    std::copy_n(from.faces.data(), from.face_count, to.faces.data());
    std::copy_n(from.edges.data(), from.edge_count, to.edges.data());
}

// Triangulation works on the mesh it is given, so each iteration gets a new copy of the torus,
// made while the clock is stopped. The copy is destroyed at the end of the loop body with the
// clock running, so its teardown is part of the measured time.
void bench_triangulate(benchmark::State& bench) {
    Mesh torus;
    make_prepared_torus(torus, bench.range(0));
    for (auto _ : bench) {
        bench.PauseTiming();
        Mesh work;
        copy_arrays(torus, work);
        bench.ResumeTiming();
        benchmark::DoNotOptimize(triangulate(work, whole_view(), {}));
    }
    bench.counters["faces"] = static_cast<double>(torus.face_count);
}
BENCHMARK(bench_triangulate)->Arg(10000)->Arg(30000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The plain routine gets the same torus and view as the fast one, so the two times compare
// directly. It runs once, and only at the two small sizes, because its cost grows with the square
// of the face count.
void bench_triangulate_plain(benchmark::State& bench) {
    Mesh torus;
    make_prepared_torus(torus, bench.range(0));
    for (auto _ : bench) benchmark::DoNotOptimize(plain::triangulation(torus, whole_view()));
    bench.counters["faces"] = static_cast<double>(torus.face_count);
}
BENCHMARK(bench_triangulate_plain)->Arg(10000)->Arg(30000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The numbers are declared inside the loop, so no pass starts from the result of the one before,
// and setting them up is measured too.
void bench_detect_chunks(benchmark::State& bench) {
    Mesh torus;
    make_prepared_torus(torus, bench.range(0));
    for (auto _ : bench) {
        ChunkNumbers numbers;
        benchmark::DoNotOptimize(detect_chunks(torus, numbers, {}));
    }
    bench.counters["faces"] = static_cast<double>(torus.face_count);
}
BENCHMARK(bench_detect_chunks)->Arg(10000)->Arg(30000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void bench_detect_chunks_plain(benchmark::State& bench) {
    Mesh torus;
    make_prepared_torus(torus, bench.range(0));
    for (auto _ : bench) benchmark::DoNotOptimize(plain::chunk_numbers(torus.faces.data(), torus.face_count));
    bench.counters["faces"] = static_cast<double>(torus.face_count);
}
BENCHMARK(bench_detect_chunks_plain)->Arg(10000)->Arg(30000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Sixteen tori in a row, each its own chunk, of faces / 16 faces each.
void make_prepared_tori(Mesh& mesh, int64_t faces) {
    constexpr uint32_t count = 16;
    Mesh one;
    // One torus has a sixteenth of the faces: 2 x 125 x 25 = 6,250 for 100,000 in all, and 2 x 250
    // x 125 = 62,500 for 1,000,000. Any count other than 100,000 gets the larger size.
    TorusSize size = faces == 100000 ? TorusSize{125, 25} : TorusSize{250, 125};
    make_torus(one, size.rings, size.sides);
    mesh.vertex_count = count * one.vertex_count;
    mesh.face_count = count * one.face_count;
    // The counts must be set before this call, since the arrays are sized from the mesh itself.
    if (!allocate_mesh_arrays(mesh, AllocationScope::whole, {})) std::abort();
    for (uint32_t k = 0; k < count; ++k) {
        for (uint32_t v = 0; v < one.vertex_count; ++v) {
            Float3 p = one.positions[v];
            // A torus reaches 2.8 from its centre, so it is 5.6 wide; a step of 6.0 leaves a gap
            // of 0.4 and neighbours never touch. Torus 0 ends at x = 2.8 and torus 1 begins at
            // 3.2.
            mesh.positions[k * one.vertex_count + v] = {p.x + 6.0f * static_cast<float>(k), p.y, p.z};
        }
        for (uint32_t f = 0; f < one.face_count; ++f) {
            Face g = one.faces[f];
            // Each copy must index its own vertices, or the tori would join into one chunk. At the
            // small size a torus has 3,125 vertices, so the faces of torus 2 are shifted by 6,250.
            uint32_t shift = k * one.vertex_count;
            mesh.faces[k * one.face_count + f] = {g.a + shift, g.b + shift, g.c + shift};
        }
    }
    if (!prepare_object(mesh, TexProjection::xy, false, {})) std::abort();
}

// A headless program whose view holds the fitted object well inside the work area.
std::unique_ptr<ProgramState> make_command_state() {
    auto state = std::make_unique<ProgramState>();
    if (!initialise_program_state(*state, 1024, 768)) std::abort();
    std::string error;
    // The client size comes from the layout, which is why the program state is initialised first.
    open_platform(state->platform, BackendKind::headless, state->layout.client_width(), state->layout.client_height(),
                  "Veltrana SSE3", error);
    state->zoom_scale = 200.0f;
    return state;
}

// A torus with a seam of near-duplicate vertices, written as a 3DS file and read back.
void make_file_torus(Mesh& mesh, int64_t faces) {
    Mesh written;
    TorusSize size = torus_size(faces);
    // The offset is applied after the torus is fitted into the unit cube, so 0.0003 is a distance
    // in that scale. The seam adds one ring: for 100,000 faces there are 251 x 200 = 50,200
    // vertices, 200 of them near-duplicates.
    make_seamed_torus(written, size.rings, size.sides, 0.0003f);
    // No frame is drawn for this mesh, so its view positions are filled by hand before it is
    // written.
    std::copy_n(written.positions.data(), written.vertex_count, written.view_positions.data());
    std::vector<uint8_t> image = assemble_3ds(written);
    if (load_3ds_image(mesh, std::move(image), LoadMode::replace, {}).status != LoadStatus::loaded) std::abort();
    // Any chunk numbering that came with the loaded image is dropped, so a later search starts
    // without one.
    release_block(mesh.face_chunk);
    mesh.chunk_count = 0;
    if (!prepare_object(mesh, TexProjection::xy, false, {})) std::abort();
}

enum class Shape { torus, sixteen_tori, file_torus };

// Replaces the whole mesh, so nothing of the last command's result remains, then draws a frame so
// that the view's data belong to the new object before a command uses them. Panel choices and the
// work area are left as they were.
void reload(ProgramState& state, int64_t faces, Shape shape) {
    state.mesh = Mesh{};
    switch (shape) {
        case Shape::torus: make_prepared_torus(state.mesh, faces); break;
        case Shape::sixteen_tori: make_prepared_tori(state.mesh, faces); break;
        case Shape::file_torus: make_file_torus(state.mesh, faces); break;
    }
    render_frame(state);
}

// Each iteration starts from the freshly loaded and drawn object; only the command is timed.
template <typename Command>
void run_command_bench(benchmark::State& bench, Command&& command, Shape shape = Shape::torus) {
    // One program state serves all iterations, and only its mesh is renewed. A command that
    // depends on a panel choice or on the work area must therefore set it itself each time.
    auto state = make_command_state();
    for (auto _ : bench) {
        bench.PauseTiming();
        reload(*state, bench.range(0), shape);
        bench.ResumeTiming();
        command(*state);
    }
    // Read after the loop, so it is the face count left by the last iteration's command.
    bench.counters["faces_after"] = static_cast<double>(state->mesh.face_count);
}

void press(ProgramState& state, ButtonId id) {
    // The button is stepped first because run_command gets no button id and has to find its work
    // in the state.
    step_button(state.panel, button(state.panel, id));
    run_command(state);
}

void bench_command_triangulate(benchmark::State& bench) {
    run_command_bench(bench, [](ProgramState& state) { press(state, ButtonId::do_triangulation); });
}

// The left half of the view: half the faces split, the crack along the border closed.
void bench_command_triangulate_half(benchmark::State& bench) {
    run_command_bench(bench, [](ProgramState& state) {
        // Only the right edge moves, to the middle of the view, so the left half stays selected.
        // The value is absolute, so setting it again in each iteration does not shrink the area
        // further.
        state.work_area.x1 = static_cast<float>(state.layout.view_centre[0]);
        press(state, ButtonId::do_triangulation);
    });
}

void bench_command_clip(benchmark::State& bench) {
    run_command_bench(bench, [](ProgramState& state) {
        // The same half-view area as in the half triangulation, here as the border to clip
        // against.
        state.work_area.x1 = static_cast<float>(state.layout.view_centre[0]);
        press(state, ButtonId::clip_faces);
    });
}

void bench_command_displace(benchmark::State& bench) {
    run_command_bench(bench, [](ProgramState& state) { press(state, ButtonId::do_displacement); });
}

void search_chunks_bench(benchmark::State& bench, Shape shape) {
    run_command_bench(
        bench,
        [&](ProgramState& state) {
            // The state outlives the iteration, so the choice left by the last press is put back
            // to 0; each press then steps from the same position.
            set_choice(state.panel, ButtonId::search_chunks, 0);
            press(state, ButtonId::search_chunks);
            bench.counters["chunks"] = static_cast<double>(state.mesh.chunk_count);
        },
        shape);
}
void bench_command_search_chunks(benchmark::State& bench) { search_chunks_bench(bench, Shape::sixteen_tori); }
void bench_command_search_chunks_file_object(benchmark::State& bench) { search_chunks_bench(bench, Shape::file_torus); }

void bench_command_triangulate_file_object(benchmark::State& bench) {
    run_command_bench(bench, [](ProgramState& state) { press(state, ButtonId::do_triangulation); }, Shape::file_torus);
}

// Search, draw the markers (untimed), then delete the clicked chunk: one of sixteen tori.
void bench_command_delete_chunk(benchmark::State& bench) {
    run_command_bench(bench, [&](ProgramState& state) {
        // The runner has already started the clock, so it is stopped here for the preparation and
        // started again just before the click.
        bench.PauseTiming();
        set_choice(state.panel, ButtonId::search_chunks, 0);
        press(state, ButtonId::search_chunks);
        set_choice(state.panel, ButtonId::show_chunk, 1);
        set_choice(state.panel, ButtonId::delete_chunk, 1);
        // The frame must be drawn after the search and the two panel choices, since the click
        // position is read from the ids this frame writes.
        render_frame(state);
        const int32_t* ids = state.view.face_ids.data();
        std::size_t pixels = static_cast<std::size_t>(state.view.width) * state.view.height;
        // Finds the first pixel in row order whose id is not -1. Dividing its index by the width
        // gives the row and the remainder the column: in a view 1,000 wide, index 205,300 is
        // column 300, row 205, and the click goes to (300, 235).
        auto marker = static_cast<int>(std::find_if(ids, ids + pixels, [](int32_t id) { return id != -1; }) - ids);
        bench.ResumeTiming();
        pick_chunk(state, marker % state.view.width, marker / state.view.width + 30);
    }, Shape::sixteen_tori);
}

// The iteration count is fixed because the library otherwise chooses it from measured time alone,
// and the untimed reload of up to a million faces before each command could make a run very long.
void command_sizes(benchmark::internal::Benchmark* bench) {
    bench->Arg(100000)->Arg(1000000)->Iterations(2)->Unit(benchmark::kMillisecond);
}
BENCHMARK(bench_command_triangulate)->Apply(command_sizes);
BENCHMARK(bench_command_triangulate_half)->Apply(command_sizes);
BENCHMARK(bench_command_clip)->Apply(command_sizes);
BENCHMARK(bench_command_displace)->Apply(command_sizes);
BENCHMARK(bench_command_search_chunks)->Apply(command_sizes);
BENCHMARK(bench_command_search_chunks_file_object)->Apply(command_sizes);
BENCHMARK(bench_command_triangulate_file_object)->Apply(command_sizes);
BENCHMARK(bench_command_delete_chunk)->Apply(command_sizes);

}  // namespace
}  // namespace veltrana
