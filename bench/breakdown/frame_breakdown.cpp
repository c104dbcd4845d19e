// Where a frame's time goes, per family of modes: one line each with the median time of each
// step of a frame at the given thread count, in microseconds, on the benchmarks' object and view.
//   veltrana_frame_breakdown [--threads N] [--repeats K]
// walk: the family's tiles drawn with a one-colour fill of the same elements (no shading);
// shading: the family's own passes over the tiles minus that walk; clear: the clearing pass on
// its own (a frame clears in its first pass over the tiles where it can); frame: the whole
// frame as the main loop draws it; pass: one whole pass of the main loop, as the frame rate sees it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/frame_inputs.h"
#include "app/main_loop.h"
#include "app/panel_input.h"
#include "app/read_outs.h"
#include "bench/stage_state.h"
#include "pipeline/band_dispatch.h"
#include "pipeline/frame_driver.h"
#include "pipeline/frame_tiles.h"
#include "pipeline/overlays.h"

namespace veltrana {
namespace {

struct Family {
    const char* name;
    uint32_t mode;
    uint32_t walk_mode;  // the mode whose drawer is the one-colour fill of the same elements
};

constexpr Family families[] = {
    {"integer flat/Gouraud", 1, 1}, {"maps", 5, 1},      {"lines", 9, 13},         {"points", 14, 14},
    {"Phong", 15, 10},              {"glass", 17, 10},   {"textured glass", 18, 10}, {"transparency", 19, 10}, {"fur", 21, 10},
    {"shadow", 0, 1},
};

struct Options {
    int threads = 0;
    int repeats = 60;
};

template <typename Step>
double median_microseconds(WorkerPool& pool, int repeats, Step&& step) {
    std::vector<double> times;
    AwakeWorkers awake(pool);
    for (int k = 0; k < repeats; ++k) {
        auto start = std::chrono::steady_clock::now();
        step();
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + repeats / 2, times.end());
    return times[repeats / 2];
}

void set_up_object(FrameState& frame, const RenderModeEntry& mode) {
    turn_object(frame);
    if (mode.pre_pass == PrePass::planar_shadow) project_planar_shadow(frame);
    apply_edit_drag(frame);
    centre_view_positions(frame);
}

ReachOf reach_of(WalkKind walk) { return walk == WalkKind::edges ? edge_reach : face_reach; }

uint32_t elements_of(const Mesh& mesh, WalkKind walk) {
    if (walk == WalkKind::edges) return mesh.edge_count;
    if (walk == WalkKind::vertices) return mesh.vertex_count;
    return mesh.face_count;
}

void bin_main_pass(FrameState& frame, const RenderModeEntry& mode) {
    FrameTiles& tiles = frame.tiles;
    BandInputs inputs = band_inputs(frame);
    if (mode.pre_draw != nullptr) {
        lay_out_whole_view_tiles(tiles, frame.view.width, frame.view.height,
                                 strip_rows(tiles, frame.pool, BandKind::whole_view, frame.view.width, frame.view.height));
        bin_elements(tiles, frame.pool, inputs, frame.mesh.face_count, face_reach);
    }
    if (mode.walk == WalkKind::vertices) return;  // the node walk bins nothing
    int rows = mode_strip_rows(tiles, frame.pool, mode, frame.view.width, frame.view.height);
    lay_out_tiles(tiles, mode.band_kind, frame.view.width, frame.view.height, rows);
    bin_elements(tiles, frame.pool, inputs, elements_of(frame.mesh, mode.walk), reach_of(mode.walk));
}

// The family's layout and elements, each drawn by the one-colour drawer alone.
RenderModeEntry walk_only(const RenderModeEntry& mode, const RenderModeEntry& fill) {
    RenderModeEntry walk = mode;
    walk.draw = fill.draw;
    walk.pre_draw = walk.depth_draw = nullptr;
    walk.keeps_depth_blocks = false;
    walk.walk = mode.walk == WalkKind::peeling ? WalkKind::faces : mode.walk;
    walk.depth_format = fill.depth_format;
    walk.depth_clear = fill.depth_clear;
    return walk;
}

void print_family(ProgramState& state, const Family& family, int repeats) {
    set_choice(state.panel, ButtonId::draw_model, static_cast<uint8_t>(family.mode));
    FrameState frame = frame_state(state);
    const RenderModeEntry& mode = frame_mode(frame.settings);
    RenderModeEntry walk = walk_only(mode, render_mode_entry(family.walk_mode));
    WorkerPool& pool = frame.pool;
    render_frame(frame);
    double setup = median_microseconds(pool, repeats, [&] { set_up_object(frame, mode); });
    double binning = median_microseconds(pool, repeats, [&] { bin_main_pass(frame, mode); });
    BandInputs inputs = band_inputs(frame);
    ViewTarget target = view_target(frame.view);
    double clear = median_microseconds(pool, repeats, [&] { clear_view_buffers(frame, mode); });
    // Each drawing starts from cleared buffers, as in a frame; the clear is taken off again.
    double walked = median_microseconds(pool, repeats, [&] {
        clear_view_buffers(frame, walk);
        if (walk.walk == WalkKind::vertices) {
            draw_unordered_elements(pool, walk, inputs, frame.mesh.vertex_count, target);
            return;
        }
        run_tile_job(frame.tiles, pool, target, [&](const TileArea& area, std::span<const uint32_t> elements, ViewTarget& own) {
            draw_tile(walk, inputs, area, elements, own);
        });
    }) - clear;
    double drawn = median_microseconds(pool, repeats, [&] {
        clear_view_buffers(frame, mode);
        draw_bands(frame, mode);
    }) - clear;
    double overlays = median_microseconds(pool, repeats, [&] {
        draw_overlays(frame);
        draw_statistics(state);
    });
    double present = median_microseconds(pool, repeats, [&] {
        present_view(state);
        present_control_panel(state);
        flush_presentation(state.platform);
    });
    double whole_frame = median_microseconds(pool, repeats, [&] { render_frame(frame); });
    double pass = median_microseconds(pool, repeats, [&] { run_pass(state); });
    double shading = std::max(0.0, drawn - binning - walked);
    std::printf("%-22s %4u %8.0f %8.0f %8.0f %8.0f %8.0f %8.0f %8.0f %8.0f %8.0f %8.0f\n", family.name, family.mode,
                setup, binning, walked, shading, clear, overlays, present, whole_frame, pass, 1e6 / pass);
}

bool read_options(int argc, char** argv, Options& options) {
    for (int k = 1; k + 1 < argc; k += 2) {
        int value = std::atoi(argv[k + 1]);
        if (value <= 0) return false;
        if (std::strcmp(argv[k], "--threads") == 0) options.threads = value;
        else if (std::strcmp(argv[k], "--repeats") == 0) options.repeats = value;
        else return false;
    }
    return argc % 2 == 1;
}

}  // namespace
}  // namespace veltrana

int main(int argc, char** argv) {
    using namespace veltrana;
    Options options;
    if (!read_options(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--threads N] [--repeats K]\n", argv[0]);
        return 2;
    }
    auto state = make_stage_state(1);
    if (options.threads > 0) {
        stop_worker_pool(state->pool);
        start_worker_pool(state->pool, options.threads - 1);
    }
    state->platform.keep_messages = true;
    set_choice(state->panel, ButtonId::speed, 1);  // "full": no pause between passes
    std::printf("threads %d, %d x %d view, %u faces, microseconds per frame (medians of %d)\n",
                pool_participants(state->pool), state->view.width, state->view.height, state->mesh.face_count,
                options.repeats);
    std::printf("%-22s %4s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s\n", "family", "mode", "setup", "binning", "walk",
                "shading", "clear", "overlays", "present", "frame", "pass", "fps");
    for (const Family& family : families) print_family(*state, family, options.repeats);
    return 0;
}
