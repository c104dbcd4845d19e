// Help, redo, the start-up view and the panel's reach, driven through the headless replay.
#include <gtest/gtest.h>

#include <fstream>

#include "app/control_panel.h"
#include "e2e/program_run.h"
#include "support/test_support.h"

namespace veltrana::testing {
namespace {

// Replays scripts on a small cube and checks what a run leaves behind: `stats` lines, lines on the
// error stream and pictures in a scratch folder. The fixture writes the cube file, hands out paths
// for the script's pictures and reads them back once the program has ended. A `view` picture holds
// the view alone and a `screenshot` the whole window, so comparing the two shows what was drawn
// over the view. Places to click or inspect come from window_layout, which has to be given the
// same window size as the run.
class Interface : public ::testing::Test {
protected:
    // GoogleTest sets the current test before it constructs the fixture, so its name can be used
    // in this initialiser. The destructor removes the folder, pictures included, even after a
    // failed assertion.
    std::filesystem::path dir = scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ~Interface() override { std::filesystem::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    Picture picture(const std::string& name) const { return read_png(dir / name); }
    std::string cube() const {
        TestObject o;
        // The bits of i are the corner's coordinates: i = 5, binary 101, gives (1, 0, 1). The face
        // indices below rely on this order.
        for (int i = 0; i < 8; ++i) o.xyz.insert(o.xyz.end(), {float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
        o.abc = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1, 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
        std::vector<uint8_t> image = make_3ds_image({o});
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path reaches the program.
        std::ofstream(dir / "cube.3ds", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        return path("cube.3ds");
    }
};

std::string point(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

// Pixels of the window's view area that differ from the view's own picture.
int covered_view_pixels(const Picture& window, const Picture& view) {
    // The view starts at row 30 of the window, in column 0: view pixel (5, 0) is compared with
    // window pixel (5, 30). A result of 0 means nothing covers the view.
    int covered = 0;
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x) covered += window.at(x, y + 30) != view.at(x, y);
    return covered;
}

// Counts exact white only, over a rectangle whose right and bottom edges are excluded; an empty
// area gives 0.
int white_pixels(const Picture& shot, const ClientRect& area) {
    int white = 0;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) white += shot.at(x, y) == 0xFFFFFFu;
    return white;
}

// Keeps only the two counts, so lines that differ in zoom or mode still compare equal when the
// object is the same.
std::string counts(const std::string& stats_line) {
    return "vertices=" + stats_field(stats_line, "vertices") + " faces=" + stats_field(stats_line, "faces");
}

TEST_F(Interface, TooltipShowsAfterTheHoverDelayOverTheViewAreaButNotInTheView) {
    const ControlButton& zoom_in = initial_button_table()[2];
    ClientRect panel = window_layout(1024, 768).panel;
    // Button coordinates are relative to the panel, so the panel's corner is added to get a window
    // position.
    std::string over_zoom_in = point(panel.x + (zoom_in.left + zoom_in.right) / 2, panel.y + zoom_in.top + 9);
    // Rotation is stopped first so that one view picture can serve as the reference for the later
    // shots. Going by the 400 ms noted below for 20 frames, the late shot comes at 600 ms, so the
    // delay has to end between the two.
    std::string script = "button run / stop\nmove " + over_zoom_in + "\nframes 20\nscreenshot " + path("early.png") +
                         "\nview " + path("early_view.png") + "\nframes 10\nscreenshot " + path("late.png") +
                         "\nview " + path("late_view.png") + "\nmove 100 100\nframes 1\nscreenshot " +
                         path("gone.png") + "\n";
    ProgramRun run = run_headless(script, {cube()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> tooltips;
    for (const std::string& line : output_lines(run.err))
        if (line.rfind("tooltip: ", 0) == 0) tooltips.push_back(line);
    // Comparing the whole list also requires that the tooltip is reported once, not again with
    // each frame it stays up.
    EXPECT_EQ(tooltips, std::vector<std::string>{"tooltip: Zoom in | Key: F3 or keypad + | Click: runs it"});
    Picture view = picture("early_view.png");
    EXPECT_EQ(covered_view_pixels(picture("early.png"), view), 0);  // 400 ms: not yet
    EXPECT_GT(covered_view_pixels(picture("late.png"), view), 1000);
    EXPECT_EQ(picture("late_view.png").pixels, view.pixels);  // the view's own pixels stay as drawn
    EXPECT_EQ(covered_view_pixels(picture("gone.png"), view), 0);
}

TEST_F(Interface, HelpOpensWithF10OrQuestionMarkAndAKeyOrClickOnlyClosesIt) {
    std::string script = "key F10\nframes 1\nscreenshot " + path("open.png") + "\nkey SPACE\nframes 1\nscreenshot " +
                         path("closed.png") + "\nstats\nkey ?\nframes 1\nscreenshot " + path("again.png") +
                         "\nclick 10 100\nframes 1\nscreenshot " + path("clicked.png") + "\n";
    ProgramRun run = run_headless(script, {cube()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(stats_field(output_lines(run.out).at(0), "mode"), "18");  // Space closed the help, no more
    SideLayout side = window_layout(1024, 768);
    // The help is recognised by its white text in this strip under the view, which holds no pure
    // white while the help is closed.
    ClientRect below_view{0, side.view.y + side.view.height, side.view.width, 100};
    EXPECT_GT(white_pixels(picture("open.png"), below_view), 100);
    EXPECT_EQ(white_pixels(picture("closed.png"), below_view), 0);
    EXPECT_GT(white_pixels(picture("again.png"), below_view), 100);
    EXPECT_EQ(white_pixels(picture("clicked.png"), below_view), 0);
    EXPECT_GT(white_pixels(picture("closed.png"), side.statistics), 100);  // the read-outs are back
}

TEST_F(Interface, RedoTakesBackUndoUntilANewCommandDropsIt) {
    // Heart and tetrahedron from "cur object", back and forth, then a triangulation.
    std::string script =
        "stats\nkey F2\nkey F2\nstats\nkey Z\nstats\nkey CTRL+Z\nstats\nkey CTRL+Y\nstats\nkey CTRL+SHIFT+Z\nstats\n"
        "key CTRL+Y\nstats\nkey Z\nstats\nkey T\nstats\nkey CTRL+Y\nstats\nkey Z\nstats\n";
    ProgramRun run = run_headless(script, {cube()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> seen;
    for (const std::string& line : output_lines(run.out)) seen.push_back(counts(line));
    const std::string file = "vertices=8 faces=12", heart = "vertices=76 faces=112", tetra = "vertices=4 faces=4";
    ASSERT_EQ(seen.size(), 11u) << run.out;
    // The seventh entry repeats the tetrahedron because there is nothing left to redo there; the
    // undo after it returns to the heart, leaving the tetrahedron as a redo step for T to drop.
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 8),
              (std::vector<std::string>{file, tetra, heart, file, heart, tetra, tetra, heart}));
    // Without this difference the next check would prove little, since a T that did nothing would
    // look the same.
    EXPECT_NE(seen[8], heart);  // triangulated
    EXPECT_EQ(seen[9], seen[8]);  // the redo step was dropped
    EXPECT_EQ(seen[10], heart);   // and undo still works
    EXPECT_NE(run.err.find("report: Redo: forward to 4 vertices, 4 faces\n"), std::string::npos) << run.err;
    // Two of the CTRL+Y presses have nothing to redo; this line only shows that at least one of
    // them said so.
    EXPECT_NE(run.err.find("report: Redo: nothing to redo\n"), std::string::npos) << run.err;
}

TEST_F(Interface, HomePutsRotationAndZoomBackToTheStartUpFit) {
    // Stopping the rotation before HOME keeps the following frame from turning the object away
    // from the restored position, so the picture can be compared pixel by pixel.
    std::string turned = "key F3\nwheel 2\nframes 10\nbutton run / stop\nframes 1\nview " + path("turned.png") +
                         "\nstats\nkey HOME\nframes 1\nview " + path("home.png") + "\nstats\n";
    ProgramRun run = run_headless(turned, {cube()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    ProgramRun fresh = run_headless("button run / stop\nkey HOME\nframes 1\nview " + path("fresh.png") + "\nstats\n",
                                    {cube()});
    ASSERT_EQ(fresh.exit_code, 0) << fresh.err;
    std::vector<std::string> lines = output_lines(run.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(stats_field(lines[0], "zoom"), "334");
    EXPECT_EQ(stats_field(lines[1], "zoom"), "334");  // 768 - 100 halved
    EXPECT_EQ(stats_field(output_lines(fresh.out).at(0), "zoom"), "334");
    // Shows that the turn and zoom were visible at all; otherwise the equality below would hold
    // even if HOME did nothing.
    EXPECT_NE(picture("turned.png").pixels, picture("fresh.png").pixels);
    EXPECT_EQ(picture("home.png").pixels, picture("fresh.png").pixels);
    EXPECT_NE(run.err.find("report: Home: rotation and zoom as at start-up\n"), std::string::npos) << run.err;
}

TEST_F(Interface, WheelOverThePanelScrollsItAndOverTheViewZooms) {
    ClientRect panel = window_layout(1024, 768).panel;
    // The pointer's position decides what the wheel acts on, so a move comes before each wheel
    // command.
    std::string script = "move " + point(panel.x + 200, panel.y + 50) + "\nwheel -3\nstats\nclick " +
                         point(panel.x + 40, panel.y + 10) + "\nstats\nmove 100 100\nwheel 1\nstats\n";
    ProgramRun run = run_headless(script, {cube()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> lines = output_lines(run.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(stats_field(lines[0], "zoom"), "334");
    // Three rows down, the first shown row holds "zoom out".
    EXPECT_NEAR(std::stod(stats_field(lines[1], "zoom")), 334 * 0.8, 1e-3);
    // The click took the zoom from 334 to 267.2, and one wheel step over the view brings it to
    // 320.64.
    EXPECT_NEAR(std::stod(stats_field(lines[2], "zoom")), 334 * 0.8 * 1.2, 1e-3);
}

struct Screen {
    int width, height;
};

class WindowPlaces : public Interface, public ::testing::WithParamInterface<Screen> {};

// The read-outs show in their places, the pad while merge placement is on, and the panel's
// last shown row is whole: its bottom outline is drawn and the margin below it is empty.
TEST_P(WindowPlaces, EachImageShowsWholeInItsPlace) {
    auto [width, height] = GetParam();
    std::string screen = std::to_string(width) + "x" + std::to_string(height);
    // One run takes both pictures: s.png before merge placement is switched on, p.png after.
    ProgramRun run = run_headless("frames 1\nscreenshot " + path("s.png") + "\nbutton NextM edit\nframes 1\nscreenshot " +
                                      path("p.png") + "\n",
                                  {"--screen", screen, cube()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (bool pad_wanted : {false, true}) {
        // The layout must be asked for with the same pad setting as the picture, or the places
        // checked below would belong to the other arrangement.
        SideLayout side = window_layout(width, height, pad_wanted);
        Picture shot = picture(pad_wanted ? "p.png" : "s.png");
        // The bottom outline lies one row pitch below the start of the last shown row, hence the
        // full row count and not one less.
        int last_outline = side.panel.y + side.panel_rows * panel_row_pitch;
        EXPECT_EQ(shot.at(side.panel.x + 40, last_outline), 0x00FF00u) << pad_wanted;
        EXPECT_EQ(shot.at(side.panel.x + 40, last_outline + 1), 0u) << pad_wanted;
        EXPECT_GT(white_pixels(shot, side.mode_name), 0);
        // The layout may leave no room for the read-outs or the pad; an empty place is passed
        // over, not counted as a failure.
        if (!side.statistics.empty()) {
            EXPECT_GT(white_pixels(shot, side.statistics), 100) << pad_wanted;
        }
        if (!side.pad.empty()) {
            EXPECT_EQ(shot.at(side.pad.x + 100, side.pad.y + 100), 0x1F1F1Fu) << pad_wanted;
        }
        // Counts green pixels down a single column, 10 pixels in from the bar's left edge, to find
        // the thumb.
        int thumb = 0;
        for (int y = side.scroll_bar.y; y < side.scroll_bar.y + side.scroll_bar.height; ++y)
            thumb += shot.at(side.scroll_bar.x + 10, y) == 0x00FF00u;
        EXPECT_GT(thumb, 6) << pad_wanted;
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowPlaces,
                         ::testing::Values(Screen{640, 480}, Screen{800, 600}, Screen{1024, 768}, Screen{1920, 1080}),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                             // Gives names such as "640x480", which hold only characters
                             // GoogleTest allows and differ for each screen size.
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace veltrana::testing
