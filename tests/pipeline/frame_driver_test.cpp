/*
 * Checks how a frame is set up and drawn: the depth format and name of a mode, the clear, the
 * vertex transform, culling, and the split of the view into bands. The fixture tests put a small
 * mesh and panel choices into a headless program state, call render_frame and read the frame,
 * depth and view-position arrays back. Panel, zoom and rotation changes show only after the next
 * render_frame. Where a test needs a value that the transform would not produce, it renders once,
 * patches the view-space data and then calls the clear and draw steps itself.
 */
#include "pipeline/frame_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/frame_inputs.h"
#include "app/program_state.h"
#include "pipeline/band_dispatch.h"
#include "pipeline/mode_table.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

struct DepthCase {
    uint32_t mode;
    bool shadows;
    DepthFormat expected;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing case as "mode 1 ray
// shadows" instead of as raw bytes.
void PrintTo(const DepthCase& c, std::ostream* out) {
    *out << "mode " << c.mode << (c.shadows ? " ray shadows" : "");
}

class FrameDepthFormat : public ::testing::TestWithParam<DepthCase> {};

TEST_P(FrameDepthFormat, FollowsTheMode) {
    FrameSettings settings;
    settings.mode = GetParam().mode;
    settings.ray_shadows = GetParam().shadows;
    EXPECT_EQ(frame_mode(settings).depth_format, GetParam().expected);
}

// The format does not switch at a single mode number: 9 and 10 are float, 11 and 12 fixed, 13
// float again. The last row checks that ray shadows call for float depth in mode 1.
INSTANTIATE_TEST_SUITE_P(
    Modes, FrameDepthFormat,
    ::testing::Values(DepthCase{0, false, DepthFormat::fixed}, DepthCase{8, false, DepthFormat::fixed},
                      DepthCase{9, false, DepthFormat::float_depth}, DepthCase{10, false, DepthFormat::float_depth},
                      DepthCase{11, false, DepthFormat::fixed}, DepthCase{12, false, DepthFormat::fixed},
                      DepthCase{13, false, DepthFormat::float_depth}, DepthCase{21, false, DepthFormat::float_depth},
                      DepthCase{1, true, DepthFormat::float_depth}));

TEST(ModeTable, NamesAreThirtySixCharactersAndTheRowsAreInOrder) {
    for (uint32_t mode = 0; mode < mode_name_rows; ++mode)
        EXPECT_EQ(std::strlen(mode_name(mode)), 36u) << mode;
    // Comparing the start of rows 1, 19 and 22 catches a row inserted or lost before them, which
    // the length check alone would miss.
    EXPECT_EQ(std::string(mode_name(1)).substr(0, 12), "Flat Shading");
    EXPECT_EQ(std::string(mode_name(19)).substr(0, 21), "Weighted transparency");
    EXPECT_EQ(std::string(mode_name(22)).substr(0, 18), "Ray casted shadows");
}

class FrameFixture : public ::testing::Test {
protected:
    std::unique_ptr<ProgramState> state = testing::make_headless_state(1024, 768);
    std::size_t pixels() const { return static_cast<std::size_t>(state->view.width) * state->view.height; }
    uint32_t& frame(int x, int y) const { return state->view.frame[static_cast<std::size_t>(y) * state->view.width + x]; }
    void set_mode(uint32_t mode) { set_choice(state->panel, ButtonId::draw_model, static_cast<uint8_t>(mode)); }
    void stop_at_angle_zero() { state->rotation.steps[0] = state->rotation.steps[1] = state->rotation.steps[2] = 0; }
    // A triangle facing the viewer (normal towards -z) in the middle of the view.
    void load_front_triangle() {
        // The order 0, 2, 1 matters: edges (1, 2, 0) and (2, 0, 0) have the cross product (0, 0,
        // -4), towards the viewer. The order 0, 1, 2 would turn the normal round.
        testing::load_triangles(*state, {-1, -1, 0, 1, -1, 0, 0, 1, 0}, {0, 2, 1});
        state->zoom_scale = 100.0f;
    }
};

// The order of the modes matters. Mode 19 fills four depth words per pixel with the float far
// value; mode 2 later rewrites only the first pixels() words, so the word just after them must
// still hold the float pattern.
TEST_F(FrameFixture, EmptyMeshStillClearsWithTheModesValues) {
    std::fill(state->view.frame.begin(), state->view.frame.begin() + pixels(), 0x123456u);
    set_mode(19);
    render_frame(*state);
    EXPECT_EQ(state->view.frame[0], 0u);
    EXPECT_EQ(state->view.depth[4 * pixels() - 1], depth_far_float_bits);  // four depths per pixel
    set_mode(21);
    render_frame(*state);
    EXPECT_EQ(state->view.frame[pixels() / 2], 0xFFFFFFFFu);
    set_mode(2);
    render_frame(*state);
    EXPECT_EQ(state->view.depth[0], depth_far_fixed);
    EXPECT_EQ(state->view.depth[pixels()], depth_far_float_bits);  // only the first word per pixel was cleared
}

TEST_F(FrameFixture, ViewPositionsAreRotatedScaledAndCentred) {
    load_front_triangle();
    stop_at_angle_zero();
    render_frame(*state);
    const Float3& p = state->mesh.view_positions[0];
    // Vertex 0 is (-1, -1), so it lands one zoom_scale before the centre in both axes. Model y is
    // not flipped: a larger y means a higher row number.
    EXPECT_FLOAT_EQ(p.x, -state->zoom_scale + state->layout.view_centre[0]);
    EXPECT_FLOAT_EQ(p.y, -state->zoom_scale + state->layout.view_centre[1]);
}

TEST_F(FrameFixture, FlatModesFillTheTriangleInBothDepthFormats) {
    load_front_triangle();
    stop_at_angle_zero();
    int cx = state->layout.view_centre[0], cy = state->layout.view_centre[1];
    for (uint32_t mode : {1u, 10u}) {
        set_mode(mode);
        render_frame(*state);
        // At zoom 100, row cy + 50 is model y 0.5, where the triangle reaches 25 pixels to each
        // side of cx. So cx is inside and cx + 300 well outside; row 5 lies before the base row at
        // cy - 100.
        EXPECT_NE(frame(cx, cy + 50), 0u) << mode;
        EXPECT_EQ(frame(cx, 5), 0u) << mode;
        EXPECT_EQ(frame(cx + 300, cy + 50), 0u) << mode;
    }
}

TEST_F(FrameFixture, NodesAreWhitePointsAndPlainLinesAreGreen) {
    load_front_triangle();
    stop_at_angle_zero();
    set_mode(14);
    render_frame(*state);
    const Float3& p = state->mesh.view_positions[2];
    EXPECT_EQ(frame(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))), 0x00FFFFFFu);
    set_mode(13);
    render_frame(*state);
    int cy = state->layout.view_centre[1];
    // The base edge has model y -1, so it fills one row, about 200 pixels long at zoom 100. The
    // bound of 100 leaves room for how its ends are rounded.
    int base_row = cy - static_cast<int>(state->zoom_scale);
    int greens = 0;
    for (int x = 0; x < state->view.width; ++x) greens += frame(x, base_row) == 0x00FF00u;
    EXPECT_GT(greens, 100);
}

