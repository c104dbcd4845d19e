// The real program, driven headless through scripts.
#include <gtest/gtest.h>
#include <signal.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "e2e/program_run.h"
#include "support/test_support.h"

namespace veltrana::testing {
namespace {

// Runs the program as a separate process and judges it by exit code, printed text and saved
// pictures. Most tests hand a script to a headless run and look at the results once it has ended;
// the window test instead starts the program on a virtual display, polls for its window and stops
// it with a signal. The last part repeats one check over a table of model files and needs a models
// directory, without which it is skipped.
std::string sample_object() { return (samples_dir() / "torus_knot.3ds").string(); }

TEST(CommandLine, HelpVersionAndMistakes) {
    ProgramRun help = run_program({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("--headless"), std::string::npos);
    EXPECT_TRUE(help.out.ends_with("man veltrana\n")) << help.out;
    ProgramRun version = run_program({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    // rfind with position 0 can match only at the very start, so this is a "begins with" test; the
    // checks on stats and messages further down use the same form.
    EXPECT_EQ(version.out.rfind("veltrana ", 0), 0u);
    EXPECT_EQ(run_program({"--bogus"}).exit_code, 2);
    EXPECT_EQ(run_program({"--headless"}).exit_code, 2);
    // The size lacks its height, so the run must be refused as a usage mistake, with the same code
    // 2 as an unknown option.
    EXPECT_EQ(run_program({"--headless", "--script", "-", "--screen", "12x"}).exit_code, 2);
}

TEST(CommandLine, WithoutADisplaySaysSoAndNamesTheHeadlessForm) {
    // All three variables are removed so that a desktop session or a video driver chosen by the
    // caller's environment cannot give the program a display after all.
    ProgramRun run = run_program({sample_object()}, "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("--headless"), std::string::npos) << run.err;
    // The first newline must also be the last character. An empty text would pass too, since 0 - 1
    // wraps round to npos, but the check before this one rules that out.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
}

// Asks the display server, within `allowed`, for a window whose title holds `title` while
// `child` runs; when the child ends first, its exit code goes to `ended_with`.
bool window_appears(const VirtualDisplay& display, const std::string& title, Child child,
                    std::chrono::seconds allowed, std::optional<int>& ended_with) {
    // The listing puts window titles in double quotes, so the quote after the title makes it match
    // only at a title's end. The title itself must hold no single quote, which would end the
    // shell's quoting.
    std::string ask = "xwininfo -display " + display.name + " -root -tree 2>/dev/null | grep -qF '" + title + "\"'";
    for (auto deadline = std::chrono::steady_clock::now() + allowed; std::chrono::steady_clock::now() < deadline;) {
        int exit_code = 0;
        // The comma expression stores the exit code first and then returns false, so the caller
        // can tell an early end from a timeout.
        if (has_exited(child, exit_code)) return ended_with = exit_code, false;
        if (std::system(ask.c_str()) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Time ran out with the child still running; ended_with stays empty and the caller has to stop
    // the child itself.
    return false;
}

// The real window on a display of the test's own: it opens, complains of nothing and is still
// running when it is stopped. The waits are bounds for a loaded machine, not the verdict.
TEST(Window, RunsOnAVirtualDisplayUntilStopped) {
    if (std::system("command -v xwininfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "xwininfo is not installed";
    std::filesystem::path dir = scratch_dir("window");
    VirtualDisplay display;
    std::string error;
    if (!start_virtual_display(display, dir, error)) GTEST_SKIP() << error;
    std::vector<std::string> environment = display_environment(display, dir);
    // Under the leak checker, the display libraries' own allocations are not the program's.
    std::filesystem::path leaks = samples_dir().parent_path() / "tests" / "support" / "system_library_leaks.supp";
    environment.push_back("LSAN_OPTIONS=print_suppressions=0:suppressions=" + leaks.string());
    Child child = start_program({"--screen", "800x600", sample_object()}, environment, dir / "output");
    std::optional<int> ended_with;
    EXPECT_TRUE(window_appears(display, "Veltrana SSE3", child, std::chrono::seconds(120), ended_with));
    // Only a child not yet known to have ended gets the signal. If it ended early, its own exit
    // code stays in ended_with and fails the comparison with 143, which is 128 + 15.
    if (!ended_with) {
        ::kill(child.pid, SIGTERM);
        ended_with = exit_code_within(child, std::chrono::seconds(60));
    }
    EXPECT_EQ(ended_with, 143);  // SIGTERM's code: the program had to be stopped
    std::vector<uint8_t> output = read_file(dir / "output");
    EXPECT_EQ(std::string(output.begin(), output.end()), "");
    std::filesystem::remove_all(dir);
}

TEST(Script, ErrorsNameTheLineAndExitTwo) {
    ProgramRun run = run_headless("stats\nfly away\n", {sample_object()});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err.find("line 2: unknown command"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

TEST(StartUp, CancelledDialogEndsQuietly) {
    // No object is named on the command line, so the program asks for one and the script's dialog
    // line supplies the answer.
    ProgramRun run = run_headless("dialog cancel\nstats\n", {});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
}

TEST(StartUp, DialogAnswerOpensTheObject) {
    ProgramRun run = run_headless("dialog " + sample_object() + "\nstats\n", {});
    EXPECT_EQ(run.exit_code, 0);
    // The counts fit a closed torus: 7680 faces x 3 sides / 2 = 11520 edges, and 3840 - 11520 +
    // 7680 = 0.
    EXPECT_EQ(run.out.rfind("vertices=3840 faces=7680 edges=11520 chunks=1 ", 0), 0u) << run.out;
}

class Pictures : public ::testing::Test {
protected:
    std::filesystem::path dir = scratch_dir("pictures");
    ~Pictures() override { std::filesystem::remove_all(dir); }
    std::string file(const char* name) const { return (dir / name).string(); }
};

TEST_F(Pictures, ScreenshotHoldsViewPanelsAndModeName) {
    ProgramRun run = run_headless("screenshot " + file("shot.png") + "\n", {"--screen", "1920x1080", sample_object()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    Picture shot = read_png(dir / "shot.png");
    ASSERT_EQ(shot.width, 1920);
    ASSERT_EQ(shot.height, 1110);
    SideLayout side = window_layout(1920, 1080);
    // The panels take 432 columns, so 1920 - 432 = 1488. The positions below are written out from
    // this and the layout, so a change to the layout's measures has to be followed here.
    int view_width = 1488;
    ASSERT_EQ(side.panel.x, view_width);
    EXPECT_EQ(shot.at(view_width + 40, side.panel.y + 2), 0x00FF00u);           // top outline of "rotary"
    EXPECT_EQ(shot.at(1920 - 30 + 10, side.scroll_bar.y + 5), 0x00FF00u);       // scroll thumb
    EXPECT_EQ(shot.at(side.pad.x + 5 + 390 - 2, side.pad.y + 5), 0xFF0F0Fu);   // rotation handle of the pad
    EXPECT_EQ(shot.at(side.pad.x + 100, side.pad.y + 100), 0x1F1F1Fu);         // pad background
    int black_ink = 0, white_cells = 0;
    for (int y = 10; y < 26; ++y) {
        // The strip is 36 characters of 8 pixels wide and 16 rows high, 4608 pixels in all; the
        // two limits leave room for a different mode name.
        for (int x = 10; x < 10 + 36 * 8; ++x) {
            black_ink += shot.at(x, y) == 0;
            white_cells += shot.at(x, y) == 0xFFFFFFu;
        }
    }
    EXPECT_GT(black_ink, 200);   // the mode name's letters
    EXPECT_GT(white_cells, 2000);
}

TEST_F(Pictures, FlatModesShowTheObjectTurning) {
    std::string script;
    // Picture a is taken after the first frame in each mode and b five frames later, so the two
    // differ only if the object moved in between.
    for (int mode : {1, 10, 13, 14}) {
        std::string m = std::to_string(mode);
        script += "choose dr. model " + m + "\nframes 1\nview " + file(("a" + m + ".png").c_str()) +
                  "\nframes 5\nview " + file(("b" + m + ".png").c_str()) + "\n";
    }
    ProgramRun run = run_headless(script, {"--screen", "1280x800", sample_object()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (int mode : {1, 10, 13, 14}) {
        std::string m = std::to_string(mode);
        Picture a = read_png(dir / ("a" + m + ".png")), b = read_png(dir / ("b" + m + ".png"));
        // The view is the 1280 x 800 screen less 432 columns and 100 rows.
        ASSERT_EQ(a.width, 848) << mode;
        ASSERT_EQ(a.height, 700) << mode;
        std::size_t lit = 0;
        for (uint32_t p : a.pixels) lit += p != 0;
        // Mode 14 lights far fewer pixels than the other three, hence its lower limit.
        EXPECT_GT(lit, mode == 14 ? 1000u : 20000u) << mode;
        EXPECT_NE(a.pixels, b.pixels) << "mode " << mode << " did not turn";
    }
}

TEST_F(Pictures, StoppedRotationKeepsThePicture) {
    // The rotation is stopped before the first frame is drawn, so frame 1 and frame 5 must agree
    // in every pixel.
    ProgramRun run = run_headless("choose dr. model 1\nbutton run / stop\nframes 1\nview " + file("a.png") +
                                      "\nframes 4\nview " + file("b.png") + "\n",
                                  {"--screen", "1024x768", sample_object()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(read_png(dir / "a.png").pixels, read_png(dir / "b.png").pixels);
}

}  // namespace
}  // namespace veltrana::testing

namespace veltrana::testing {
namespace {

struct ModelTotals {
    const char* file;
    const char* totals;  // the start of the stats line; nullptr: the file is rejected
};

// GoogleTest finds this by argument type and prints the file name in its messages instead of the
// raw bytes of the struct.
void PrintTo(const ModelTotals& m, std::ostream* out) { *out << m.file; }

class SampleModels : public ::testing::TestWithParam<ModelTotals> {};

TEST_P(SampleModels, StatsGiveTheFilesTotals) {
    if (models_dir().empty()) GTEST_SKIP() << "no sample models here";
    ProgramRun run = run_headless("stats\n", {"--screen", "1920x1080", (models_dir() / GetParam().file).string()});
    if (GetParam().totals == nullptr) {
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("message: Not an 3d object file or read error.\n", 0), 0u) << run.err;
        // The return is needed: the code below builds a std::string from totals, which must not be
        // a null pointer.
        return;
    }
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string line = run.out.substr(0, run.out.find(" collided="));
    std::string expected = GetParam().totals;
    // Cuts the edge count out, as the table does not give it: "vertices=26 faces=12 edges=18
    // chunks=1" becomes "vertices=26 faces=12 chunks=1". If the chunks field is absent, substr
    // throws and the test fails that way.
    EXPECT_EQ(line.substr(0, line.find(" edges=")) + line.substr(line.find(" chunks=")), expected) << run.out;
}

// The totals are those right after loading, before any chunk search or other command.
INSTANTIATE_TEST_SUITE_P(
    Files, SampleModels,
    ::testing::Values(ModelTotals{"CameraRollAnim.3ds", "vertices=26 faces=12 chunks=1"},
                      ModelTotals{"CameraRollAnimWithChildObject.3ds", "vertices=52 faces=24 chunks=2"},
                      ModelTotals{"Granate.3DS", "vertices=192 faces=376 chunks=2"},
                      ModelTotals{"RotatingCube.3DS", "vertices=26 faces=12 chunks=1"},
                      ModelTotals{"TargetCameraAnim.3ds", "vertices=26 faces=12 chunks=1"},
                      ModelTotals{"cart_wheel.3DS", "vertices=720 faces=1400 chunks=13"},
                      ModelTotals{"cube_with_diffuse_texture.3DS", "vertices=32 faces=12 chunks=1"},
                      ModelTotals{"cube_with_specular_texture.3DS", "vertices=32 faces=12 chunks=1"},
                      ModelTotals{"cubes_with_alpha.3DS", "vertices=130 faces=60 chunks=5"},
                      ModelTotals{"empty.3ds", nullptr},
                      ModelTotals{"fels.3ds", "vertices=386 faces=768 chunks=1"},
                      ModelTotals{"jeep1.3ds", "vertices=1948 faces=2032 chunks=7"},
                      ModelTotals{"mar_rifle.3ds", "vertices=421 faces=572 chunks=1"},
                      ModelTotals{"mp5_sil.3ds", "vertices=256 faces=366 chunks=1"},
                      ModelTotals{"pyramob.3DS", "vertices=18876 faces=31460 chunks=1"},
                      ModelTotals{"test1.3ds", "vertices=288 faces=108 chunks=9"}),
    [](const ::testing::TestParamInfo<ModelTotals>& info) {
        // GoogleTest accepts only letters, digits and underscores here, so "jeep1.3ds" becomes
        // "jeep1_3ds". The results must stay distinct, so two files may not differ in punctuation
        // alone. The cast matters because isalnum is undefined for negative values.
        std::string name = info.param.file;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

}  // namespace
}  // namespace veltrana::testing
