// After a pass of the main loop the window's copy of the view holds the view's picture,
// whether the frame was drawn straight into it or presented after it was drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/control_panel.h"
#include "app/main_loop.h"
#include "app/program_state.h"
#include "app/panel_input.h"
#include "app/side_layout.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

// One case of the view test. A `value` of 0 stands for no extra setting and needs `setting` to be
// draw_model, because the test then passes `mode` as the choice.
struct ShownCase {
    const char* name;
    uint8_t mode;
    int screen_width, screen_height;
    ButtonId setting;  // stepped to `value` before the passes (draw_model: nothing more)
    uint8_t value;
};

// GoogleTest finds this overload by the argument's type and prints the name in failure messages;
// without it the struct would appear as raw bytes.
void PrintTo(const ShownCase& c, std::ostream* out) { *out << c.name; }

class ViewPresentation : public ::testing::TestWithParam<ShownCase> {};

// Copies the view's part of the client into a packed list, without gaps between rows. The client's
// rows are client_width pixels apart and the view starts at column 0 below the top band, so each
// row is copied by itself.
std::vector<uint32_t> shown_view(const ProgramState& state) {
    std::vector<uint32_t> pixels;
    const Platform& platform = state.platform;
    for (int row = 0; row < state.view.height; ++row) {
        const uint32_t* first = platform.client.data() + static_cast<std::size_t>(top_band_height + row) * platform.client_width;
        pixels.insert(pixels.end(), first, first + state.view.width);
    }
    return pixels;
}

TEST_P(ViewPresentation, TheWindowShowsTheViewAfterEveryPass) {
    const ShownCase& c = GetParam();
    std::unique_ptr<ProgramState> state = testing::make_headless_state(c.screen_width, c.screen_height);
    std::vector<float> xyz;
    std::vector<uint32_t> abc;
    testing::add_box(xyz, abc, {-1, -1, -1}, {1, 1, 1});
    // The second box overlaps the first: from x 0.5 to 1 it lies inside, from 1 to 1.6 it sticks
    // out, so the picture has hidden and intersecting surfaces.
    testing::add_box(xyz, abc, {0.5f, -0.3f, -0.2f}, {1.6f, 0.3f, 0.2f});
    testing::load_triangles(*state, xyz, abc);
    set_choice(state->panel, ButtonId::draw_model, c.mode);
    set_choice(state->panel, ButtonId::speed, 1);
    // For a case without a setting this repeats the draw_model choice made above and changes
    // nothing.
    set_choice(state->panel, c.setting, c.value == 0 ? c.mode : c.value);
    for (int pass = 0; pass < 3; ++pass) {
        // The fill is repeated before each pass, so a view pixel that the pass fails to write
        // shows up as a difference, even if an earlier pass had drawn it correctly.
        std::fill(state->platform.client.begin(), state->platform.client.end(), 0xDEADBEEFu);  // nothing left from before
        run_pass(*state);
        const uint32_t* view = state->view.frame.data();
        ASSERT_EQ(shown_view(*state), std::vector<uint32_t>(view, view + state->view.width * state->view.height))
            << "pass " << pass;
    }
}

