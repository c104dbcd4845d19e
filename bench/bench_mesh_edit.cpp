// A vertex dragged on the 30,000-face torus: the pass the main loop makes for every mouse
// move (frame with the drag, then the markers), the markers alone, and the release.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/frame_inputs.h"
#include "app/program_state.h"
#include "bench/generated_meshes.h"
#include "meshops/mesh_edit.h"
#include "meshops/prepare_object.h"
#include "pipeline/frame_driver.h"

namespace veltrana {
namespace {

// Times vertex editing through the program's own frame, marker and edit calls. Each benchmark
// builds a fresh ProgramState with one frame already rendered, so that first frame stays out of
// the timing. The two that need a selection then call grab_some_vertex, which aborts if the pick
// selects nothing. The state lives across iterations, so each pass starts from what the previous
// one left.
std::unique_ptr<ProgramState> make_editing_state() {
    auto state = std::make_unique<ProgramState>();
    if (!initialise_program_state(*state, 1920, 1080)) std::abort();
    make_torus(state->mesh, 150, 100);
    prepare_object(state->mesh, TexProjection::xy, false, {});
    set_choice(state->panel, ButtonId::draw_model, 1);
    state->rotation.steps[0] = 40;
    render_frame(*state);
    return state;
}

void grab_some_vertex(ProgramState& state) {
    // edit_pick receives the view but no mesh, so the markers go into the view before the pick.
    draw_edit_markers(EditElement::vertex, state.mesh, state.view);
    const Float3& p = state.mesh.view_positions[state.mesh.vertex_count / 3];
    edit_pick(state.edit, EditElement::vertex, state.view, static_cast<int>(p.x), static_cast<int>(p.y));
    if (!edit_selection_active(state.edit)) std::abort();
}

void bench_drag_pass(benchmark::State& bench) {
    auto state = make_editing_state();
    grab_some_vertex(*state);
    int16_t step = 0;
    for (auto _ : bench) {
        // The offset counts from grab_x, not from the last pointer position, so the drag does not
        // drift: step 39 gives grab_x + 39 and step 40 is back at grab_x.
        state->edit.pointer_x = static_cast<int16_t>(state->edit.grab_x + step % 40);
        ++step;
        render_frame(*state);
        draw_edit_markers(EditElement::vertex, state->mesh, state->view);
        benchmark::ClobberMemory();
    }
    bench.counters["faces"] = state->mesh.face_count;
    // kIsRate divides the iteration count by the elapsed time, which turns it into passes per
    // second.
    bench.counters["fps"] = benchmark::Counter(static_cast<double>(bench.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(bench_drag_pass)->Unit(benchmark::kMillisecond)->UseRealTime();

void bench_edit_markers(benchmark::State& bench) {
    auto state = make_editing_state();
    auto element = static_cast<EditElement>(bench.range(0));
    for (auto _ : bench) {
        draw_edit_markers(element, state->mesh, state->view);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(bench_edit_markers)->ArgName("element")->DenseRange(1, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

void bench_edit_commit(benchmark::State& bench) {
    auto state = make_editing_state();
    for (auto _ : bench) {
        grab_some_vertex(*state);
        // Grabbing again gives every commit an active selection, and its cost is part of the
        // measured time. The pointer is not moved in between.
        edit_commit(state->edit, state->mesh, state->view, state->edit.pointer_x, state->edit.pointer_y,
                    object_placement(frame_state(*state)));
    }
}
BENCHMARK(bench_edit_commit)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace veltrana
