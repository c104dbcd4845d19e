// The wire-frame modes on the built-in heart, replayed on the real program.
#include <gtest/gtest.h>

#include <set>

#include "e2e/program_run.h"
#include "support/test_support.h"

namespace veltrana::testing {
namespace {

class LineModes : public ::testing::Test {
protected:
    std::filesystem::path dir = scratch_dir("line_modes");
    ~LineModes() override { std::filesystem::remove_all(dir); }
    std::filesystem::path picture_file(int mode) const { return dir / ("mode" + std::to_string(mode) + ".png"); }
};

// The textured lines step their minor coordinate with truncated 8-bit fractions and the plain
// lines theirs with a 16.16 walk over one row more: the two part by up to two pixels.
bool lit_near(const Picture& p, int x, int y) {
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            int nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < p.width && ny < p.height && p.at(nx, ny) != 0) return true;
        }
    return false;
}

// With the rotation stopped every mode sees the same edges: the Gouraud lines light exactly the
// plain lines' pixels, and the textured lines run along them.
TEST_F(LineModes, EachModeDrawsTheHeartsEdges) {
    const int modes[] = {13, 9, 11, 12};
    std::string script = "choose cur object 1\nbutton run / stop\n";
    for (int mode : modes)
        script += "choose dr. model " + std::to_string(mode) + "\nframes 1\nview " + picture_file(mode).string() + "\n";
    ProgramRun run = run_headless(script, {"--screen", "1024x768", (samples_dir() / "torus_knot.3ds").string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;

    Picture plain = read_png(picture_file(13));
    std::size_t plain_lit = 0;
    for (uint32_t p : plain.pixels) plain_lit += p != 0;
    ASSERT_GT(plain_lit, 2000u);

    Picture shaded = read_png(picture_file(9));
    std::set<uint32_t> shades;
    for (std::size_t i = 0; i < shaded.pixels.size(); ++i) {
        ASSERT_EQ(shaded.pixels[i] != 0, plain.pixels[i] != 0) << "pixel " << i;
        shades.insert(shaded.pixels[i]);
    }
    EXPECT_GT(shades.size(), 20u) << "the colours follow the normals";

    for (int mode : {11, 12}) {
        Picture textured = read_png(picture_file(mode));
        std::size_t lit = 0;
        for (int y = 0; y < textured.height; ++y)
            for (int x = 0; x < textured.width; ++x) {
                if (textured.at(x, y) == 0) continue;
                ++lit;
                ASSERT_TRUE(lit_near(plain, x, y)) << "mode " << mode << " at " << x << ", " << y;
            }
        EXPECT_GT(lit, plain_lit / 2) << mode;
    }
    EXPECT_NE(read_png(picture_file(11)).pixels, read_png(picture_file(12)).pixels);
}

}  // namespace
}  // namespace veltrana::testing
