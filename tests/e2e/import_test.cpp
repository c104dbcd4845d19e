// Objects in the exchange formats from every way in: the command line, the start dialog, N,
// M, a dropped file and "cur object" back to the file, read out with `stats`.
#include <gtest/gtest.h>

#include <string>

#include "e2e/program_run.h"
#include "support/test_support.h"

namespace veltrana::testing {
namespace {

// Replays scripts on the program with sample models in several exchange formats and compares the
// counts that `stats` prints with a table, one test per row. A row holds what a single loaded copy
// must show, so a merge of the file with itself must show twice that. Other tests take an imported
// object through the drawing modes and feed in files that cannot be read, which must leave the
// present object as it was or, at start-up, end the run with the reason. Without the sample folder
// the tests skip.
struct FormatFile {
    const char* file;  // in the formats folder of the sample models
    uint32_t vertices, faces;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FormatFile; failure messages then show the file name instead of the struct's raw contents.
void PrintTo(const FormatFile& f, std::ostream* out) { *out << f.file; }

class FormatWaysIn : public ::testing::TestWithParam<FormatFile> {
protected:
    std::string path() const { return (models_dir() / "formats" / GetParam().file).string(); }
    std::string counts(uint32_t times) const {
        // The closing space matters because callers compare this as a prefix: without it
        // "faces=12" would also accept "faces=120". For box.obj, one copy gives "vertices=8
        // faces=12 " and two give "vertices=16 faces=24 ".
        return "vertices=" + std::to_string(times * GetParam().vertices) +
               " faces=" + std::to_string(times * GetParam().faces) + " ";
    }
    void SetUp() override {
        // With an empty models_dir() the path is a relative one that might exist by chance, hence
        // the separate check. Skipping in SetUp keeps the test body from running.
        if (models_dir().empty() || !std::filesystem::exists(path())) GTEST_SKIP() << "no sample formats here";
    }
};

TEST_P(FormatWaysIn, EveryWayInGivesTheFilesCounts) {
    const std::string p = path();
    ProgramRun run = run_headless("stats\ndialog " + p + "\nkey N\nstats\ndialog " + p + "\nkey M\nstats\ndrop " + p +
                                      "\nstats\nchoose cur object 1\nchoose cur object 0\nstats\nkey Z\nkey Z\nkey Z\nstats\n",
                                  {p});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(without_reports(run.err), "");
    std::vector<std::string> lines = output_lines(run.out);
    ASSERT_EQ(lines.size(), 6u) << run.out;
    // Indexes follow the `stats` commands in the script: 0 is the command line, 1 the N key, 3 the
    // drop and 4 the return from the built-in object. Index 2, after M, is the only doubled one.
    for (std::size_t i : {0, 1, 3, 4}) EXPECT_EQ(lines[i].rfind(counts(1), 0), 0u) << i << ": " << lines[i];
    EXPECT_EQ(lines[2].rfind(counts(2), 0), 0u) << lines[2];
    EXPECT_EQ(stats_field(lines[2], "merged_vertices"), std::to_string(GetParam().vertices));
    EXPECT_EQ(stats_field(lines[2], "merged_faces"), std::to_string(GetParam().faces));
    // The dropped file replaces the merged object, so no merged part may be left over from it.
    EXPECT_EQ(stats_field(lines[3], "merged_vertices"), "0");
    EXPECT_EQ(lines[5], lines[4]);  // undo past the tetrahedron and the heart: the file's object again

    ProgramRun chosen = run_headless("dialog " + p + "\nstats\n", {});
    ASSERT_EQ(chosen.exit_code, 0) << chosen.err;
    EXPECT_EQ(chosen.out.rfind(counts(1), 0), 0u) << chosen.out;
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatWaysIn,
                         ::testing::Values(FormatFile{"box.obj", 8, 12}, FormatFile{"cube_binary.ply", 8, 12},
                                           FormatFile{"Wuson.ply", 11184, 3732}, FormatFile{"Spider_binary.stl", 722, 1368},
                                           FormatFile{"Spider_ascii.stl", 722, 1368}, FormatFile{"Cube.off", 8, 12},
                                           FormatFile{"BoxTextured.glb", 24, 12},
                                           FormatFile{"BoxTextured-glTF/BoxTextured.gltf", 24, 12}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must differ: "BoxTextured.glb" becomes
                             // "BoxTextured_glb".
                             std::string name;
                             for (char c : std::string(info.param.file)) name += std::isalnum(c) ? c : '_';
                             return name;
                         });

// Fitted, with normals and edges, an imported object goes through every mode and a clean-up.
TEST(ImportedModes, EveryModeDrawsAnImportedObject) {
    std::string stl = (models_dir() / "formats" / "Spider_binary.stl").string();
    if (models_dir().empty() || !std::filesystem::exists(stl)) GTEST_SKIP() << "no sample formats here";
    std::string script;
    for (int mode = 0; mode < 22; ++mode) script += "choose dr. model " + std::to_string(mode) + "\nframes 2\n";
    ProgramRun run = run_headless(script + "key Q\nkey H\nstats\n", {stl});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The table above gives this file 1368 faces; the bound lets the clean-up drop up to 367 of
    // them.
    EXPECT_GT(std::stoi(stats_field(run.out, "faces")), 1000);  // near-duplicate vertices merged
    EXPECT_EQ(stats_field(run.out, "mode"), "21");
}

TEST(FormatRefusals, AFileThatCannotBeReadChangesNothingAndSaysWhy) {
    std::string bad = (models_dir() / "formats" / "BoxWithInfinites.glb").string();
    if (models_dir().empty() || !std::filesystem::exists(bad)) GTEST_SKIP() << "no sample formats here";
    std::string object = (samples_dir() / "torus_knot.3ds").string();
    ProgramRun run = run_headless("stats\ndialog " + bad + "\nkey N\nstats\ndrop " + bad + "\nstats\n", {object});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::string message = "message: Not an 3d object file or read error.\nmessage: " + bad +
                          ": damaged: a coordinate is not a finite number\n";
    // The bad file is offered twice, through the dialog and as a drop, and each refusal must give
    // the same pair of messages.
    EXPECT_EQ(without_reports(run.err), message + message);
    std::vector<std::string> lines = output_lines(run.out);
    ASSERT_EQ(lines.size(), 3u);
    for (std::size_t i : {1, 2}) {
        EXPECT_EQ(stats_field(lines[i], "vertices"), stats_field(lines[0], "vertices"));
        EXPECT_EQ(stats_field(lines[i], "faces"), stats_field(lines[0], "faces"));
    }
}

TEST(FormatRefusals, TheFirstObjectFileIsNamedWithItsReason) {
    std::string bad = (models_dir() / "formats" / "points.ply").string();
    if (models_dir().empty() || !std::filesystem::exists(bad)) GTEST_SKIP() << "no sample formats here";
    ProgramRun run = run_headless("stats\n", {bad});
    EXPECT_EQ(run.exit_code, 1);
    // With no earlier object to fall back on, the run ends with code 1. The error stream is
    // compared unfiltered, so no other line may appear in it.
    EXPECT_EQ(run.err, "message: Not an 3d object file or read error.\nmessage: " + bad + ": no faces\nveltrana: " +
                           bad + ": no faces\n");
}

}  // namespace
}  // namespace veltrana::testing
