// Where a frame's time goes: each step of a mode-1 frame on its own, at 1488 x 980, on
// pyramob where the shared models are present (else on the generated torus), and one whole
// pass of the main loop's drawing (frame, statistics panel, presentation) for comparison, also
// into a real window where there is a display (run under xvfb-run for one without).
#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

#include "app/frame_inputs.h"
#include "app/help_overlays.h"
#include "app/main_loop.h"
#include "app/panel_input.h"
#include "app/program_state.h"
#include "app/read_outs.h"
#include "bench/stage_state.h"
#include "pipeline/band_dispatch.h"
#include "pipeline/frame_driver.h"
#include "pipeline/overlays.h"

namespace veltrana {
namespace {

template <typename Stage>
void run_stage(benchmark::State& bench, Stage&& stage, BackendKind backend = BackendKind::headless) {
    auto state = make_stage_state(1, backend);
    if (state == nullptr) {
        bench.SkipWithError("no display for a window");
        return;
    }
    FrameState frame = frame_state(*state);
    // Leaves behind what a single step takes as given: rasterization, for one, neither turns the
    // object nor bins its faces.
    render_frame(frame);
    for (auto _ : bench) {
        stage(*state, frame);
        benchmark::ClobberMemory();
    }
    bench.counters["faces"] = state->mesh.face_count;
}

void bench_stage_clear(benchmark::State& bench) {
    run_stage(bench, [](ProgramState&, FrameState& f) { clear_view_buffers(f, render_mode_entry(1)); });
}
void bench_stage_transform(benchmark::State& bench) {
    run_stage(bench, [](ProgramState&, FrameState& f) { turn_object_into_view(f); });
}
void bench_stage_binning(benchmark::State& bench) {
    run_stage(bench, [](ProgramState&, FrameState& f) {
        BandInputs inputs = band_inputs(f);
        int rows = strip_rows(f.tiles, f.pool, BandKind::half, f.view.width, f.view.height);
        lay_out_tiles(f.tiles, BandKind::half, f.view.width, f.view.height, rows);
        bin_elements(f.tiles, f.pool, inputs, f.mesh.face_count, face_reach);
    });
}
void bench_stage_rasterization(benchmark::State& bench) {
    run_stage(bench, [](ProgramState&, FrameState& f) {
        clear_view_buffers(f, render_mode_entry(1));
        draw_bands(f, render_mode_entry(1));
    });
}
void bench_stage_overlays(benchmark::State& bench) {
    run_stage(bench, [](ProgramState&, FrameState& f) { draw_overlays(f); });
}
void bench_stage_statistics_panel(benchmark::State& bench) {
    run_stage(bench, [](ProgramState& s, FrameState&) { draw_statistics(s); });
}
void bench_stage_presentation(benchmark::State& bench) {
    run_stage(bench, [](ProgramState& s, FrameState&) {
        present_view(s);
        flush_presentation(s.platform);
    });
}
// The panel and its scroll bar, and the tooltip of the button the pointer rests on.
void bench_stage_panel_and_tooltip(benchmark::State& bench) {
    run_stage(bench, [](ProgramState& s, FrameState&) {
        if (s.overlays.hover.button_index < 0) {
            advance_headless_clock(s.platform, 1000);
            s.overlays.hover = {2, 0, false, 50};  // "zoom in", rested on long enough
        }
        present_control_panel(s);
        present_help_overlays(s);
    });
}
// The help overlay covers the whole client on every pass while it is open.
void bench_stage_help_overlay(benchmark::State& bench) {
    run_stage(bench, [](ProgramState& s, FrameState&) {
        if (!s.overlays.help_open) open_help(s);
        present_help_overlays(s);
    });
}
// Ten runs of one small job per thread, as a frame's steps are: with the workers woken for each
// run (0) or kept awake for all ten (1).
void bench_stage_pool_runs(benchmark::State& bench) {
    run_stage(bench, [&](ProgramState& s, FrameState&) {
        std::optional<AwakeWorkers> awake;
        if (bench.range(0) == 1) awake.emplace(s.pool);
        std::vector<uint32_t> sums(static_cast<std::size_t>(pool_participants(s.pool)), 0);
        for (int run = 0; run < 10; ++run)
            run_jobs(s.pool, static_cast<uint32_t>(sums.size()), [&](uint32_t k) { sums[k] += k; });
        benchmark::DoNotOptimize(sums.data());
    });
}
void whole_pass(ProgramState& s, FrameState&) {
    render_frame(s);
    draw_statistics(s);
    present_view(s);
    flush_presentation(s.platform);
}
void bench_whole_pass(benchmark::State& bench) { run_stage(bench, whole_pass); }
void bench_whole_pass_in_window(benchmark::State& bench) { run_stage(bench, whole_pass, BackendKind::sdl); }

BENCHMARK(bench_stage_clear)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(bench_stage_transform)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(bench_stage_binning)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(bench_stage_rasterization)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(bench_stage_overlays)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(bench_stage_statistics_panel)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(bench_stage_presentation)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(bench_stage_panel_and_tooltip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(bench_stage_help_overlay)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(bench_stage_pool_runs)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(bench_whole_pass)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(bench_whole_pass_in_window)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace veltrana
