// Frames drawn on tiles by the worker pool must be bit for bit the frames of the plain band
// layout: each band walked whole, its elements in order. Every mode with a drawer takes part,
// so a mode joins this test by getting its row's drawer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "app/frame_inputs.h"
#include "app/program_state.h"
#include "meshops/prepare_object.h"
#include "pipeline/band_dispatch.h"
#include "pipeline/element_drawers.h"
#include "pipeline/frame_driver.h"
#include "pipeline/overlays.h"
#include "pipeline/planar_shadow.h"
#include "scene/builtin_objects.h"
#include "scene/object_readers.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

// Two built-in shapes, one file loaded alone, and one file merged into a built-in shape, so merged
// counts and placement take part too.
enum class TestObjectKind { tetrahedron, heart, sample_file, merged_file };

struct IdentityCase {
    const char* name;
    TestObjectKind object;
    int view_width, view_height;
};

// gtest finds this by its name and argument types and prints the case name instead of raw bytes.
void PrintTo(const IdentityCase& c, std::ostream* out) { *out << c.name; }

// Fills FrameState by position, so the order must match its fields. Settings are taken from the
// panel at the call: make a new frame after changing a choice.
FrameState frame_on_pool(ProgramState& state, WorkerPool& pool, FrameTiles& tiles) {
    return {state.mesh,       state.view,  state.maps, state.lights,    state.rotation,
            state.zoom_scale, state.merge, state.edit, state.work_area, state.shadow_plane,
            state.layout.view_centre, state.random, pool, tiles, frame_settings(state.panel)};
}

uint32_t band_count(BandKind kind) { return kind == BandKind::half ? 2 : (kind == BandKind::quadrant ? 4 : 1); }

uint32_t walk_length(const Mesh& mesh, WalkKind walk) {
    if (walk == WalkKind::edges) return mesh.edge_count;
    if (walk == WalkKind::vertices) return mesh.vertex_count;
    return mesh.face_count;
}

// Depth peeling's storage: one run of far depths per counted pixel, runs in pixel order.
bool open_fragment_lists(const ViewBuffers& view, std::vector<float>& lists, ViewTarget& target) {
    // Counts 2, 0, 3 give a total of 5 and runs starting at 0 and 2; the empty pixel gets none. A
    // total of zero returns false before anything is written, and the caller skips the walk.
    std::size_t pixels = static_cast<std::size_t>(view.width) * view.height, start = 0;
    for (std::size_t p = 0; p < pixels; ++p) start += view.layer_count[p];
    if (start == 0) return false;
    lists.assign(start, depth_far_float);
    start = 0;
    for (std::size_t p = 0; p < pixels; ++p) {
        if (view.layer_count[p] == 0) continue;
        // aux holds the run's index into lists, not an address, and is set only for pixels with
        // fragments.
        view.aux[p] = static_cast<uint32_t>(start);
        view.shadow_mask[p] = 0;  // the depths placed in the run
        start += view.layer_count[p];
    }
    // Borrowed: the caller keeps lists alive and unresized until drawing ends.
    target.fragment_lists = lists.data();
    return true;
}

// The plain layout: the pre-pass over every face on the whole view (the shadow mode's
// background and mask first), then each band walking every element of the mesh, on this
// thread; the peeling walk first puts every face's depths into the runs of the band's pixels
// and orders them, and a two-pass mode walks both its passes over the whole band.
void draw_with_band_layout(ProgramState& state) {
    // Never started, and the tiles are left as constructed; they only fill the fields FrameState
    // asks for.
    WorkerPool no_threads;
    FrameTiles unused;
    FrameState frame = frame_on_pool(state, no_threads, unused);
    const RenderModeEntry& mode = frame_mode(frame.settings);
    clear_view_buffers(frame, mode);
    turn_object(frame);
    if (mode.pre_pass == PrePass::planar_shadow) project_planar_shadow(frame);
    apply_edit_drag(frame);
    centre_view_positions(frame);
    // Built once turning, the shadow projection, the edit drag and centring are done, so drawing
    // starts from finished positions.
    BandInputs inputs = band_inputs(frame);
    ViewTarget target = view_target(state.view);
    int w = state.view.width, h = state.view.height;
    if (mode.pre_draw != nullptr) {
        // Band and tile are the same area here and in the band loop below, so no tile edges come
        // into play.
        Band whole = make_band(BandKind::whole_view, 0, w, h);
        if (mode.pre_pass == PrePass::planar_shadow) start_planar_shadow_tile(inputs, {whole, whole}, target);
        for (uint32_t f = 0; f < state.mesh.face_count; ++f) mode.pre_draw(inputs, {whole, whole}, f, target);
    }
    std::vector<float> fragment_lists;
    bool peeling = mode.walk == WalkKind::peeling;
    // Must follow the pre-pass, whose layer counts size the runs. The order of the conditions
    // keeps modes without peeling from opening lists.
    if (mode.draw != nullptr && (!peeling || open_fragment_lists(state.view, fragment_lists, target))) {
        for (uint32_t b = 0; b < band_count(mode.band_kind); ++b) {
            Band band = make_band(mode.band_kind, b, w, h);
            if (mode.depth_draw != nullptr) {  // both passes over the whole band
                // draw_tile takes a list of face numbers. Listing 0 to face_count - 1 makes the
                // whole band one tile, and continue then skips the element walk.
                std::vector<uint32_t> every_face(state.mesh.face_count);
                std::iota(every_face.begin(), every_face.end(), 0u);
                draw_tile(mode, inputs, {band, band}, every_face, target);
                continue;
            }
            if (peeling) {
                for (uint32_t f = 0; f < state.mesh.face_count; ++f)
                    insert_face_fragments(inputs, {band, band}, f, target);
                order_tile_fragment_runs({band, band}, target);
            }
            for (uint32_t i = 0; i < walk_length(state.mesh, mode.walk); ++i) {
                // Culling is asked per face and only for the faces walk; edges, vertices and the
                // peeling walk hand every element to the drawer.
                if (mode.walk == WalkKind::faces && face_is_culled(inputs, i)) continue;
                mode.draw(inputs, {band, band}, i, target);
            }
        }
    }
    // Outside the band loop, so overlays are drawn last and also when a mode drew no band.
    draw_overlays(frame);
}

struct Picture {
    std::vector<uint32_t> frame, depth;
};

// Copies the buffers, because the next frame overwrites them. Depth can take several words per
// pixel: with depth_words 4, a 1001 x 701 view copies 2,806,804 words.
Picture picture_of(const ProgramState& state, const RenderModeEntry& mode) {
    std::size_t pixels = static_cast<std::size_t>(state.view.width) * state.view.height;
    return {std::vector<uint32_t>(state.view.frame.data(), state.view.frame.data() + pixels),
            std::vector<uint32_t>(state.view.depth.data(), state.view.depth.data() + mode.depth_words * pixels)};
}

// How many words differ, and where the first one is.
std::string difference(const std::vector<uint32_t>& expected, const std::vector<uint32_t>& actual, int width) {
    std::size_t count = 0, first = 0;
    // count++ == 0 is true only at the first difference, so first keeps it while the count goes
    // on. In a frame 1001 wide, word 2500 is x 498, y 2.
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != actual[i] && count++ == 0) first = i;
    if (count == 0) return "";
    return std::to_string(count) + " words differ, the first at x " + std::to_string(first % width) + ", y " +
           std::to_string(first / width);
}

void load_object(ProgramState& state, TestObjectKind kind) {
    std::vector<uint8_t> sample = testing::read_file(testing::samples_dir() / "torus_knot.3ds");
    switch (kind) {
        case TestObjectKind::tetrahedron:
            build_tetrahedron(state.mesh, {});
            break;
        case TestObjectKind::heart:
            build_heart(state.mesh, {});
            break;
        case TestObjectKind::sample_file:
            load_3ds_image(state.mesh, std::move(sample), LoadMode::replace, {});
            break;
        case TestObjectKind::merged_file: {
            build_heart(state.mesh, {});
            // Taken before the merge, so the subtraction below leaves just what the file added.
            uint32_t own_vertices = state.mesh.vertex_count, own_faces = state.mesh.face_count;
            load_3ds_image(state.mesh, std::move(sample), LoadMode::merge, {});
            state.mesh.merged_vertex_count = state.mesh.vertex_count - own_vertices;
            state.mesh.merged_face_count = state.mesh.face_count - own_faces;
            state.merge = {260, 170, 230, 150, 420, 30};
            break;
        }
    }
    // Runs after loading for every kind, so a merged mesh is prepared as one.
    prepare_object(state.mesh, current_projection(state.panel), false, {});
}

// Resizes the view, odd sizes included; the layout of the screen is left as it was.
void use_view_size(ProgramState& state, int width, int height) {
    allocate_view_buffers(state.view, width, height);
    state.layout.view_centre[0] = width / 2;
    state.layout.view_centre[1] = height / 2;
    // The integer half comes first: a height of 701 gives 350 * 0.9 = 315.
    state.zoom_scale = static_cast<float>(height / 2) * 0.9f;
}

struct PoolAndTiles {
    int threads;
    int tile_rows;  // 0: chosen from the thread count, as the program does
};

