// What a new user sees: the README's run command opens the sample in the start-up mode,
// glass with texture, and the first frames already show the object.
#include <gtest/gtest.h>

#include <set>

#include "e2e/program_run.h"
#include "support/test_support.h"

namespace veltrana::testing {
namespace {

TEST(StartUpPicture, SampleOpensOnTheDrawnGlassAndTexturePicture) {
    std::filesystem::path dir = scratch_dir("start_up_picture");
    std::string sample = (samples_dir() / "torus_knot.3ds").string();
    ProgramRun run = run_headless("view " + (dir / "first.png").string() + "\nframes 3\nview " +
                                      (dir / "later.png").string() + "\nstats\n",
                                  {"--screen", "1280x800", sample});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find(" mode=18 "), std::string::npos) << run.out;
    Picture first = read_png(dir / "first.png"), later = read_png(dir / "later.png");
    std::size_t lit = 0;
    std::set<uint32_t> colours;
    for (uint32_t p : first.pixels) {
        lit += p != 0;
        colours.insert(p);
    }
    EXPECT_GT(lit, first.pixels.size() / 10) << "the object covers a good part of the view";
    EXPECT_GT(colours.size(), 1000u) << "lit and textured, not one flat colour";
    EXPECT_NE(first.pixels, later.pixels) << "the object turns";
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace veltrana::testing