TEST_F(FrameFixture, CullingDropsPositiveZeroAndKeepsNegativeZero) {
    load_front_triangle();
    stop_at_angle_zero();
    set_mode(1);
    set_choice(state->panel, ButtonId::culling, 0);
    render_frame(*state);
    int cx = state->layout.view_centre[0], cy = state->layout.view_centre[1];
    ASSERT_NE(frame(cx, cy + 50), 0u);  // its normal points at the viewer
    // +0.0f and -0.0f compare equal, so a test such as z < 0 cannot tell them apart; the expected
    // result follows the sign bit. Clearing first removes the previous picture, and draw_bands is
    // called directly so that the patched normal is the one drawn.
    for (float z : {+0.0f, -0.0f}) {
        FrameState frame_inputs = frame_state(*state);
        clear_view_buffers(frame_inputs, render_mode_entry(1));
        state->mesh.view_face_normals[0].z = z;
        draw_bands(frame_inputs, render_mode_entry(1));
        EXPECT_EQ(frame(cx, cy + 50) != 0u, std::signbit(z)) << z;
    }
}

TEST_F(FrameFixture, MergedSubPartFollowsItsOwnPlacement) {
    testing::load_triangles(*state, {-1, -1, 0, 1, -1, 0, 0, 1, 0, -1, -1, 0, 1, -1, 0, 0, 1, 0}, {0, 2, 1, 3, 5, 4});
    stop_at_angle_zero();
    render_frame(*state);
    EXPECT_FLOAT_EQ(state->mesh.view_positions[3].x, state->mesh.view_positions[0].x);
    // The merged sub-part is the tail of the mesh: with counts of 3 and 1, vertices 3 to 5 and the
    // second face. The offset must therefore move vertex 3 and leave vertex 0 where the main
    // placement puts it.
    state->mesh.merged_vertex_count = 3;
    state->mesh.merged_face_count = 1;
    state->merge.offset_x = 250;
    render_frame(*state);
    EXPECT_NE(state->mesh.view_positions[3].x, state->mesh.view_positions[0].x);
    EXPECT_FLOAT_EQ(state->mesh.view_positions[0].x, -state->zoom_scale + state->layout.view_centre[0]);
}

// Row and column ends are exclusive: the upper half ends at 490, where the lower one starts, so no
// row is drawn twice or skipped.
TEST(BandLayout, HalvesAndQuadrantsCoverTheViewWithoutOverlap) {
    Band upper = make_band(BandKind::half, 0, 1488, 980), lower = make_band(BandKind::half, 1, 1488, 980);
    EXPECT_EQ(upper.row_start, 0);
    EXPECT_EQ(upper.row_end, 490);
    EXPECT_EQ(lower.row_start, 490);
    EXPECT_EQ(lower.row_end, 980);
    Band q3 = make_band(BandKind::quadrant, 3, 1488, 980);
    EXPECT_EQ(q3.row_start, 490);
    EXPECT_EQ(q3.col_start, 744);
    EXPECT_EQ(q3.col_end, 1488);
    Band whole = make_band(BandKind::whole_view, 0, 1488, 980);
    EXPECT_EQ(whole.row_start, 0);
    EXPECT_EQ(whole.row_end, 980);
}

}  // namespace
}  // namespace veltrana