class TilesAgainstBands : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(TilesAgainstBands, EveryDrawnModeGivesTheSameFrameAndDepth) {
    const IdentityCase& c = GetParam();
    // The built-in shapes skip too, because load_object reads the sample before it looks at the
    // kind.
    if (testing::samples_dir().empty()) GTEST_SKIP() << "samples folder missing";
    auto state = testing::make_headless_state(1024, 768);
    load_object(*state, c.object);
    use_view_size(*state, c.view_width, c.view_height);
    state->rotation.steps[0] = 37;
    state->rotation.steps[1] = 201;
    state->rotation.steps[2] = 5;
    // Results may not depend on how work is shared out, so threads and tile heights vary, down to
    // one-row tiles; each run has its own pool.
    for (PoolAndTiles run : {PoolAndTiles{1, 7}, PoolAndTiles{3, 1}, PoolAndTiles{14, 32}, PoolAndTiles{14, 0}}) {
        WorkerPool pool;
        start_worker_pool(pool, run.threads);
        FrameTiles tiles;
        tiles.tile_rows = run.tile_rows;
        for (uint32_t m = 0; m < selectable_modes; ++m) {
            const RenderModeEntry& mode = render_mode_entry(m);
            if (mode.draw == nullptr && mode.pre_draw == nullptr) continue;
            for (uint8_t culling : {0, 1}) {
                SCOPED_TRACE("mode " + std::to_string(m) + ", culling choice " + std::to_string(culling) + ", " +
                             std::to_string(run.threads) + " threads, tiles of " + std::to_string(run.tile_rows) +
                             " rows");
                // Both choices are set before either picture, since each way of drawing reads its
                // settings from the panel.
                set_choice(state->panel, ButtonId::draw_model, static_cast<uint8_t>(m));
                set_choice(state->panel, ButtonId::culling, culling);
                draw_with_band_layout(*state);
                // Must be copied before render_frame, which draws into the same view buffers.
                Picture expected = picture_of(*state, mode);
                FrameState frame = frame_on_pool(*state, pool, tiles);
                render_frame(frame);
                Picture tiled = picture_of(*state, mode);
                EXPECT_EQ(difference(expected.frame, tiled.frame, c.view_width), "") << "frame buffer";
                EXPECT_EQ(difference(expected.depth, tiled.depth, c.view_width), "") << "depth buffer";
            }
        }
    }
}

// The two-pass modes clear each tile as its first pass reaches it: whatever the buffers held
// before, every pixel of the frame and of its depths starts again from the mode's clear.
TEST(TileClears, TwoPassModesLeaveNothingOfTheLastPicture) {
    if (testing::samples_dir().empty()) GTEST_SKIP() << "samples folder missing";
    auto state = testing::make_headless_state(1024, 768);
    load_object(*state, TestObjectKind::sample_file);
    use_view_size(*state, 333, 211);
    std::size_t pixels = static_cast<std::size_t>(state->view.width) * state->view.height;
    for (int threads : {1, 3}) {
        WorkerPool pool;
        start_worker_pool(pool, threads);
        FrameTiles tiles;
        for (uint32_t m : {15u, 16u}) {
            SCOPED_TRACE("mode " + std::to_string(m) + ", " + std::to_string(threads) + " threads");
            set_choice(state->panel, ButtonId::draw_model, static_cast<uint8_t>(m));
            const RenderModeEntry& mode = render_mode_entry(m);
            draw_with_band_layout(*state);
            Picture expected = picture_of(*state, mode);
            std::fill_n(state->view.frame.data(), pixels, 0x00C0FFEEu);
            std::fill_n(state->view.depth.data(), 2 * pixels, 0xFF7FFFFFu);  // the nearest float depth; no owner
            FrameState frame = frame_on_pool(*state, pool, tiles);
            render_frame(frame);
            Picture tiled = picture_of(*state, mode);
            EXPECT_EQ(difference(expected.frame, tiled.frame, state->view.width), "") << "frame buffer";
            EXPECT_EQ(difference(expected.depth, tiled.depth, state->view.width), "") << "depth buffer";
        }
    }
}

// The case names become part of the test names, so they must be unique and use only letters,
// digits and underscores. Odd sizes cannot be split into equal halves or quadrants.
INSTANTIATE_TEST_SUITE_P(
    ObjectsAndSizes, TilesAgainstBands,
    ::testing::Values(IdentityCase{"tetrahedron_1064x668", TestObjectKind::tetrahedron, 1064, 668},
                      IdentityCase{"heart_odd_1001x701", TestObjectKind::heart, 1001, 701},
                      IdentityCase{"sample_file_1488x980", TestObjectKind::sample_file, 1488, 980},
                      IdentityCase{"sample_file_odd_333x211", TestObjectKind::sample_file, 333, 211},
                      IdentityCase{"merged_file_odd_797x603", TestObjectKind::merged_file, 797, 603}),
    [](const ::testing::TestParamInfo<IdentityCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltrana
