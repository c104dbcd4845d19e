// The float rasterizers of modes 15 to 19 and the depth pre-passes on the 30,000-face
// torus at 1488 x 980: every face through the four quadrants on one thread.
#include <benchmark/benchmark.h>

#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "app/frame_inputs.h"
#include "app/program_state.h"
#include "bench/generated_meshes.h"
#include "meshops/prepare_object.h"
#include "pipeline/band_dispatch.h"
#include "pipeline/depth_pre_pass.h"
#include "pipeline/frame_driver.h"
#include "pipeline/mode_table.h"
#include "raster/raster.h"
#include "scene/lights.h"

namespace veltrana {
namespace {

// The torus turned once and placed in the view, buffers cleared for `mode`.
std::unique_ptr<ProgramState> make_placed_torus(uint32_t mode) {
    auto state = std::make_unique<ProgramState>();
    // Without the state there is nothing to measure, so a failed set-up ends the whole program.
    if (!initialise_program_state(*state, 1920, 1080)) std::abort();
    // 150 by 100 cells of two triangles each make the 30,000 faces.
    make_torus(state->mesh, 150, 100);
    prepare_object(state->mesh, TexProjection::xy, false, {});
    set_choice(state->panel, ButtonId::draw_model, static_cast<uint8_t>(mode));
    state->rotation.steps[0] = 40;
    state->rotation.steps[1] = 20;
    // Built only after the mode and the rotation are set, because it is made from the state. This
    // frame is local; the callers build their own from the state they get back.
    FrameState frame = frame_state(*state);
    turn_object(frame);
    centre_view_positions(frame);
    return state;
}

void run_pre_pass(const BandInputs& inputs, ElementDrawer pre_draw, ViewTarget& target) {
    // One band covers the whole view, so each face is visited once and not once per quadrant.
    Band whole = make_band(BandKind::whole_view, 0, inputs.view_width, inputs.view_height);
    for (uint32_t i = 0; i < inputs.mesh.face_count; ++i) pre_draw(inputs, TileArea{whole, whole}, i, target);
}

// Each iteration clears the buffers, runs the mode's pre-pass untimed and draws every face
// into each of the four quadrants (both passes of the two-pass modes).
void bench_float_mode_faces(benchmark::State& bench) {
    auto mode = static_cast<uint32_t>(bench.range(0));
    auto state = make_placed_torus(mode);
    const RenderModeEntry& entry = render_mode_entry(mode);
    FrameState frame = frame_state(*state);
    BandInputs inputs = band_inputs(frame);
    ViewTarget target = view_target(state->view);
    // All faces stand in one list, not sorted into tiles, so each quadrant also pays for the faces
    // that lie elsewhere: 4 x 30,000 = 120,000 visits per iteration.
    std::vector<uint32_t> every_face(state->mesh.face_count);
    std::iota(every_face.begin(), every_face.end(), 0u);
    for (auto _ : bench) {
        // Drawing changes the buffers, so without a fresh clear the later iterations would time
        // drawing over a finished picture. The pause keeps the clear out of the result.
        bench.PauseTiming();
        clear_view_buffers(frame, entry);
        if (entry.pre_draw != nullptr) run_pre_pass(inputs, entry.pre_draw, target);
        bench.ResumeTiming();
        for (uint32_t band_index = 0; band_index < 4; ++band_index) {
            Band band = make_band(entry.band_kind, band_index, state->view.width, state->view.height);
            draw_tile(entry, inputs, TileArea{band, band}, every_face, target);
        }
        // Makes the compiler treat the written memory as read, so that it cannot drop the stores
        // as unused.
        benchmark::ClobberMemory();
    }
    bench.counters["faces"] = state->mesh.face_count;
    // A face counts once per iteration although four quadrants visit it, so the rate is in faces
    // of whole pictures.
    bench.SetItemsProcessed(bench.iterations() * state->mesh.face_count);
}
BENCHMARK(bench_float_mode_faces)->ArgName("mode")->DenseRange(15, 19)->Unit(benchmark::kMillisecond);

// The mode only decides the set-up and the clearing; what is timed is pre_draw, so the caller has
// to pass two that belong together.
void bench_pre_pass(benchmark::State& bench, uint32_t mode, ElementDrawer pre_draw) {
    auto state = make_placed_torus(mode);
    FrameState frame = frame_state(*state);
    BandInputs inputs = band_inputs(frame);
    ViewTarget target = view_target(state->view);
    for (auto _ : bench) {
        bench.PauseTiming();
        clear_view_buffers(frame, render_mode_entry(mode));
        bench.ResumeTiming();
        run_pre_pass(inputs, pre_draw, target);
        benchmark::ClobberMemory();
    }
    bench.SetItemsProcessed(bench.iterations() * state->mesh.face_count);
}

void bench_depth_prepass(benchmark::State& bench) { bench_pre_pass(bench, 17, depth_prepass_face); }
BENCHMARK(bench_depth_prepass)->Unit(benchmark::kMillisecond);

void bench_kbuffer_prepass(benchmark::State& bench) { bench_pre_pass(bench, 19, kbuffer_prepass_face); }
BENCHMARK(bench_kbuffer_prepass)->Unit(benchmark::kMillisecond);

// The depth-only walk of modes 15 and 16 alone: every face into each of the four quadrants.
void bench_nearest_depths(benchmark::State& bench) {
    auto state = make_placed_torus(15);
    const RenderModeEntry& entry = render_mode_entry(15);
    FrameState frame = frame_state(*state);
    BandInputs inputs = band_inputs(frame);
    ViewTarget target = view_target(state->view);
    for (auto _ : bench) {
        bench.PauseTiming();
        clear_view_buffers(frame, entry);
        bench.ResumeTiming();
        for (uint32_t band_index = 0; band_index < 4; ++band_index) {
            Band band = make_band(entry.band_kind, band_index, state->view.width, state->view.height);
            // depth_draw is called without a null test, so the mode chosen above must have one in
            // its entry.
            for (uint32_t i = 0; i < state->mesh.face_count; ++i) entry.depth_draw(inputs, TileArea{band, band}, i, target);
        }
        benchmark::ClobberMemory();
    }
    bench.SetItemsProcessed(bench.iterations() * state->mesh.face_count);
}
BENCHMARK(bench_nearest_depths)->Unit(benchmark::kMillisecond);

// The glass rasterizers four and eight pixels at a time: 2,000 seeded triangles of about
// 600 pixels each over a 1488 x 980 view whose depths, in bands of eight rows, put about a
// ninth of the fragments in front, through the four quadrants.
void bench_glass_widths(benchmark::State& bench) {
    const bool textured = bench.range(0) == 18;
    const ShadingLanes width = bench.range(1) == 8 ? ShadingLanes::eight : ShadingLanes::four;
    // Tested before any data is made: on a processor without the eight-lane path this run is
    // reported as skipped, and the four-lane runs still count.
    if (width == ShadingLanes::eight && widest_shading_lanes() != ShadingLanes::eight) {
        bench.SkipWithError("no AVX2");
        return;
    }
    constexpr int w = 1488, h = 980;
    std::vector<uint32_t> pixels(w * h), texture(512 * 512);
    std::vector<float> depth(w * h);
    // i / w is the row: row 20 lies in band 2 and gets 6.0, and row 72 starts again at 0. The
    // bands run from 0 to 24, the same span as the vertex depths of 0 to 23.99 below.
    for (std::size_t i = 0; i < depth.size(); ++i) depth[i] = static_cast<float>(i / w / 8 % 9) * 3.0f;
    // The product wraps at 32 bits, and since the multiplier is odd no two texels are equal.
    for (uint32_t i = 0; i < texture.size(); ++i) texture[i] = i * 2654435761u;
    // The fixed seed gives both lane widths the same triangles, so their times can be compared.
    std::mt19937 random(7);
    std::vector<FloatTriangle> triangles(2000);
    for (FloatTriangle& t : triangles) {
        // The margin of 40 keeps every corner inside the view: x is at most 1447 and 1447 + 36 =
        // 1483, y is at most 939 and 939 + 35 = 974.
        int x = static_cast<int>(random() % (w - 40)), y = static_cast<int>(random() % (h - 40));
        // These corners span (36 x 35 - 8 x 5) / 2 = 610 pixels.
        const int dx[3] = {0, 36, 5}, dy[3] = {0, 8, 35};
        for (int k = 0; k < 3; ++k) {
            t.p[k] = {static_cast<int16_t>(x + dx[k]), static_cast<int16_t>(y + dy[k])};
            t.z[k] = static_cast<float>(random() % 2400) / 100.0f;
            // The cast to int comes before the subtraction, which would wrap in unsigned
            // arithmetic for values under 1000. Components run from -1 to 1, and the normal is not
            // brought to unit length.
            for (float& n : t.normal[k]) n = static_cast<float>(static_cast<int>(random() % 2001) - 1000) / 1000.0f;
            // Two coordinates of 0 to 511 share one word, one in the low 16 bits and one in the
            // high, in step with the 512 x 512 texture.
            t.tex[k] = (random() % 512) | (random() % 512) << 16;
        }
    }
    Lights lights = make_initial_lights();
    normalise_lights(lights);
    PixelTarget target{pixels.data(), reinterpret_cast<uint32_t*>(depth.data()), w, h};
    // Rows come first, then columns; the quadrants meet at row 490 and column 744. A triangle
    // lying across an edge is drawn in parts, one per quadrant.
    const Band quadrants[4] = {{0, h / 2, 0, w / 2}, {0, h / 2, w / 2, w}, {h / 2, h, 0, w / 2}, {h / 2, h, w / 2, w}};
    for (auto _ : bench) {
        for (const Band& band : quadrants) {
            for (const FloatTriangle& t : triangles) {
                if (textured) {
                    draw_glass_texture_triangle(t, band, texture.data(), lights.table, target, width);
                } else {
                    draw_glass_triangle(t, band, lights.table, target, width);
                }
            }
        }
        benchmark::ClobberMemory();
    }
    bench.SetItemsProcessed(bench.iterations() * static_cast<int64_t>(triangles.size()));
}
BENCHMARK(bench_glass_widths)->ArgNames({"mode", "lanes"})->ArgsProduct({{17, 18}, {4, 8}})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltrana
