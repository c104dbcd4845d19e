/*
 * Checks the planar shadow at two levels: darken_face_shadow called directly on hand-made shadow
 * triangles, and whole frames of a heart rendered in mode 0 and in other modes. The mask links the
 * two: a byte of 1 marks a darkened pixel, which keeps overlapping shadows from darkening it again
 * and lets the tests find where the shadow fell. The direct calls need a cleared mask, and their
 * shadow points must be set before the band inputs are built.
 */
#include "pipeline/planar_shadow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/frame_inputs.h"
#include "app/program_state.h"
#include "meshops/prepare_object.h"
#include "pipeline/band_dispatch.h"
#include "pipeline/shadow_pass.h"
#include "scene/builtin_objects.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

constexpr uint32_t lit_pixel = 0xFFC8FF64u;       // X, red 200, green 255, blue 100
// Per channel: 200 - 175 = 25 (0x19), 255 - 175 = 80 (0x50), and 100 - 175 stops at 0.
constexpr uint32_t darkened_pixel = 0x00195000u;  // each channel 175 less, floor 0, X cleared

class PlanarShadow : public ::testing::Test {
protected:
    std::unique_ptr<ProgramState> state = testing::make_headless_state(1024, 768);
    int width() const { return state->view.width; }
    int height() const { return state->view.height; }
    std::size_t pixels() const { return static_cast<std::size_t>(width()) * height(); }
    uint32_t frame(int x, int y) const { return state->view.frame[static_cast<std::size_t>(y) * width() + x]; }
    const uint8_t* mask() const { return reinterpret_cast<const uint8_t*>(state->view.shadow_mask.data()); }
    std::size_t darkened_count() const { return static_cast<std::size_t>(std::count(mask(), mask() + pixels(), 1)); }
    void set_mode(uint32_t mode) { set_choice(state->panel, ButtonId::draw_model, static_cast<uint8_t>(mode)); }
    void load_heart() {
        build_heart(state->mesh, {});
        prepare_object(state->mesh, current_projection(state->panel), false, {});
    }
    void draw_mode_zero() {
        set_mode(0);
        render_frame(*state);
    }
};

// Two shadow triangles that overlap around the view's centre, the first reaching above row 0.
TEST_F(PlanarShadow, OverlappingShadowsDarkenEachPixelOnceBy175AndNeverRowZero) {
    testing::load_triangles(*state, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 1, 0, 1}, {0, 1, 2, 3, 4, 5});
    // Coordinates are relative to the view centre. Both triangles cover (0, 0); only the second
    // covers (120, -40), where its row runs from -45 to 145; (-120, 0) is outside both.
    const std::vector<Float3> shadow = {{-100, -360, 0}, {100, -360, 0}, {0, 50, 0},
                                        {-50, -50, 0},   {150, -50, 0},  {50, 150, 0}};
    std::fill(state->view.frame.data(), state->view.frame.data() + pixels(), lit_pixel);
    std::memset(state->view.shadow_mask.data(), 0, pixels());
    FrameState frame_inputs = frame_state(*state);
    frame_inputs.shadow_points = shadow.data();
    BandInputs inputs = band_inputs(frame_inputs);
    ViewTarget target = view_target(state->view);
    Band whole{0, static_cast<uint16_t>(height()), 0, static_cast<uint16_t>(width())};
    // If the mask were ignored, this walk would take red from 25 to 0 and green from 80 to 0, and
    // the two-value check below would fail.
    for (int pass = 0; pass < 2; ++pass)  // a second walk finds every pixel already darkened
        for (uint32_t face : {0u, 1u}) darken_face_shadow(inputs, {whole, whole}, face, target);

    EXPECT_EQ(frame(width() / 2, height() / 2), darkened_pixel) << "covered by both shadows";
    EXPECT_EQ(frame(width() / 2 + 120, height() / 2 - 40), darkened_pixel) << "covered by the second only";
    EXPECT_EQ(frame(width() / 2 - 120, height() / 2), lit_pixel) << "outside both";
    std::size_t darkened = 0;
    for (std::size_t i = 0; i < pixels(); ++i) {
        uint32_t pixel = state->view.frame[i];
        ASSERT_TRUE(pixel == lit_pixel || pixel == darkened_pixel) << "pixel " << i;
        ASSERT_EQ(mask()[i] == 1, pixel == darkened_pixel) << "pixel " << i;
        darkened += pixel == darkened_pixel;
    }
    // The second triangle alone covers about 200 * 200 / 2 = 20000 pixels, so the first has to add
    // to it.
    EXPECT_GT(darkened, 20000u);
    for (int x = 0; x < width(); ++x) ASSERT_EQ(frame(x, 0), lit_pixel) << "row 0, column " << x;
}

TEST_F(PlanarShadow, ShadowModeDrawsTheTextureBehindTheObjectAndLeavesRowAndColumnZero) {
    load_heart();
    draw_mode_zero();
    const auto background_depth_word = static_cast<int32_t>(background_depth) * 256;
    std::size_t background = 0, object = 0;
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x) {
            auto depth = static_cast<int32_t>(state->view.depth[static_cast<std::size_t>(y) * width() + x]);
            bool on_border = x == 0 || y == 0;
            // Row 0 and column 0 are not written by the background, so they must not hold its
            // depth. Elsewhere a pixel holds the background's depth word, or a smaller one where
            // the object is nearer.
            if (on_border) {
                ASSERT_NE(depth, background_depth_word) << x << ", " << y;
            } else {
                ASSERT_LE(depth, background_depth_word) << x << ", " << y;
            }
            background += depth == background_depth_word;
            object += depth < background_depth_word;
        }
    EXPECT_GT(object, 10000u);
    EXPECT_GT(darkened_count(), 1000u);
    EXPECT_LT(darkened_count(), background) << "the shadow falls on the background";
}

TEST_F(PlanarShadow, RandomShadowMovesTheShadowInTheNextFrame) {
    load_heart();
    draw_mode_zero();
    // Copied, because the next frame is drawn into the same buffers.
    std::vector<uint8_t> before(mask(), mask() + pixels());
    std::vector<uint32_t> picture_before(state->view.frame.data(), state->view.frame.data() + pixels());
    randomize_shadow(state->lights, state->shadow_plane, state->random);
    draw_mode_zero();
    std::vector<uint8_t> after(mask(), mask() + pixels());
    // Needed before the comparison: a shadow that had vanished would also differ from the old
    // mask.
    EXPECT_GT(darkened_count(), 1000u);
    EXPECT_NE(before, after);
    EXPECT_NE(picture_before, std::vector<uint32_t>(state->view.frame.data(), state->view.frame.data() + pixels()));
}

TEST_F(PlanarShadow, OtherModesLeaveTheShadowAlone) {
    load_heart();
    // The fill is neither 0 nor 1, so clearing the mask and marking pixels in it would both show.
    std::memset(state->view.shadow_mask.data(), 7, pixels());
    for (uint32_t mode : {1u, 2u, 8u}) {
        set_mode(mode);
        render_frame(*state);
        EXPECT_EQ(std::count(mask(), mask() + pixels(), 7), static_cast<std::ptrdiff_t>(pixels())) << mode;
    }
}

}  // namespace
}  // namespace veltrana
