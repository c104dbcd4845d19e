// "Ray shdows" replayed on the real program: the shadow picture stays while the button is on,
// whatever "dr. model" says, and is made again when the button is turned off and on.
#include <gtest/gtest.h>

#include "e2e/program_run.h"
#include "support/test_support.h"

namespace veltrana::testing {
namespace {

class RayShadowsReplay : public ::testing::Test {
protected:
    std::filesystem::path dir = scratch_dir("ray_shadows_replay");
    ~RayShadowsReplay() override { std::filesystem::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
};

TEST_F(RayShadowsReplay, PictureStaysWhileOnAndIsMadeAgainAfterOffAndOn) {
    std::string script = "choose cur object 1\nbutton run / stop\nchoose dr. model 1\nframes 1\nview " +
                         path("flat.png") + "\nbutton Ray shdows\nframes 2\nview " + path("shadows.png") +
                         "\nscreenshot " + path("window.png") + "\nkey SPACE\nframes 2\nview " +
                         path("after_mode_step.png") + "\nbutton Ray shdows\nchoose dr. model 1\nframes 1\nview " + path("off.png") +
                         "\nbutton Ray shdows\nframes 1\nview " + path("again.png") + "\n";
    ProgramRun run = run_headless(script, {"--screen", "1024x768", (samples_dir() / "torus_knot.3ds").string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    Picture shadows = read_png(path("shadows.png"));
    std::size_t lit = 0;
    for (uint32_t p : shadows.pixels) lit += p != 0 ? 1 : 0;
    EXPECT_GT(lit, 5000u) << "the heart, lit by the lights that reach it";
    EXPECT_NE(shadows.pixels, read_png(path("flat.png")).pixels);
    EXPECT_EQ(read_png(path("after_mode_step.png")).pixels, shadows.pixels) << "kept while the button is on";
    EXPECT_EQ(read_png(path("off.png")).pixels, read_png(path("flat.png")).pixels) << "normal frames again";
    EXPECT_EQ(read_png(path("again.png")).pixels, shadows.pixels) << "the same view casts the same shadows";

    Picture window = read_png(path("window.png"));
    std::size_t strip_text = 0;  // "Ray casted shadows" in the progress strip at (5, 5)
    for (int y = 10; y < 26; ++y)
        for (int x = 10; x < 10 + 8 * 18; ++x) strip_text += window.at(x, y) == 0xFFFFFF ? 1 : 0;
    EXPECT_GT(strip_text, 100u);
}

}  // namespace
}  // namespace veltrana::testing
