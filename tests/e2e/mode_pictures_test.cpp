// The built-in heart drawn by the real program in each shading mode of the map, colour and
// line families, compared pixel for pixel with the pictures stored beside this file.
// Running with VELTRANA_REGENERATE_PICTURES=1 stores the pictures drawn now instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "e2e/program_run.h"
#include "support/test_support.h"

namespace veltrana::testing {
namespace {

const std::filesystem::path expected_dir = VELTRANA_EXPECTED_PICTURES_DIR;

struct ModePicture {
    const char* name;   // of the stored picture, without ".png"
    std::string steps;  // script lines after the heart is loaded and stopped
};

void PrintTo(const ModePicture& c, std::ostream* out) { *out << c.name; }

std::string mode_steps(int mode) { return "choose dr. model " + std::to_string(mode) + "\nframes 1\n"; }

bool regenerating() {
    const char* flag = std::getenv("VELTRANA_REGENERATE_PICTURES");
    return flag != nullptr && std::string(flag) == "1";
}

// How many pixels differ, and where the first one is.
std::string difference(const Picture& expected, const Picture& actual) {
    if (expected.width != actual.width || expected.height != actual.height)
        return "sizes differ: " + std::to_string(expected.width) + " x " + std::to_string(expected.height) +
               " stored, " + std::to_string(actual.width) + " x " + std::to_string(actual.height) + " drawn";
    std::size_t count = 0, first = 0;
    for (std::size_t i = 0; i < expected.pixels.size(); ++i)
        if (expected.pixels[i] != actual.pixels[i] && count++ == 0) first = i;
    if (count == 0) return "";
    return std::to_string(count) + " pixels differ, the first at x " + std::to_string(first % actual.width) +
           ", y " + std::to_string(first / actual.width);
}

class ModePictures : public ::testing::TestWithParam<ModePicture> {};

TEST_P(ModePictures, HeartLooksAsStored) {
    const ModePicture& c = GetParam();
    std::filesystem::path dir = scratch_dir(std::string("mode_pictures_") + c.name);
    std::filesystem::path drawn = dir / "drawn.png";
    std::string script = "choose cur object 1\nframes 3\nbutton run / stop\n" + c.steps + "view " + drawn.string() + "\n";
    ProgramRun run = run_headless(script, {"--screen", "800x600", (samples_dir() / "torus_knot.3ds").string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::filesystem::path stored = expected_dir / (std::string(c.name) + ".png");
    if (regenerating()) {
        std::filesystem::copy_file(drawn, stored, std::filesystem::copy_options::overwrite_existing);
    } else {
        Picture expected = read_png(stored);
        ASSERT_GT(expected.width, 0) << stored << " is missing: run with VELTRANA_REGENERATE_PICTURES=1 to store it";
        Picture actual = read_png(drawn);
        std::string differs = difference(expected, actual);
        if (!differs.empty()) {
            std::filesystem::path kept = scratch_dir(std::string("mismatch-") + c.name) / "drawn.png";
            std::filesystem::copy_file(drawn, kept, std::filesystem::copy_options::overwrite_existing);
            ADD_FAILURE() << differs << "; the drawn picture is kept as " << kept;
        }
    }
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ModePictures,
    ::testing::Values(ModePicture{"mode_00", mode_steps(0)}, ModePicture{"mode_02", mode_steps(2)},
                      ModePicture{"mode_03", mode_steps(3)}, ModePicture{"mode_04", mode_steps(4)},
                      ModePicture{"mode_05", mode_steps(5)}, ModePicture{"mode_06", mode_steps(6)},
                      ModePicture{"mode_07", mode_steps(7)}, ModePicture{"mode_08", mode_steps(8)},
                      ModePicture{"mode_09", mode_steps(9)}, ModePicture{"mode_11", mode_steps(11)},
                      ModePicture{"mode_12", mode_steps(12)},
                      ModePicture{"mode_00_random_shadow", "button rand. shd.\n" + mode_steps(0)}),
    [](const ::testing::TestParamInfo<ModePicture>& info) { return std::string(info.param.name); });

// The shadow mode's picture changes with "rand. shd." where only the shadow and the lighting
// can change: the stored pictures hold that exactly, this says it in words.
TEST(ShadowMode, RandomShadowChangesTheNextFrame) {
    std::filesystem::path dir = scratch_dir("random_shadow");
    std::string script = "choose cur object 1\nframes 3\nbutton run / stop\n" + mode_steps(0) + "view " +
                         (dir / "before.png").string() + "\nbutton rand. shd.\nframes 1\nview " +
                         (dir / "after.png").string() + "\n";
    ProgramRun run = run_headless(script, {"--screen", "800x600", (samples_dir() / "torus_knot.3ds").string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    Picture before = read_png(dir / "before.png"), after = read_png(dir / "after.png");
    ASSERT_EQ(before.pixels.size(), after.pixels.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < before.pixels.size(); ++i) changed += before.pixels[i] != after.pixels[i];
    EXPECT_GT(changed, 1000u);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace veltrana::testing
