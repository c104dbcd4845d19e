// The visibility surveys replayed on the real program: a cube inside a larger one.
#include <gtest/gtest.h>

#include <fstream>

#include "e2e/program_run.h"
#include "support/test_support.h"

namespace veltrana::testing {
namespace {

// Builds a scene with eight hidden vertices, runs the program on it once and checks both the
// printed counts and the saved pictures. The fixture writes two nested boxes to a 3DS file in its
// scratch directory; the script marks the hidden vertices, takes pictures, unmarks them and then
// removes the inner faces. The pictures are read back only after the program has ended.
constexpr uint32_t inner_mark = 0x0FFFFF;

TestObject box(float low, float high) {
    TestObject o;
    // Bits 0, 1 and 2 of i choose low or high for x, y and z, so corner 5 is (high, low, high);
    // the triples in abc depend on this numbering.
    for (int i = 0; i < 8; ++i)
        for (int axis = 0; axis < 3; ++axis) o.xyz.push_back((i >> axis) & 1 ? high : low);
    o.abc = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1, 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    return o;
}

// Centres of the 3 x 3 squares of the inner-vertex colour.
int inner_marks(const Picture& p) {
    int marks = 0;
    // The one-pixel margin keeps the 3 x 3 window inside the picture. A 4 x 4 patch would count
    // four times, so a mark counts once only at exactly this size.
    for (int y = 1; y + 1 < p.height; ++y)
        for (int x = 1; x + 1 < p.width; ++x) {
            bool whole = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) whole = whole && p.at(x + dx, y + dy) == inner_mark;
            marks += whole ? 1 : 0;
        }
    return marks;
}

class SurveyReplay : public ::testing::Test {
protected:
    std::filesystem::path dir = scratch_dir("survey_replay");
    ~SurveyReplay() override { std::filesystem::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string nested_cubes() const {
        std::vector<uint8_t> image = make_3ds_image({box(-1, 1), box(-0.3f, 0.3f)});
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is handed out.
        std::ofstream(dir / "nested.3ds", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        return path("nested.3ds");
    }
};

TEST_F(SurveyReplay, InnerVerticesAreMarkedCountedAndTheInnerCubeRemoved) {
    std::string script = "choose dr. model 1\nframes 20\nbutton run / stop\nbutton Mark in vr\nframes 1\nview " +
                         path("marks.png") + "\nscreenshot " + path("window.png") +
                         "\nstats\nbutton Mark in vr\nframes 1\nview " + path("unmarked.png") +
                         "\nbutton Rm ins fac\nstats\n";
    ProgramRun run = run_headless(script, {"--screen", "1024x768", nested_cubes()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Each cube has 12 sides plus 6 face diagonals, hence 18 edges and 36 for both.
    EXPECT_NE(run.out.find("vertices=16 faces=24 edges=36 chunks=2 collided=0 inner=8"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("vertices=8 faces=12 edges=18"), std::string::npos) << run.out;

    EXPECT_EQ(inner_marks(read_png(path("marks.png"))), 8);
    EXPECT_EQ(inner_marks(read_png(path("unmarked.png"))), 0);
    Picture window = read_png(path("window.png"));
    const int view_width = 1024 - 432;
    int lit = 0;
    int top = window_layout(1024, 768).statistics.y;
    for (int y = top + 34; y < top + 67; ++y)
        for (int x = view_width + 200; x < view_width + 400; ++x) lit += window.at(x, y) == 0xFFFFFF ? 1 : 0;
    EXPECT_GT(lit, 100) << "Inner vertices number: and its count";
}

}  // namespace
}  // namespace veltrana::testing
