/*
 * Checks the control panel from its button table up to its drawn pixels. The table, stepping and
 * hit tests need only a ControlPanel value and use panel coordinates. The PanelPointer tests work
 * on a headless ProgramState in window coordinates, where a press, its moves and its release act
 * together through state->panel, so their order matters. Two results are read back throughout: the
 * choice a button holds, and last_command_id, which stays 0 until a button has been stepped. One
 * test also holds the table against the manual page.
 */
#include "app/control_panel.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/panel_input.h"
#include "app/program_state.h"
#include "app/side_layout.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

TEST(ControlPanelTable, HoldsFortyEightButtonsWithUniqueIdsAndTheirDefaults) {
    ControlPanel panel = make_control_panel();
    std::set<uint16_t> ids;
    for (const ControlButton& record : panel.buttons) {
        ids.insert(record.id);
        // Labels have a fixed width of ten characters, padding included, which is why the manual
        // page check compares trimmed labels.
        EXPECT_EQ(std::string(record.label).size(), 10u) << record.label;
        // `current` is a zero-based index, so a default equal to choice_count would already be out
        // of range.
        EXPECT_LT(record.current, record.choice_count) << record.label;
    }
    EXPECT_EQ(ids.size(), 48u);
    // The ids have gaps at 47 and 49, so an id cannot serve as a position in the table.
    EXPECT_FALSE(ids.count(47) || ids.count(49));
    EXPECT_EQ(choice(panel, ButtonId::draw_model), 18);
    EXPECT_EQ(choice(panel, ButtonId::run_stop), 1);
    EXPECT_EQ(choice(panel, ButtonId::long_pipe_segments), 2);
    EXPECT_EQ(choice(panel, ButtonId::approximation_tolerance), 1);
    EXPECT_STREQ(button(panel, ButtonId::area_whole_or_position).label, "t&d wh|pos");
}

struct KeyCase {
    uint16_t key;
    ButtonId expected;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << "key " << c.key; }

class FirstRecordWins : public ::testing::TestWithParam<KeyCase> {};

