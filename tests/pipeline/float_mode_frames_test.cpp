// Modes 15 to 19 end to end through the frame: two stacked triangles facing the viewer,
// a small one in front of a larger one.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "app/frame_inputs.h"
#include "app/program_state.h"
#include "pipeline/frame_driver.h"
#include "pipeline/mode_table.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

// depth_tested only decides whether the last colour comparison runs; mode 19 is told apart by its
// number.
struct ModeCase {
    uint32_t mode;
    bool depth_tested;  // the Phong modes test and store depth; the transparent ones only add
};

class StackedTriangles : public ::testing::TestWithParam<ModeCase> {
protected:
    std::unique_ptr<ProgramState> state = testing::make_headless_state(1024, 768);
    // The frame is rendered here, so a test body starts from finished buffers. GoogleTest sets the
    // parameter before it constructs the fixture, so GetParam() already works.
    StackedTriangles() {
        // Vertices 0 to 2 are the small triangle, 3 to 5 one twice its size and further back. With
        // the rotation steps at zero each stays flat, so front_z() and back_z() can take one
        // vertex for the whole face.
        testing::load_triangles(*state, {-1, -1, 0, 1, -1, 0, 0, 1, 0, -2, -2, 1, 2, -2, 1, 0, 2, 1}, {0, 2, 1, 3, 5, 4});
        state->zoom_scale = 100.0f;
        state->rotation.steps[0] = state->rotation.steps[1] = state->rotation.steps[2] = 0;
        set_choice(state->panel, ButtonId::draw_model, static_cast<uint8_t>(GetParam().mode));
        render_frame(*state);
    }
    std::size_t at(int x, int y) const { return static_cast<std::size_t>(y) * state->view.width + x; }
    // The buffer holds raw bits: 0x3F800000 reads as 1.0f, where a numeric cast would give about
    // 1.07 billion. The argument is a word index, equal to the pixel index only with one depth per
    // pixel.
    float depth(std::size_t word) const { return std::bit_cast<float>(state->view.depth[word]); }
    int cx() const { return state->layout.view_centre[0]; }
    int cy() const { return state->layout.view_centre[1]; }
    float front_z() const { return state->mesh.view_positions[0].z; }
    float back_z() const { return state->mesh.view_positions[3].z; }
};

TEST_P(StackedTriangles, DrawTheObjectAndLeaveTheModesDepths) {
    ASSERT_LT(front_z(), back_z());
    std::size_t both = at(cx(), cy()), back_only = at(cx(), cy() + static_cast<int>(0.8f * state->zoom_scale));
    EXPECT_NE(state->view.frame[both], 0u);
    EXPECT_NE(state->view.frame[back_only], 0u);
    EXPECT_EQ(state->view.frame[at(5, 5)], 0u);
    uint32_t mode = GetParam().mode;
    // Four depths per pixel, nearest first: pixel p owns words 4p to 4p + 3. Two faces cover the
    // first point, so its third word keeps the far value. The return is needed because depth(both)
    // would read another pixel's word.
    if (mode == 19) {
        EXPECT_FLOAT_EQ(depth(4 * both), front_z());
        EXPECT_FLOAT_EQ(depth(4 * both + 1), back_z());
        EXPECT_EQ(depth(4 * both + 2), depth_far_float);
        EXPECT_FLOAT_EQ(depth(4 * back_only), back_z());
        return;
    }
    // The nearest depth: stored by the Phong modes' test, or by the pre-pass alone.
    EXPECT_NEAR(depth(both), front_z(), 0.01f);
    EXPECT_NEAR(depth(back_only), back_z(), 0.01f);
    // Of the transparent modes only 17 and 18 get here, mode 19 having returned above.
    if (!GetParam().depth_tested) {
        EXPECT_NE(state->view.frame[both], state->view.frame[back_only]) << "both faces add where they overlap";
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, StackedTriangles,
                         ::testing::Values(ModeCase{15, true}, ModeCase{16, true}, ModeCase{17, false},
                                           ModeCase{18, false}, ModeCase{19, false}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                             return "Mode" + std::to_string(info.param.mode);
                         });

// Sets no mode, zoom or angle, so the picture depends on the start-up values alone.
TEST(StartUpMode, IsGlassWithTextureAndDrawsTheObject) {
    auto state = testing::make_headless_state(1024, 768);
    EXPECT_EQ(render_mode(state->panel), default_render_mode);
    EXPECT_NE(render_mode_entry(default_render_mode).draw, nullptr);
    testing::load_triangles(*state, {-1, -1, 0, 1, -1, 0, 0, 1, 0}, {0, 2, 1});
    render_frame(*state);
    EXPECT_NE(state->view.frame[static_cast<std::size_t>(state->layout.view_centre[1]) * state->view.width +
                                state->layout.view_centre[0]],
              0u);
}

}  // namespace
}  // namespace veltrana
