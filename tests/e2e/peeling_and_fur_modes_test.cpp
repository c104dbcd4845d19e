// Depth peeling and fur on the built-in heart, replayed on the real program.
#include <gtest/gtest.h>

#include <set>

#include "e2e/program_run.h"
#include "support/test_support.h"

namespace veltrana::testing {
namespace {

class PeelingAndFurModes : public ::testing::Test {
protected:
    std::filesystem::path dir = scratch_dir("peeling_and_fur_modes");
    ~PeelingAndFurModes() override { std::filesystem::remove_all(dir); }
    std::filesystem::path picture_file(int mode) const { return dir / ("mode" + std::to_string(mode) + ".png"); }
};

// A strand pixel holds its byte times 32: blue a multiple of 32, green at most 31, red 0.
bool is_strand(uint32_t p) { return p != 0 && p % 32 == 0 && p < 256 * 32; }

// With the rotation stopped both modes see the same heart. Depth peeling adds its layers on
// black, with many shades where the heart overlaps itself; fur draws on white, with strands
// that stop short of the quadrant borders.
TEST_F(PeelingAndFurModes, EachModeDrawsTheHeart) {
    std::string script = "choose cur object 1\nbutton run / stop\n";
    for (int mode : {20, 21})
        script += "choose dr. model " + std::to_string(mode) + "\nframes 1\nview " + picture_file(mode).string() + "\n";
    ProgramRun run = run_headless(script, {"--screen", "1024x768", (samples_dir() / "torus_knot.3ds").string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;

    Picture peeled = read_png(picture_file(20));
    std::size_t lit = 0;
    std::set<uint32_t> shades;
    for (uint32_t p : peeled.pixels) {
        lit += p != 0;
        shades.insert(p);
    }
    EXPECT_EQ(peeled.at(0, 0), 0u) << "black background";
    EXPECT_GT(lit, peeled.pixels.size() / 20);
    EXPECT_GT(shades.size(), 100u);

    Picture fur = read_png(picture_file(21));
    EXPECT_EQ(fur.at(0, 0), 0xFFFFFFu) << "white background";
    std::size_t strands = 0, surface = 0;
    const int mid_x = fur.width / 2, mid_y = fur.height / 2;
    for (int y = 0; y < fur.height; ++y) {
        for (int x = 0; x < fur.width; ++x) {
            uint32_t p = fur.at(x, y);
            surface += p != 0xFFFFFFu;
            if (!is_strand(p)) continue;
            ++strands;
            EXPECT_FALSE(x >= mid_x - 1 && x <= mid_x + 2) << "strand beside the middle column at " << x << ", " << y;
            EXPECT_FALSE(y >= mid_y - 1 && y <= mid_y + 2) << "strand beside the middle row at " << x << ", " << y;
        }
    }
    EXPECT_GT(surface, fur.pixels.size() / 20);
    EXPECT_GT(strands, surface / 20) << "fur grows over the surface";
    EXPECT_NE(peeled.pixels, fur.pixels);
}

}  // namespace
}  // namespace veltrana::testing
