/*
 * Checks the script that drives the program without a user, first its parsing and then its replay.
 * The parse tests feed text to parse_script and look at the steps it returns or at its error,
 * which names the offending line. The replay tests hand the parsed steps to next_script_message,
 * which turns them into window messages, and mostly pass those on to window_procedure as a main
 * loop would. State, replay and output stream are shared through the fixture, and a script has to
 * be started before its messages are drained.
 */
#include "app/script_replay.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/program_state.h"
#include "app/window_procedure.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

// A script with one faulty line and the full error text expected for it, line number included.
struct BadLine {
    const char* script;
    const char* error;
};

// gtest finds this overload by argument-dependent lookup and shows the expected error for a
// failing case; without it the parameter would be printed as raw bytes.
void PrintTo(const BadLine& b, std::ostream* out) { *out << b.error; }

class ScriptErrors : public ::testing::TestWithParam<BadLine> {};

TEST_P(ScriptErrors, NameTheLine) { EXPECT_EQ(parse_script(GetParam().script).error, GetParam().error); }

INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptErrors,
    ::testing::Values(BadLine{"frames 2\njump 3\n", "line 2: unknown command"},
                      BadLine{"# comment\n\nkey CTRL\n", "line 3: unknown key"},
                      BadLine{"key CTRL+\n", "line 1: unknown key"},
                      BadLine{"key CTRL+ALT+Z\n", "line 1: unknown key"},
                      BadLine{"click 10\n", "line 1: expected two client coordinates"},
                      BadLine{"click 40000 5\n", "line 1: expected two client coordinates"},
                      BadLine{"button no such\n", "line 1: no button has this label"},
                      BadLine{"choose rotary 4\n", "line 1: the button has no such choice"},
                      BadLine{"frames many\n", "line 1: expected a number of frames from 0 to 1000000"},
                      BadLine{"frames 1000001\n", "line 1: expected a number of frames from 0 to 1000000"},
                      BadLine{"stats\nframes 4294967297\n", "line 2: expected a number of frames from 0 to 1000000"},
                      BadLine{"frames 9223372036854775808\n", "line 1: expected a number of frames from 0 to 1000000"},
                      BadLine{"frames -1\n", "line 1: expected a number of frames from 0 to 1000000"},
                      BadLine{"stats now\n", "line 1: takes no arguments"},
                      BadLine{"screenshot\n", "line 1: expected a file name"}));

TEST(ScriptParse, KeysTakeModifierPrefixesInAnyOrder) {
    ScriptParse parse = parse_script("key CTRL+Y\nkey SHIFT+CTRL+Z\nkey CTRL+SHIFT+Z\nkey HOME\nkey ?\nkey F10\nkey Z\n");
    ASSERT_EQ(parse.error, "");
    // Both checks before the indexing are fatal, so a failed parse ends the test instead of
    // reading past the end of the steps.
    ASSERT_EQ(parse.steps.size(), 7u);
    EXPECT_EQ(parse.steps[0].key, 'Y');
    EXPECT_EQ(parse.steps[0].modifiers, modifier_ctrl);
    EXPECT_EQ(parse.steps[1].modifiers, modifier_ctrl | modifier_shift);
    EXPECT_EQ(parse.steps[2].modifiers, modifier_ctrl | modifier_shift);
    EXPECT_EQ(parse.steps[3].key, vk::home);
    EXPECT_EQ(parse.steps[4].key, vk::slash);
    EXPECT_EQ(parse.steps[5].key, vk::f(10));
    EXPECT_EQ(parse.steps[6].modifiers, 0);
}

// One step per line, so the step index is the line number less one. Labels and file names keep
// their inner spaces: "choose dr. model 3" splits into the label "dr. model" and the choice 3,
// which is kept in x.
TEST(ScriptParse, ReadsEveryVerb) {
    ScriptParse parse = parse_script(
        "key F3\nkey 0x1E\nkey ADD\npress 1 2\nrelease 1 2\nmove 3 4\nrpress 5 6\nrrelease 5 6\n"
        "click 7 8\nbutton zoom in\nchoose dr. model 3\nframes 4\ndialog cancel\ndialog /tmp/a b.3ds\n"
        "screenshot s.png\nview v.png\nstats\nquit\nexport /tmp/c d.OBJ\nexport\n");
    ASSERT_EQ(parse.error, "");
    ASSERT_EQ(parse.steps.size(), 20u);
    EXPECT_EQ(parse.steps[0].key, vk::f(3));
    EXPECT_EQ(parse.steps[1].key, 0x1E);
    EXPECT_EQ(parse.steps[2].key, vk::add);
    EXPECT_EQ(parse.steps[9].text, "zoom in");
    EXPECT_EQ(parse.steps[10].text, "dr. model");
    EXPECT_EQ(parse.steps[10].x, 3);
    // A cancelled dialog is a step with an empty file name, while the step after it carries a
    // path.
    EXPECT_EQ(parse.steps[12].text, "");
    EXPECT_EQ(parse.steps[13].text, "/tmp/a b.3ds");
    EXPECT_EQ(parse.steps[18].verb, ScriptVerb::export_object);
    EXPECT_EQ(parse.steps[18].text, "/tmp/c d.OBJ");
    EXPECT_EQ(parse.steps[19].text, "");  // ask the chooser, as Ctrl+S
}

