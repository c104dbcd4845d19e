// The frame is shared out over the worker pool; whatever the number of processors, every
// shading mode draws the same picture. Run under ThreadSanitizer by the test command.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/program_run.h"
#include "support/test_support.h"

namespace veltrana::testing {
namespace {

constexpr int mode_count = 22;
constexpr int flat_shading = 1;

class Threads : public ::testing::Test {
protected:
    std::filesystem::path dir = scratch_dir("threads");
    ~Threads() override { std::filesystem::remove_all(dir); }

    // Every mode, two frames each, the turning object's view after them; `prefix` runs the program.
    std::vector<Picture> views_of_every_mode(const std::string& name, const std::string& prefix) const {
        std::string script;
        for (int mode = 0; mode < mode_count; ++mode) {
            std::filesystem::path file = dir / (name + std::to_string(mode) + ".png");
            script += "choose dr. model " + std::to_string(mode) + "\nframes 2\nview " + file.string() + "\n";
        }
        std::filesystem::path script_file = dir / (name + ".txt");
        std::ofstream(script_file) << script;
        ProgramRun run = run_program({"--headless", "--screen", "800x600", "--script", script_file.string(),
                                      (samples_dir() / "torus_knot.3ds").string()},
                                     prefix);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        std::vector<Picture> views;
        for (int mode = 0; mode < mode_count; ++mode)
            views.push_back(read_png(dir / (name + std::to_string(mode) + ".png")));
        return views;
    }
};

TEST_F(Threads, EveryModeDrawsTheSamePictureOnOneProcessorAsOnAll) {
    std::vector<Picture> all = views_of_every_mode("all", "");
    std::vector<Picture> one = views_of_every_mode("one", "taskset -c 0");
    for (int mode = 0; mode < mode_count; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const Picture &a = all[mode], &b = one[mode];
        ASSERT_GT(a.width, 0);
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        EXPECT_TRUE(a.pixels == b.pixels);
    }
    const std::vector<uint32_t>& flat = all[flat_shading].pixels;
    EXPECT_GT(std::count_if(flat.begin(), flat.end(), [](uint32_t p) { return p != 0; }), 10000) << "the object is seen";
}

}  // namespace
}  // namespace veltrana::testing