// Where records share a key, the search gives the first one in table order, so moving a record in
// the table can change which button a key steps.
TEST_P(FirstRecordWins, KeyStepsTheFirstRecordInTableOrder) {
    ControlPanel panel = make_control_panel();
    ControlButton* record = find_button_by_key(panel, GetParam().key);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->id, static_cast<uint16_t>(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(SharedKeys, FirstRecordWins,
                         ::testing::Values(KeyCase{'F', ButtonId::displacement_factor},
                                           KeyCase{'I', ButtonId::long_pipe_segments},
                                           KeyCase{'H', ButtonId::remove_unused_vertices},
                                           KeyCase{vk::add, ButtonId::zoom_in},
                                           KeyCase{vk::subtract, ButtonId::zoom_out},
                                           KeyCase{vk::space, ButtonId::draw_model}));

// The entry heads of the manual page's panel section, with the page's escapes undone.
std::vector<std::string> manual_panel_entries() {
    // The page is found relative to the samples directory, so `packaging` has to stay its sibling.
    std::vector<uint8_t> bytes = testing::read_file(testing::samples_dir().parent_path() / "packaging" / "veltrana.1");
    std::istringstream page(std::string(bytes.begin(), bytes.end()));
    std::vector<std::string> heads;
    bool in_section = false, after_tp = false;
    for (std::string line; std::getline(page, line);) {
        // Any section heading decides afresh, so the flag goes off again at the heading that
        // follows the panel section.
        if (line.rfind(".SH", 0) == 0) in_section = line == ".SH CONTROL PANEL";
        if (in_section && after_tp) {
            std::string head;
            // Only the backslash of the pair is left out; the next turn appends the minus itself,
            // so `a\-b` becomes `a-b`.
            for (std::size_t i = 0; i < line.size(); ++i)
                if (line.compare(i, 2, "\\-") != 0) head += line[i];  // "\-" is the page's minus
            heads.push_back(head);
        }
        // Set after the check above, so that it speaks of the previous line: the line right after
        // a .TP is the entry's head.
        after_tp = line == ".TP";
    }
    return heads;
}

TEST(ControlPanelTable, TheManualPageExplainsEveryButtonInPanelOrder) {
    std::vector<std::string> heads = manual_panel_entries();
    ASSERT_FALSE(heads.empty()) << "no CONTROL PANEL section in packaging/veltrana.1";
    // This position only moves forward, which is what enforces panel order. A label that is not
    // found runs it to the end, and then every later button fails too, so the first failure is the
    // one to look at.
    std::size_t entry = 0;
    for (const ControlButton& record : make_control_panel().buttons) {
        std::string label = trimmed_label(record);
        while (entry < heads.size() && heads[entry].find(label) == std::string::npos) ++entry;
        EXPECT_LT(entry, heads.size()) << "\"" << label << "\" has no entry of its own, or is out of panel order";
    }
}

// Stepping adds one and returns to 0 after the last choice. Four presses of F from the default 0
// give 1, 2, 3, 0, leave the whole/position button alone and record id 20 as the last command.
TEST(ControlPanelStepping, ChoicesWrapAndRecordTheCommand) {
    ControlPanel panel = make_control_panel();
    ControlButton& factor = button(panel, ButtonId::displacement_factor);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        step_button(panel, *find_button_by_key(panel, 'F'));
        seen.push_back(factor.current);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(choice(panel, ButtonId::area_whole_or_position), 0);
    EXPECT_EQ(panel.last_command_id, 20);

    ControlButton& push = button(panel, ButtonId::random_shadow);
    // 254 is this button's last choice, so the step goes to 0 and not to 255.
    push.current = 254;
    step_button(panel, push);
    EXPECT_EQ(push.current, 0);

    ControlButton& model = button(panel, ButtonId::draw_model);
    model.current = 21;
    step_button(panel, model);
    EXPECT_EQ(model.current, 0);
}

// Rectangles include their left and top edges and exclude the right and bottom ones: x = 84 still
// hits the first button and x = 85 does not, while y = 19 hits and y = 20 falls between rows. A
// miss gives a null pointer.
TEST(ControlPanelHitTest, FindsTheButtonWhoseRectangleHoldsThePoint) {
    ControlPanel panel = make_control_panel();
    EXPECT_EQ(hit_button(panel, 2, 2)->id, 1);
    EXPECT_EQ(hit_button(panel, 84, 19)->id, 1);
    EXPECT_EQ(hit_button(panel, 85, 10), nullptr);  // right edge is exclusive
    EXPECT_EQ(hit_button(panel, 50, 20), nullptr);  // the gap between rows
    EXPECT_EQ(hit_button(panel, 131, 305)->id, 50);
    EXPECT_EQ(hit_button(panel, 380, 10), nullptr);
}

// Gives window coordinates for the pointer calls: the panel starts where the view ends, so left()
// and top() turn a panel position into a window one.
class PanelPointer : public ::testing::Test {
protected:
    std::unique_ptr<ProgramState> state = testing::make_headless_state();
    int left() const { return state->layout.view_width; }
    int top() const { return side_layout(*state).panel.y; }
};

TEST_F(PanelPointer, PressAndReleaseOnOneButtonStepsIt) {
    panel_press(*state, left() + 40, top() + 130);
    // The press only marks the button; its choice moves from 18 to 19 on the release.
    EXPECT_EQ(button(state->panel, ButtonId::draw_model).pressed, 1);
    panel_release(*state, left() + 40, top() + 130);
    EXPECT_EQ(choice(state->panel, ButtonId::draw_model), 19);
    EXPECT_EQ(state->panel.last_command_id, 7);
}

TEST_F(PanelPointer, PressOnOneAndReleaseOnAnotherStepsNeitherNowOrLater) {
    panel_press(*state, left() + 40, top() + 130);   // "dr. model"
    panel_release(*state, left() + 40, top() + 150); // "bumps"
    EXPECT_EQ(choice(state->panel, ButtonId::draw_model), 18);
    EXPECT_EQ(choice(state->panel, ButtonId::bumps), 0);
    // This is the earlier pair in reverse. Had the first press on "dr. model" survived its release
    // elsewhere, the release there now would step it.
    panel_press(*state, left() + 40, top() + 150);
    panel_release(*state, left() + 40, top() + 130);  // the earlier press is not remembered
    EXPECT_EQ(choice(state->panel, ButtonId::draw_model), 18);
    EXPECT_EQ(state->panel.last_command_id, 0);
}

// The scroll offset follows the pointer's distance from the press at top() + 100, so top() + 253
// asks for 153. A position past the end is dropped and the offset stays at 160; it is not moved to
// the end.
TEST_F(PanelPointer, ScrollDragStopsAtBothEndsAndShowsWholeRows) {
    int x = left() + 390, rows = side_layout(*state).panel_rows;  // 11 rows at 1024 x 768
    int last = (panel_row_count - rows) * panel_row_pitch;
    panel_press(*state, x, top() + 100);
    panel_scroll_move(*state, top() + 50);  // upward from the top: offset would be negative
    EXPECT_EQ(state->panel.panel_scroll, 0);
    panel_scroll_move(*state, top() + 253);
    EXPECT_EQ(state->panel.panel_scroll, 160);  // 153 rounded to a whole row
    panel_scroll_move(*state, top() + 100 + last + 40);  // past the end: ignored
    EXPECT_EQ(state->panel.panel_scroll, 160);
    panel_scroll_move(*state, top() + 100 + last);
    EXPECT_EQ(state->panel.panel_scroll, last);
    panel_release(*state, x, top() + 100 + last);
    // With the panel scrolled by `last`, the content at panel height 431 appears `last` pixels
    // higher, so the pointer goes to 431 - last to reach it.
    EXPECT_EQ(state->panel.panel_scroll, last);
    // Scrolled, the lowest buttons are under the pointer.
    panel_press(*state, left() + 40, top() + 431 - last);
    panel_release(*state, left() + 40, top() + 431 - last);
    EXPECT_EQ(state->panel.last_command_id, 46);
}

// One wheel step is one row, and negative steps scroll down. Unlike the thumb drag, an overshoot
// is clamped: 10 steps up end at 0 and 100 down end at the last offset. The return value tells
// whether the panel took the wheel, which it does not over the view.
TEST_F(PanelPointer, WheelOverThePanelScrollsByRowsWithinTheEnds) {
    ClientRect bar = side_layout(*state).scroll_bar;
    EXPECT_TRUE(panel_wheel(*state, left() + 200, top() + 50, -3));
    EXPECT_EQ(state->panel.panel_scroll, 3 * panel_row_pitch);
    EXPECT_TRUE(panel_wheel(*state, bar.x + 5, bar.y + 5, 1));
    EXPECT_EQ(state->panel.panel_scroll, 2 * panel_row_pitch);
    EXPECT_TRUE(panel_wheel(*state, left() + 200, top() + 50, 10));
    EXPECT_EQ(state->panel.panel_scroll, 0);
    EXPECT_TRUE(panel_wheel(*state, left() + 200, top() + 50, -100));
    EXPECT_EQ(state->panel.panel_scroll, (panel_row_count - side_layout(*state).panel_rows) * panel_row_pitch);
    EXPECT_FALSE(panel_wheel(*state, left() - 10, top() + 50, 1));  // over the view
}

// A press beside the thumb moves by one page, the number of visible rows, and acts at once without
// waiting for a release. Paging is clamped at the end and is no button command, so last_command_id
// stays 0.
TEST_F(PanelPointer, PressOnTheScrollBarBesideItsThumbPagesThatWay) {
    ClientRect bar = side_layout(*state).scroll_bar;
    int rows = side_layout(*state).panel_rows, last = (panel_row_count - rows) * panel_row_pitch;
    panel_press(*state, bar.x + 10, bar.y + 5);  // on the thumb
    EXPECT_EQ(state->panel.panel_scroll, 0);
    panel_press(*state, bar.x + 10, bar.y + bar.height - 3);  // below it
    EXPECT_EQ(state->panel.panel_scroll, rows * panel_row_pitch);
    panel_press(*state, bar.x + 10, bar.y + bar.height - 3);  // the rest of the way, no further
    EXPECT_EQ(state->panel.panel_scroll, last);
    panel_press(*state, bar.x + 10, bar.y + 3);  // above it
    EXPECT_EQ(state->panel.panel_scroll, last - rows * panel_row_pitch);
    panel_release(*state, bar.x + 10, bar.y + 3);
    EXPECT_EQ(state->panel.last_command_id, 0);
}

// Pixels are addressed as y * width + x. The choice text is checked by counting white pixels in
// its area, so the test does not depend on exact letter shapes. At offset 0 the thumb lies at the
// top of the strip, and a point ten rows above its bottom holds 0.
TEST_F(PanelPointer, PanelImageShowsOutlinesLabelsAndChoices) {
    draw_control_panel(*state);
    const ZeroedPixels& image = state->panel.image;
    EXPECT_EQ(image[2 * panel_image_width + 40], panel_green);  // top outline of "rotary"
    int white_in_choice = 0;
    for (int y = 2; y < 18; ++y)
        for (int x = 95; x < 127; ++x) white_in_choice += image[y * panel_image_width + x] == panel_white;
    EXPECT_GT(white_in_choice, 0);  // "y   " beside "rotary"
    EXPECT_EQ(state->panel.scroll_strip[5 * scroll_strip_width + 8], panel_green);  // the thumb
    int below_thumb = (side_layout(*state).panel.height - 10) * scroll_strip_width + 8;
    EXPECT_EQ(state->panel.scroll_strip[below_thumb], 0u);
}

}  // namespace
}  // namespace veltrana
