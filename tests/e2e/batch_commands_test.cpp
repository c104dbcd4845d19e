// The batch commands as a user runs them: many files, some bad, the pictures, results and
// report lines they leave.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "e2e/program_run.h"
#include "support/test_support.h"
#include "veltrana/operations.h"

namespace veltrana::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// A box of 8 corners and 12 triangles, as long in x as the stretch and 1 in the other two
// directions. Files made with different stretches differ in content, while their vertex and face
// counts stay the same.
std::vector<uint8_t> box_image(float stretch) {
    TestObject box;
    box.xyz = {0, 0, 0, stretch, 0, 0, 0, 1, 0, stretch, 1, 0, 0, 0, 1, stretch, 0, 1, 0, 1, 1, stretch, 1, 1};
    box.abc = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1, 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    return make_3ds_image({box});
}

// One JSON value per line. A line that is not valid JSON, an empty one included, makes parse throw
// and so fails the test.
std::vector<json> report_lines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<json> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines;
}

// Sorted, because a directory iterator promises no order. A folder that does not exist gives an
// empty list, so a test for no output passes whether or not the program made the folder.
std::vector<std::string> folder_names(const fs::path& dir) {
    std::vector<std::string> names;
    if (fs::is_directory(dir))
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Small inputs of every kind a batch meets: good objects, one in another folder under the same
// name, a damaged one and one that is missing.
class BatchFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        const std::vector<uint8_t> wide = box_image(2.0f);
        write_bytes(dir / "in/wide.3ds", wide);
        write_bytes(dir / "in/cube.3ds", box_image(1.0f));
        write_bytes(dir / "other/wide.3ds", box_image(3.0f));
        // Cut at half its length, the file ends before the data its chunk headers announce.
        write_bytes(dir / "in/damaged.3ds", std::vector<uint8_t>(wide.begin(), wide.begin() + wide.size() / 2));
    }
    void TearDown() override { fs::remove_all(dir); }

    // The word missing stands for a path that SetUp never writes; other names are taken relative
    // to the test's folder.
    std::string input(const std::string& name) const {
        return name == "missing" ? (dir / "in/missing.3ds").string() : (dir / name).string();
    }

    fs::path dir;
};

struct BatchCase {
    const char* name;
    bool clean;
    std::vector<std::string> inputs;
    int exit_code;
    // Parallel to the inputs: the test indexes both with the same i, so they need equal lengths.
    std::vector<std::string> errors;  // a part of each input's error, "" for a file that is done
};

std::ostream& operator<<(std::ostream& out, const BatchCase& c) { return out << c.name; }

class BatchRuns : public BatchFiles, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(BatchRuns, ReportEveryFileAndDoTheRest) {
    const BatchCase& c = GetParam();
    std::vector<std::string> arguments = {c.clean ? "clean" : "render"};
    for (const std::string& name : c.inputs) arguments.push_back(input(name));
    const fs::path out = dir / "out", report = dir / "report.jsonl";
    if (c.clean) arguments.insert(arguments.end(), {"--ops", "rm-unused,rm-redundant=0.0009"});
    else arguments.insert(arguments.end(), {"--views", "2", "--size", "32x32"});
    arguments.insert(arguments.end(), {"--out", out.string(), "--report", report.string(), "--threads", "2"});

