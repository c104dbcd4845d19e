// The words of the tooltips and of the help overlay.
#include "app/button_help.h"

#include <gtest/gtest.h>

#include <set>

#include "app/control_panel.h"

namespace veltrana {
namespace {

// One tooltip expectation: `current` is the choice set before the text is asked for, and `lines`
// is the whole answer in order, so an extra, missing or swapped line fails as well as a wrong
// word.
struct TooltipCase {
    const char* name;
    ButtonId id;
    uint8_t current;
    std::vector<std::string> lines;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe the parameter, so a
// failing case shows its name instead of the raw bytes of the struct.
void PrintTo(const TooltipCase& c, std::ostream* out) { *out << c.name; }

class Tooltip : public ::testing::TestWithParam<TooltipCase> {};

TEST_P(Tooltip, NamesTheButtonItsKeyItsChoiceAndTheNextClick) {
    ControlPanel panel = make_control_panel();
    // The choice must be set before the tooltip is built, because the "Now" and "Click" lines are
    // worded from it. Buttons that only run something pass 0 and expect no "Now" line.
    set_choice(panel, GetParam().id, GetParam().current);
    EXPECT_EQ(tooltip_lines(panel, button(panel, GetParam().id)), GetParam().lines);
}

// The "Click" line names the choice after the current one and wraps at the end: rotary at 3 (cust)
// offers y, its choice 0, and the shading mode at 21 offers 0.
INSTANTIATE_TEST_SUITE_P(
    Buttons, Tooltip,
    ::testing::Values(
        TooltipCase{"rotary", ButtonId::rotary, 0,
                    {"Rotation axis (cust: turn by dragging)", "Key: F12", "Now: y", "Click: x"}},
        TooltipCase{"rotary_wraps", ButtonId::rotary, 3,
                    {"Rotation axis (cust: turn by dragging)", "Key: F12", "Now: cust", "Click: y"}},
        TooltipCase{"zoom_in_two_keys", ButtonId::zoom_in, 0, {"Zoom in", "Key: F3 or keypad +", "Click: runs it"}},
        TooltipCase{"draw_model_names_modes", ButtonId::draw_model, 21,
                    {"Shading mode", "Key: Space", "Now: 21 Fur rendering", "Click: 0 Shadow + spot light"}},
        TooltipCase{"shared_key_steps_another", ButtonId::area_whole_or_position, 0,
                    {"Triangulate and displace: whole object or the side facing the viewer",
                     "Key: none, the mouse only", "Now: whol", "Click: posi"}},
        TooltipCase{"unsent_key", ButtonId::remove_cracks, 0,
                    {"Remove cracks", "Key: none, the mouse only", "Click: runs it"}},
        TooltipCase{"segments_trimmed", ButtonId::long_pipe_segments, 2,
                    {"Long pipe path segments", "Key: I", "Now: 8", "Click: 11"}}),
    [](const ::testing::TestParamInfo<TooltipCase>& info) { return std::string(info.param.name); });

TEST(Tooltip, EveryButtonHasAFullNameOfItsOwn) {
    ControlPanel panel = make_control_panel();
    std::set<std::string> names;
    for (const ControlButton& record : panel.buttons) {
        std::string name = button_full_name(record);
        // A full name equal to the short panel label counts as missing.
        EXPECT_NE(name, record.label);
        names.insert(name);
    }
    // The set drops repeats, so two buttons sharing one full name leave it smaller than the button
    // count.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(panel_button_count));
}

TEST(HelpOverlay, ListsTheKeysTheMouseAndEveryReplayVerb) {
    std::string all;
    for (const std::string& line : help_lines()) {
        EXPECT_LE(line.size(), 38u) << line;  // two columns fit the smallest window
        // The newline keeps lines apart, so a phrase searched for below has to stand whole within
        // one line and cannot match across a line break.
        all += line + "\n";
    }
    for (const char* word : {"F10", "Ctrl+Y", "Ctrl+Shift+Z", "Home", "wheel over panel", "key NAME", "press X Y",
                             "release X Y", "move X Y", "rpress X Y", "rrelease X Y", "click X Y", "wheel N",
                             "drop PATH", "button LABEL", "choose LABEL N", "frames N", "dialog PATH", "screenshot FILE",
                             "view FILE", "stats", "title", "quit"})
        EXPECT_NE(all.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace veltrana