// Both ends of the range are accepted; the error cases above cover -1 and 1000001, the nearest
// values outside it.
TEST(ScriptParse, FramesUpToTheLimitAreOneLine) {
    ScriptParse parse = parse_script("frames 0\nframes 1000000\n");
    ASSERT_EQ(parse.error, "");
    EXPECT_EQ(parse.steps[1].count, most_frames_per_line);
}

class Replay : public ::testing::Test {
protected:
    std::unique_ptr<ProgramState> state = testing::make_headless_state();
    ScriptReplay replay;
    std::ostringstream out;

    void start(const char* script) {
        replay.steps = parse_script(script).steps;
        // The replay keeps only a pointer to the fixture's stream, so what stats prints can be
        // read from out afterwards.
        replay.out = &out;
        state->platform.invalidated = false;
    }
    // Runs the replay as the main loop would, without frames; returns the messages seen.
    std::vector<Message> drain() {
        std::vector<Message> seen;
        // The loop ends when a delivered message has posted the quit; the bound of 1000 passes
        // keeps a replay that never gets there from hanging the test.
        for (int pass = 0; pass < 1000 && !state->platform.quit_posted; ++pass) {
            Message message;
            // False means that this pass has no message, as while the script waits for frames; the
            // pass still counts towards the bound.
            if (!next_script_message(*state, replay, message)) continue;
            seen.push_back(message);
            window_procedure(*state, message);
        }
        return seen;
    }
};

TEST_F(Replay, ButtonScrollsToHiddenRowsAndClicks) {
    start("button Rm TIV NIE\nbutton rotary\n");
    std::vector<Message> seen = drain();
    EXPECT_EQ(choice(state->panel, ButtonId::remove_inner_not_on_edges), 1);
    EXPECT_EQ(choice(state->panel, ButtonId::rotary), 1);
    // Move over the panel and wheel down, click, the same up, click, then the closing of the window.
    EXPECT_EQ(seen.size(), 2u + 2u + 2u + 2u + 1u);
    EXPECT_EQ(seen[1].kind, MessageKind::wheel);
    EXPECT_LT(seen[1].wheel_steps, 0);
    EXPECT_EQ(seen.back().kind, MessageKind::destroy);
    EXPECT_TRUE(state->platform.quit_posted);
}

// Each click is a press and a release, so five clicks give ten messages. The second line finds the
// choice already reached and adds none, and the closing of the window makes eleven.
TEST_F(Replay, ChooseClicksUntilTheChoiceIsReached) {
    start("choose dr. model 1\nchoose dr. model 1\n");
    std::vector<Message> seen = drain();
    EXPECT_EQ(choice(state->panel, ButtonId::draw_model), 1);
    EXPECT_EQ(seen.size(), 2u * 5u + 1u);  // 18 -> 1 is five steps
}

TEST_F(Replay, FramesIdleAndStatsPrintOneLine) {
    start("frames 3\nstats\n");
    Message message;
    // Each waited frame uses up one call that returns no message.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(next_script_message(*state, replay, message));
    // Stats yields no message of its own: by the time this fourth call returns, the line is
    // printed and the message is already the closing one that ends the script.
    EXPECT_TRUE(next_script_message(*state, replay, message));
    EXPECT_EQ(message.kind, MessageKind::destroy);
    // Eleven characters take in the space after the zero, so a count that merely starts with 0
    // would not pass.
    EXPECT_EQ(out.str().substr(0, 11), "vertices=0 ");
    EXPECT_NE(out.str().find(" mode=18 zoom=334\n"), std::string::npos);
}

}  // namespace
}  // namespace veltrana