    const ProgramRun run = run_program(arguments);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    const std::vector<json> lines = report_lines(report);
    ASSERT_EQ(lines.size(), c.inputs.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Two threads work on the files, yet line i has to belong to input i: the report follows
        // the command line, not the order of finishing.
        EXPECT_EQ(lines[i]["file"], input(c.inputs[i]));
        EXPECT_EQ(lines[i]["status"], c.errors[i].empty() ? "ok" : "failed") << lines[i].dump();
        if (c.errors[i].empty()) continue;
        EXPECT_NE(lines[i]["error"].get<std::string>().find(c.errors[i]), std::string::npos) << lines[i].dump();
        // A failure is told twice, in the report and on standard error, where the file's path and
        // a colon come before the same words.
        EXPECT_NE(run.err.find(input(c.inputs[i]) + ": " + lines[i]["error"].get<std::string>()), std::string::npos)
            << run.err;
    }
    const std::size_t good = std::count(c.errors.begin(), c.errors.end(), "");
    // A failed file must leave nothing behind. One missing beside two good files with --views 2
    // makes 2 * 2 = 4 pictures; clean writes one file for each good input, so
    // clean_missing_and_damaged ends with 1.
    EXPECT_EQ(folder_names(out).size(), good * (c.clean ? 1 : 2));
}

INSTANTIATE_TEST_SUITE_P(
    Batch, BatchRuns,
    ::testing::Values(
        BatchCase{"render_good_files", false, {"in/wide.3ds", "in/cube.3ds"}, 0, {"", ""}},
        BatchCase{"render_missing_among_good", false, {"in/wide.3ds", "missing", "in/cube.3ds"}, 1,
                  {"", "missing", ""}},
        BatchCase{"render_damaged_among_good", false, {"in/cube.3ds", "in/damaged.3ds", "in/wide.3ds"}, 1,
                  {"", "damaged at byte", ""}},
        BatchCase{"render_folder_as_input", false, {"in", "in/cube.3ds"}, 1, {"a folder", ""}},
        BatchCase{"clean_good_files", true, {"in/wide.3ds", "in/cube.3ds"}, 0, {"", ""}},
        BatchCase{"clean_missing_and_damaged", true, {"missing", "in/cube.3ds", "in/damaged.3ds"}, 1,
                  {"missing", "", "damaged at byte"}}),
    [](const ::testing::TestParamInfo<BatchCase>& info) { return std::string(info.param.name); });

// The exchange formats go through the same load: each good file gives its pictures, and the
// broken ones among them are reported with the rest done.
TEST_F(BatchFiles, RendersTheExchangeFormats) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitized process that forks the import's child beside other threads can stall the child";
#endif
    const fs::path formats = models_dir() / "formats";
    if (!fs::is_directory(formats)) GTEST_SKIP() << "no sample formats in " << formats;
    const std::vector<std::string> good = {"Cube.off", "box.obj", "cube_binary.ply", "Spider_binary.stl", "BoxTextured.glb"};
    const std::vector<std::string> broken = {"invalid.off", "IndexOutOfRange.gltf"};
    std::vector<std::string> arguments = {"render"};
    for (const std::string& name : good) arguments.push_back((formats / name).string());
    for (const std::string& name : broken) arguments.push_back((formats / name).string());
    const fs::path report = dir / "report.jsonl";
    arguments.insert(arguments.end(), {"--views", "1", "--size", "32x32", "--out", (dir / "out").string(), "--report",
                                       report.string()});
    EXPECT_EQ(run_program(arguments).exit_code, 1);
    const std::vector<json> lines = report_lines(report);
    ASSERT_EQ(lines.size(), good.size() + broken.size());
    // The good names went in first, so the first 5 of the 7 lines must be ok and the last 2
    // failed.
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i]["status"], i < good.size() ? "ok" : "failed") << lines[i].dump();
    EXPECT_EQ(folder_names(dir / "out").size(), good.size());
}

