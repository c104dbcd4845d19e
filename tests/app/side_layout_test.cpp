// Every image of the window has its own place at every screen size the program accepts.
#include "app/side_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/control_panel.h"

namespace veltrana {
namespace {

struct ScreenCase {
    int width, height;
    bool merge_editing;
};

// gtest needs a distinct name of letters, digits and underscores for each case. The suffix
// separates the two layouts of one screen size: 640x480 and 640x480_pad.
std::string case_name(const ::testing::TestParamInfo<ScreenCase>& info) {
    const ScreenCase& c = info.param;
    return std::to_string(c.width) + "x" + std::to_string(c.height) + (c.merge_editing ? "_pad" : "");
}

class WindowLayout : public ::testing::TestWithParam<ScreenCase> {
protected:
    // Has to stay declared before side, whose initialiser reads it: members are initialised in
    // order of declaration.
    ScreenLayout screen = make_screen_layout(GetParam().width, GetParam().height);
    SideLayout side = make_side_layout(screen, GetParam().merge_editing);

    // The order matters: the overlap test recognises the mode name by its index 1. The progress
    // strip is left out here and appended by that test, since it may share the mode name's place.
    std::vector<std::pair<const char*, ClientRect>> shown() const {
        std::vector<std::pair<const char*, ClientRect>> rects = {{"view", side.view},
                                                                 {"mode name", side.mode_name},
                                                                 {"panel", side.panel},
                                                                 {"scroll bar", side.scroll_bar},
                                                                 {"statistics", side.statistics},
                                                                 {"pad", side.pad}};
        return rects;
    }
};

TEST_P(WindowLayout, NothingOverlapsAndEverythingIsInsideTheClient) {
    auto rects = shown();
    rects.emplace_back("progress strip", side.progress_strip);
    ClientRect client{0, 0, screen.client_width(), screen.client_height()};
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const ClientRect& r = rects[i].second;
        // An empty rectangle is an image not shown at this size, so it needs no place inside the
        // client. It can still come up as the second of a pair, where overlap has to answer false
        // for it.
        if (r.empty()) continue;
        // The corners tested are the first and the last pixel, as x + width is already one past
        // the right edge; an image may therefore touch the client's border.
        EXPECT_TRUE(client.contains(r.x, r.y) && client.contains(r.x + r.width - 1, r.y + r.height - 1))
            << rects[i].first;
        // Starting at i + 1 compares each pair once and no rectangle with itself.
        for (std::size_t j = i + 1; j < rects.size(); ++j) {
            // The progress strip shows over the mode name while a long command runs.
            bool shares_band = rects[j].first == std::string("progress strip") && i == 1;
            if (!shares_band) {
                EXPECT_FALSE(overlap(r, rects[j].second)) << rects[i].first << " / " << rects[j].first;
            }
        }
    }
}

TEST_P(WindowLayout, PanelShowsWholeRowsBesideItsScrollBar) {
    EXPECT_GE(side.panel_rows, 3);
    EXPECT_LE(side.panel_rows, panel_row_count);
    // The height is an exact number of row pitches plus the margin, so no row is cut off at the
    // lower edge.
    EXPECT_EQ(side.panel.height, side.panel_rows * panel_row_pitch + panel_row_margin);
    EXPECT_EQ(side.scroll_bar.y, side.panel.y);
    EXPECT_EQ(side.scroll_bar.height, side.panel.height);
    // A gap between panel and scroll bar is allowed, an overlap is not.
    EXPECT_GE(side.scroll_bar.x, side.panel.x + side.panel.width);
    EXPECT_EQ(side.view.x, 0);
    EXPECT_EQ(side.view.y, top_band_height);
    EXPECT_EQ(side.panel.x, screen.view_width);
}

TEST_P(WindowLayout, PadIsShownWhileMergeEditingAndTheStatisticsWheneverTheyFit) {
    if (GetParam().merge_editing) {
        EXPECT_FALSE(side.pad.empty());
    }
    // Whatever the mode, at least one of the two images has room.
    EXPECT_FALSE(side.statistics.empty() && side.pad.empty());
    // The same screen with merge editing switched the other way. Where both images fit, the switch
    // must leave the panel's height alone; where only one fits, the height may differ.
    SideLayout other = make_side_layout(screen, !GetParam().merge_editing);
    bool both_fit = !side.statistics.empty() && !side.pad.empty();
    if (both_fit) {  // the panel does not jump
        EXPECT_EQ(other.panel.height, side.panel.height);
    }
    if (!GetParam().merge_editing) {
        EXPECT_FALSE(side.statistics.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowLayout,
                         ::testing::Values(ScreenCase{640, 480, false}, ScreenCase{640, 480, true},
                                           ScreenCase{800, 600, false}, ScreenCase{800, 600, true},
                                           ScreenCase{1024, 768, false}, ScreenCase{1024, 768, true},
                                           ScreenCase{1280, 720, true}, ScreenCase{1366, 768, false},
                                           ScreenCase{1920, 1080, false}, ScreenCase{2560, 1440, true},
                                           ScreenCase{641, 649, true}, ScreenCase{700, 2000, false}),
                         case_name);

// Row counts do not simply grow with the screen: 640x480 shows 16 rows but 1024x768 only 11. With
// the pad shown, 640x480 falls from 16 to 3, the least that the row test above accepts.
TEST(WindowLayout, LargeScreensShowTheWholePanelAndTheSmallestOnlyPartOfIt) {
    EXPECT_EQ(make_side_layout(make_screen_layout(1920, 1080), false).panel_rows, panel_row_count);
    EXPECT_EQ(make_side_layout(make_screen_layout(1024, 768), false).panel_rows, 11);
    EXPECT_EQ(make_side_layout(make_screen_layout(640, 480), false).panel_rows, 16);
    EXPECT_EQ(make_side_layout(make_screen_layout(640, 480), true).panel_rows, 3);
}

}  // namespace
}  // namespace veltrana