// The first eight cases vary the draw mode or the window size; the last three keep mode 1 and
// switch one setting to 1. The names become test name suffixes, so they must be unique and hold
// just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    ModesAndSettings, ViewPresentation,
    ::testing::Values(ShownCase{"flat_halves", 1, 1024, 768, ButtonId::draw_model, 0},
                      ShownCase{"phong_quadrants", 15, 1024, 768, ButtonId::draw_model, 0},
                      ShownCase{"glass_after_its_pre_pass", 17, 1024, 768, ButtonId::draw_model, 0},
                      ShownCase{"fur_whole_bands", 21, 1024, 768, ButtonId::draw_model, 0},
                      ShownCase{"shadow_after_its_pre_pass", 0, 1024, 768, ButtonId::draw_model, 0},
                      ShownCase{"peeling_walk", 20, 1024, 768, ButtonId::draw_model, 0},
                      ShownCase{"nodes", 14, 1024, 768, ButtonId::draw_model, 0},
                      ShownCase{"odd_view_rows_outside_the_halves", 1, 1023, 767, ButtonId::draw_model, 0},
                      ShownCase{"normals_drawn_over_the_frame", 1, 1024, 768, ButtonId::draw_normals, 1},
                      ShownCase{"edit_marks_drawn_over_the_frame", 1, 1024, 768, ButtonId::edit_mesh, 1},
                      ShownCase{"motion_blur_keeps_the_last_picture", 1, 1024, 768, ButtonId::motion_blur, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Whether the window's copy holds `image` (rows of `stride` pixels) at `place`.
bool shown_at(const ProgramState& state, const ClientRect& place, const uint32_t* image, int stride) {
    const Platform& platform = state.platform;
    for (int row = 0; row < place.height; ++row) {
        const uint32_t* shown = platform.client.data() + static_cast<std::size_t>(place.y + row) * platform.client_width + place.x;
        // Compares one row and stops at the first difference. A place of height 0 compares nothing
        // and counts as shown.
        if (!std::equal(shown, shown + place.width, image + static_cast<std::size_t>(row) * stride)) return false;
    }
    return true;
}

// The control panel at its scroll, and the statistics panel.
bool panels_shown(const ProgramState& state) {
    SideLayout side = side_layout(state);
    // The control panel's image can be scrolled, so the expected picture starts panel_scroll rows
    // down in it. The image must hold at least that many rows plus the height of the place.
    const uint32_t* panel = state.panel.image.data() + static_cast<std::size_t>(state.panel.panel_scroll) * panel_image_width;
    return shown_at(state, side.panel, panel, panel_image_width) &&
           shown_at(state, side.statistics, state.panels.statistics.data(), statistics_width);
}

// The panels are presented again when something covered them or they changed, and only then.
TEST(PanelPresentation, TheWindowShowsThePanelsAfterWhateverCoveredOrChangedThem) {
    std::unique_ptr<ProgramState> state = testing::make_headless_state(1024, 768);
    std::vector<float> xyz;
    std::vector<uint32_t> abc;
    testing::add_box(xyz, abc, {-1, -1, -1}, {1, 1, 1});
    testing::load_triangles(*state, xyz, abc);
    set_choice(state->panel, ButtonId::speed, 1);
    run_pass(*state);
    ASSERT_TRUE(panels_shown(*state));
    ClientRect place = side_layout(*state).panel;

    // The panel's own image does not change here, so the next pass has to copy it again merely
    // because something was drawn over it.
    std::vector<uint32_t> cover(60 * 40, 0x00FF00FFu);  // as a tooltip would
    present_image(state->platform, cover.data(), 60, 40, 60, place.x + 10, place.y + 10);
    run_pass(*state);
    EXPECT_TRUE(panels_shown(*state)) << "after an image over the control panel";
    ClientRect statistics = side_layout(*state).statistics;
    // An empty place would match without a pixel being compared, and the statistics checks would
    // then prove nothing.
    ASSERT_FALSE(statistics.empty());
    present_image(state->platform, cover.data(), 60, 40, 60, statistics.x + 30, statistics.y + 50);
    run_pass(*state);
    EXPECT_TRUE(panels_shown(*state)) << "after an image over the statistics";

    clear_client_area(state->platform, 0, 0, state->platform.client_width, state->platform.client_height);
    run_pass(*state);
    EXPECT_TRUE(panels_shown(*state)) << "after the client was cleared";

    // From here the panels' own contents change, while nothing is drawn over them.
    testing::click_panel_button(*state, ButtonId::culling);
    run_pass(*state);
    EXPECT_TRUE(panels_shown(*state)) << "after a button stepped";

    testing::add_box(xyz, abc, {2, 2, 2}, {3, 3, 3});
    testing::load_triangles(*state, xyz, abc);
    run_pass(*state);
    EXPECT_TRUE(panels_shown(*state)) << "after the figures changed";

    // The scroll picks other rows of the image. panels_shown reads the same scroll value, so a
    // client still holding the old rows fails the check.
    state->panel.panel_scroll += panel_row_pitch;
    run_pass(*state);
    EXPECT_TRUE(panels_shown(*state)) << "after a scroll";

    // The pointer is used across the next pass, so the client's pixels must not be reallocated in
    // between. Flipping the lowest bit changes the pixel whatever its colour, and flipping it
    // again restores it exactly.
    uint32_t* first = state->platform.client.data() + static_cast<std::size_t>(place.y) * state->platform.client_width + place.x;
    *first ^= 1;  // changed behind the platform's back: an unchanged panel is not copied again
    run_pass(*state);
    EXPECT_FALSE(panels_shown(*state));
    *first ^= 1;
    // The control panel's pixel is restored by now, so a mismatch below can come from the
    // statistics alone.
    uint32_t* statistics_first =
        state->platform.client.data() + static_cast<std::size_t>(statistics.y) * state->platform.client_width + statistics.x;
    *statistics_first ^= 1;
    run_pass(*state);
    EXPECT_FALSE(panels_shown(*state)) << "unchanged statistics are not copied again";
}

}  // namespace
}  // namespace veltrana