TEST_F(BatchFiles, RenderNamesPicturesAfterFileAndTurn) {
    const fs::path out = dir / "out", report = dir / "report.jsonl";
    const ProgramRun run = run_program({"render", input("in/wide.3ds"), input("other/wide.3ds"), "--views", "3",
                                        "--size", "48x40", "--mode", "2", "--out", out.string(), "--report",
                                        report.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // In sorted order the hyphen comes before the underscore, so the second input's wide-2
    // pictures lead the list.
    const std::vector<std::string> expected = {"wide-2_turn00.png", "wide-2_turn01.png", "wide-2_turn02.png",
                                               "wide_turn00.png",   "wide_turn01.png",   "wide_turn02.png"};
    EXPECT_EQ(folder_names(out), expected);
    const std::vector<json> lines = report_lines(report);
    ASSERT_EQ(lines.size(), 2u);
    // Three views of a 256-step turn, rounded down: 0, 256 / 3 = 85 and 512 / 3 = 170.
    EXPECT_EQ(lines[0]["turns"], json::parse("[0, 85, 170]"));
    EXPECT_EQ(lines[1]["pictures"][2], (out / "wide-2_turn02.png").string());
    EXPECT_EQ(lines[0]["vertices"], 8);
    EXPECT_EQ(lines[0]["faces"], 12);
    for (const std::string& name : expected) {
        const Picture picture = read_png(out / name);
        EXPECT_EQ(picture.width, 48) << name;
        EXPECT_EQ(picture.height, 40) << name;
        EXPECT_TRUE(std::any_of(picture.pixels.begin(), picture.pixels.end(), [](uint32_t p) { return p != 0; }))
            << name << " shows nothing";
    }
}

// The window library is loaded only to show a window, the import library only to read a file
// in a format it reads: the loader, asked to name every library it maps, names neither for a
// batch run or a headless replay of 3DS files, and the import library once an OBJ file is read.
TEST_F(BatchFiles, RunsLeaveTheLibrariesTheyDoNotNeedUnmapped) {
    // LD_DEBUG=files makes the glibc loader log the libraries it maps to standard error, so a
    // search of err tells whether one was loaded. A direct link to SDL2 or assimp would put the
    // name there at startup.
    const ProgramRun render = run_program({"render", input("in/wide.3ds"), "--views", "1", "--size", "32x32",
                                           "--out", (dir / "out").string()},
                                          "LD_DEBUG=files");
    ASSERT_EQ(render.exit_code, 0) << render.err;
    EXPECT_EQ(render.err.find("libSDL2"), std::string::npos);
    EXPECT_EQ(render.err.find("libassimp"), std::string::npos);
    const ProgramRun replay = run_headless("frames 2\n", {input("in/wide.3ds")}, {}, "LD_DEBUG=files");
    ASSERT_EQ(replay.exit_code, 0) << replay.err;
    EXPECT_EQ(replay.err.find("libSDL2"), std::string::npos);
    EXPECT_EQ(replay.err.find("libassimp"), std::string::npos);
    // Finding no name would also be the result of an empty log, so one library that has to be
    // there is looked for too.
    EXPECT_NE(replay.err.find("libpng16"), std::string::npos) << "the loader named no library at all";
    // A single triangle is enough to need the import library, and shows that its name does turn up
    // in the log once it is loaded.
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    write_bytes(dir / "in/triangle.obj", std::vector<uint8_t>(triangle.begin(), triangle.end()));
    const ProgramRun imported = run_program({"render", input("in/triangle.obj"), "--views", "1", "--size", "32x32",
                                             "--out", (dir / "out").string()},
                                            "LD_DEBUG=files");
    ASSERT_EQ(imported.exit_code, 0) << imported.err;
    EXPECT_NE(imported.err.find("libassimp"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(dir / "out/triangle_turn00.png"));
}

TEST_F(BatchFiles, CleanReportsEachOperation) {
    const fs::path out = dir / "out", report = dir / "report.jsonl";
    const ProgramRun run = run_program({"clean", input("in/cube.3ds"), "--ops", "rm-unused,rm-redundant=0.0009",
                                        "--format", "asc", "--out", out.string(), "--report", report.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const json line = report_lines(report).at(0);
    EXPECT_EQ(line["output"], (out / "cube.asc").string());
    EXPECT_TRUE(fs::is_regular_file(out / "cube.asc"));
    ASSERT_EQ(line["operations"].size(), 2u);
    const json& merge = line["operations"][1];
    EXPECT_EQ(merge["name"], "rm-redundant");
    EXPECT_EQ(merge["parameter"], "0.0009");
    // The operations form a chain: the merge starts from the counts rm-unused left, and the counts
    // after the last operation are those of the whole file.
    EXPECT_EQ(merge["before"], line["operations"][0]["after"]);
    EXPECT_EQ(merge["after"], line["after"]);
    EXPECT_EQ(merge["changed"], merge["before"] != merge["after"]);
    // The difference is after minus before, so a loss is negative: from 8 vertices to 6 it would
    // be -2.
    EXPECT_EQ(merge["difference"]["vertices"].get<int>(),
              merge["after"]["vertices"].get<int>() - merge["before"]["vertices"].get<int>());
    EXPECT_EQ(line["before"]["faces"], 12);
}

// On a terminal standard error shows the bar, ending at every file done, and the failed file
// with its reason on a line of its own; `script` gives the program a terminal.
TEST_F(BatchFiles, TerminalShowsTheBarAndEachFailedFile) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) to give a terminal";
    const std::string command = "$VELTRANA render " + input("in/cube.3ds") + " " + input("in/damaged.3ds") + " " +
                                input("in/wide.3ds") + " --views 1 --size 32x32 --out " + (dir / "out").string();
    // script gives its -c command a terminal and with -e passes on its exit code, so the 1 below
    // is the program's own. The terminal joins both output streams, which is why the error text is
    // looked for in out. The log that script writes goes to /dev/null.
    const ProgramRun run = run_bash("script -qec \"" + command + "\" /dev/null");  // the paths hold no blanks
    EXPECT_EQ(run.exit_code, 1) << run.out;
    // The damaged file counts as done, so the bar still ends at 3 of 3.
    EXPECT_NE(run.out.find("] 3/3 files"), std::string::npos) << run.out;
    // Carriage return and erase-to-end-of-line wipe the bar before the message, or its remains
    // would show after a shorter line.
    EXPECT_NE(run.out.find("\r\x1b[K" + input("in/damaged.3ds") + ": damaged at byte"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("[1/3]"), std::string::npos) << "a line per file on a terminal: " << run.out;
    EXPECT_EQ(folder_names(dir / "out").size(), 2u);
}

// An operation that fails names itself once in the file's error, and the file is not written.
TEST_F(BatchFiles, CleanNamesTheFailedOperationOnce) {
    const fs::path out = dir / "out", report = dir / "report.jsonl";
    const ProgramRun run = run_program({"clean", input("in/cube.3ds"), "--ops", "rm-unused,del-chunk=5", "--out",
                                        out.string(), "--report", report.string()});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    const json line = report_lines(report).at(0);
    const std::string error = "del-chunk=5: there is no chunk 5 (chunks are numbered 1 to 1)";
    EXPECT_EQ(line["error"], error);
    // rm-unused ran before it and keeps its entry; the failed operation is listed second with the
    // same text as the file's error.
    ASSERT_EQ(line["operations"].size(), 2u);
    EXPECT_EQ(line["operations"][1]["error"], error);
    EXPECT_NE(run.err.find(input("in/cube.3ds") + ": " + error), std::string::npos) << run.err;
    // The result of rm-unused is not saved on its own: nothing is written although the first
    // operation went through.
    EXPECT_TRUE(folder_names(out).empty());
}

// A batch picture is the viewer's own: the headless replay's first view of the sample (drawn
// after one step of the turn about y) is view 1 of 256 at the same size, pixel for pixel.
TEST_F(BatchFiles, PictureIsTheViewersView) {
    const std::string sample = (samples_dir() / "torus_knot.3ds").string();
    const fs::path view = dir / "view.png", out = dir / "out";
    ASSERT_EQ(run_headless("view " + view.string() + "\n", {"--screen", "640x480", sample}).exit_code, 0);
    const Picture viewer = read_png(view);
    // The viewer's picture need not fill the 640x480 screen, so the batch is asked for the size it
    // really has.
    const std::string size = std::to_string(viewer.width) + "x" + std::to_string(viewer.height);
    // With 256 views one view is one step of the turn, 1 * 256 / 256 = 1, which makes view 1 the
    // match for the replay's first.
    ASSERT_EQ(run_program({"render", sample, "--views", "256", "--size", size, "--out", out.string()}).exit_code, 0);
    const Picture batch = read_png(out / "torus_knot_turn001.png");
    EXPECT_EQ(batch.width, viewer.width);
    EXPECT_EQ(batch.height, viewer.height);
    EXPECT_TRUE(batch.pixels == viewer.pixels);
}

// The pictures and cleaned files of one thread and of several, byte for byte.
TEST_F(BatchFiles, OutputIsTheSameOnAnyThreadCount) {
    std::vector<std::string> inputs = {input("in/wide.3ds"), input("in/cube.3ds"), input("other/wide.3ds"),
                                       (samples_dir() / "torus_knot.3ds").string()};
    // Element 0 of the command is the subcommand and goes before the inputs; the rest are options
    // and go after them. Output folders are named for subcommand and thread count, render1 and
    // render3 for example, so no run overwrites another.
    auto run_with = [&](const std::vector<std::string>& command, const std::string& threads) {
        const fs::path out = dir / (command[0] + threads);
        std::vector<std::string> arguments = {command[0]};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        arguments.insert(arguments.end(), command.begin() + 1, command.end());
        arguments.insert(arguments.end(), {"--out", out.string(), "--threads", threads});
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and this lambda
        // returns a path.
        EXPECT_EQ(run_program(arguments).exit_code, 0);
        return out;
    };
    const std::vector<std::vector<std::string>> commands = {
        {"render", "--views", "4", "--mode", "18"},
        {"clean", "--ops", "rm-unused,rm-redundant=0.0009,rm-cracks,triangulate", "--format", "ply"}};
    for (const std::vector<std::string>& command : commands) {
        const fs::path one = run_with(command, "1"), several = run_with(command, "3");
        const std::vector<std::string> names = folder_names(one);
        // Two empty folders would compare equal, so there must be output before the comparison
        // counts.
        ASSERT_FALSE(names.empty());
        // Equal name lists also catch an extra file in the second folder, which the loop below
        // would not visit.
        EXPECT_EQ(folder_names(several), names);
        for (const std::string& name : names) EXPECT_EQ(read_file(one / name), read_file(several / name)) << name;
    }
}

TEST(BatchHelp, ListsOptionsOperationsAndExitCodes) {
    const ProgramRun render = run_program({"render", "--help"});
    EXPECT_EQ(render.exit_code, 0);
    for (const char* word : {"--mode", "--size", "--views", "--out", "--threads", "--report", "NAME_turnKK.png",
                             "Exit codes"})
        EXPECT_NE(render.out.find(word), std::string::npos) << word;
    const ProgramRun clean = run_program({"clean", "--help"});
    EXPECT_EQ(clean.exit_code, 0);
    for (const char* word : {"--ops", "--format", "ply obj stl off glb 3ds asc", "--threads", "--report"})
        EXPECT_NE(clean.out.find(word), std::string::npos) << word;
    // The names come from the library's own list, so an operation that is added there without a
    // line in the help fails here. The line break and two blanks tie the name to the start of its
    // entry.
    for (const api::OperationHelp& operation : api::operation_names())
        EXPECT_NE(clean.out.find("\n  " + operation.name), std::string::npos) << operation.name;
}

// The README's examples, run as written from a folder that has the sample beside them.
TEST(BatchReadme, ExamplesRunAsWritten) {
    const fs::path source = fs::path(VELTRANA_SAMPLES_DIR).parent_path();
    std::ifstream readme(source / "README.md");
    std::vector<std::string> examples;
    bool in_shell_block = false;
    for (std::string line; std::getline(readme, line);) {
        // A sh fence opens a block and any other fence line ends it. Only a line that begins with
        // the command counts, and it is taken alone, so an example has to fit on one line.
        if (line.rfind("```", 0) == 0) in_shell_block = line == "```sh";
        else if (in_shell_block && (line.rfind("veltrana render ", 0) == 0 || line.rfind("veltrana clean ", 0) == 0))
            examples.push_back(line);
    }
    ASSERT_GE(examples.size(), 2u);
    const fs::path dir = scratch_dir("readme");
    // The examples name their input relative to the folder they run in. The link serves the
    // samples there, while the outputs land in the scratch folder.
    fs::create_directory_symlink(VELTRANA_SAMPLES_DIR, dir / "samples");
    // Put in front of PATH, so the bare name veltrana in an example finds the binary under test.
    const std::string path = fs::path(VELTRANA_BINARY).parent_path().string();
    for (const std::string& example : examples) {
        const std::string command = "cd '" + dir.string() + "' && PATH='" + path + "':\"$PATH\" " + example +
                                    " >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << example;
    }
    // These names and counts belong to the README's examples and have to change along with them.
    EXPECT_EQ(folder_names(dir / "thumbs").size(), 8u);
    EXPECT_TRUE(fs::is_regular_file(dir / "thumbs.jsonl"));
    EXPECT_EQ(folder_names(dir / "cleaned"), std::vector<std::string>{"torus_knot.ply"});
    // remove_all deletes the link itself and does not follow it, so the samples stay.
    fs::remove_all(dir);
}

// Pictures too large for the memory the process may have fail file by file, without a crash.
TEST_F(BatchFiles, PicturesBeyondTheMemoryFailEachFile) {
    if (!address_space_can_be_limited) GTEST_SKIP() << "the sanitizers need the address space unlimited";
    const fs::path report = dir / "report.jsonl";
    // A 16384x16384 frame of 4-byte pixels takes 1 GiB, while ulimit -v counts in KiB and leaves
    // the process about 586 MiB, so the frame cannot fit.
    const ProgramRun run = run_program({"render", input("in/cube.3ds"), input("in/wide.3ds"), "--size", "16384x16384",
                                        "--views", "1", "--threads", "2", "--out", (dir / "out").string(), "--report",
                                        report.string()},
                                       "ulimit -v 600000;");
    EXPECT_EQ(run.exit_code, 1) << run.err;
    const std::vector<json> lines = report_lines(report);
    ASSERT_EQ(lines.size(), 2u);
    for (const json& line : lines) EXPECT_EQ(line["error"], "not enough memory to work on it") << line.dump();
}

TEST_F(BatchFiles, BadCommandLinesDoNothing) {
    const fs::path out = dir / "out";
    // In order: a mode that is refused, no output folder, an unknown operation, an output path
    // that is a file, and a report path that is a folder.
    const std::vector<std::vector<std::string>> lines = {
        {"render", input("in/cube.3ds"), "--out", out.string(), "--mode", "23"},
        {"render", input("in/cube.3ds")},
        {"clean", input("in/cube.3ds"), "--out", out.string(), "--ops", "rm-everything"},
        {"render", input("in/cube.3ds"), "--out", input("in/cube.3ds")},
        {"render", input("in/cube.3ds"), "--out", out.string(), "--report", dir.string()},
    };
    for (const std::vector<std::string>& line : lines) {
        const ProgramRun run = run_program(line);
        // Exit code 2 stands for a refused command line; the runs above in which a file failed end
        // with 1.
        EXPECT_EQ(run.exit_code, 2) << line.back();
        EXPECT_NE(run.err.find("see veltrana " + line[0] + " --help"), std::string::npos) << run.err;
        // The input of these lines is good, so any output here would mean that work began before
        // the whole command line was checked.
        EXPECT_TRUE(folder_names(out).empty()) << line.back();
    }
}

}  // namespace
}  // namespace veltrana::testing
