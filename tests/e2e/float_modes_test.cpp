// The per-pixel lit modes, 15 to 19, on the built-in heart, replayed on the real program.
#include <gtest/gtest.h>

#include <set>

#include "e2e/program_run.h"
#include "support/test_support.h"

namespace veltrana::testing {
namespace {

struct PictureSummary {
    std::size_t lit = 0;
    std::size_t colours = 0;
    uint64_t brightness = 0;  // blue + green + red over the view
};

PictureSummary summary(const Picture& picture) {
    PictureSummary s;
    std::set<uint32_t> colours;
    for (uint32_t p : picture.pixels) {
        s.lit += p != 0;
        colours.insert(p);
        s.brightness += (p & 0xFF) + (p >> 8 & 0xFF) + (p >> 16 & 0xFF);
    }
    s.colours = colours.size();
    return s;
}

class FloatModes : public ::testing::Test {
protected:
    std::filesystem::path dir = scratch_dir("float_modes");
    ~FloatModes() override { std::filesystem::remove_all(dir); }
    std::filesystem::path picture_file(int mode) const { return dir / ("mode" + std::to_string(mode) + ".png"); }
};

// With the rotation stopped every mode sees the same heart: each draws it lit and shaded,
// the textured Phong mode with more colours than the plain one, and the weighted mode, whose weights are all
// below one, darker than the glass with texture it otherwise shares its light with. (The glass
// modes add every face, so even untextured glass has many colours.)
TEST_F(FloatModes, EachModeDrawsTheLitHeart) {
    const int modes[] = {15, 16, 17, 18, 19};
    std::string script = "choose cur object 1\nbutton run / stop\n";
    for (int mode : modes)
        script += "choose dr. model " + std::to_string(mode) + "\nframes 1\nview " + picture_file(mode).string() + "\n";
    ProgramRun run = run_headless(script, {"--screen", "1024x768", (samples_dir() / "torus_knot.3ds").string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;

    PictureSummary s[20];
    for (int mode : modes) {
        Picture picture = read_png(picture_file(mode));
        s[mode] = summary(picture);
        EXPECT_EQ(picture.at(0, 0), 0u) << "black background in mode " << mode;
        EXPECT_GT(s[mode].lit, picture.pixels.size() / 20) << "the heart covers the middle in mode " << mode;
        EXPECT_GT(s[mode].colours, 100u) << "shaded per pixel in mode " << mode;
    }
    EXPECT_GT(s[16].colours, s[15].colours) << "the texture adds colours";
    EXPECT_LT(s[19].brightness, s[18].brightness);
    for (int a : modes) {
        for (int b : modes) {
            if (a < b) {
                EXPECT_NE(read_png(picture_file(a)).pixels, read_png(picture_file(b)).pixels) << a << " " << b;
            }
        }
    }
}

}  // namespace
}  // namespace veltrana::testing
