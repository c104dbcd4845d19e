// What the program tells its user after each command, replayed on the real program: the report
// lines, the progress strip that shows them, the boxes of failed loads and saves, the title.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "e2e/program_run.h"
#include "support/test_support.h"

namespace veltrana::testing {
namespace {

namespace fs = std::filesystem;

// The bits of the index are the coordinates: bit 0 gives x, bit 1 y and bit 2 z, so vertex 5 lies
// at (offset + 1, 0, 1). The offset moves the cube along x only. The 36 indices make 12 faces, two
// for each side, and the expected counts in the tests below rest on these 8 vertices and 12 faces.
TestObject cube_object(float offset) {
    TestObject o;
    for (int i = 0; i < 8; ++i) o.xyz.insert(o.xyz.end(), {offset + (i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
    o.abc = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1, 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    return o;
}

// The cube with every face holding its own three corners: 36 vertices where 8 would do.
TestObject split_cube() {
    TestObject cube = cube_object(0), split;
    for (uint16_t index : cube.abc) {
        split.xyz.insert(split.xyz.end(), cube.xyz.begin() + 3 * index, cube.xyz.begin() + 3 * index + 3);
        // The size before the push is the index of the corner just copied, so the indices simply
        // run from 0 to 35.
        split.abc.push_back(static_cast<uint16_t>(split.abc.size()));
    }
    return split;
}

// The cube and one vertex that no face names.
TestObject cube_with_unused_vertex() {
    TestObject cube = cube_object(0);
    cube.xyz.insert(cube.xyz.end(), {0.5f, 0.5f, 0.5f});
    return cube;
}

// One long face whose edge has the middle vertex of two short faces above it: one crack.
TestObject cracked_strip() {
    // Vertex 3 at (1, 0, 0) lies halfway along the edge from vertex 0 to vertex 1. The lower face
    // 0, 2, 1 spans that edge whole, while the upper faces 0, 3, 4 and 3, 1, 5 meet at its middle.
    return {{0, 0, 0, 2, 0, 0, 1, -1, 0, 1, 0, 0, 0.5f, 1, 0, 1.5f, 1, 0}, {0, 2, 1, 0, 3, 4, 3, 1, 5}};
}

// A small cube stuck through the side x = 1 of a large one.
std::vector<TestObject> stuck_cubes() {
    TestObject small = cube_object(0);
    // Every third number is an x. The small cube thus spans 0.8 to 1.2 in x, across the side at 1,
    // and 0.3 to 0.7 in y and z, clear of the large cube's edges.
    for (std::size_t i = 0; i < small.xyz.size(); ++i) small.xyz[i] = 0.4f * small.xyz[i] + (i % 3 == 0 ? 0.8f : 0.3f);
    return {cube_object(0), small};
}

// Gives each test a scratch directory that serves both as the place of its input files and as the
// program's working directory, so whatever the program saves by a bare name lands there and goes
// away with the fixture.
class Reports : public ::testing::Test {
protected:
    // In a parameterized test this name also carries the case's name, which sets the cases of one
    // test apart.
    fs::path dir = scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ~Reports() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is handed to the program.
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           static_cast<std::streamsize>(bytes.size()));
        return path(name);
    }
    std::string object(const std::vector<TestObject>& parts) const { return write("model.3ds", make_3ds_image(parts)); }
    ProgramRun run(const std::string& script, const std::string& object) const {
        return run_headless(script, {object}, dir);
    }
};

// Gives the matching lines in the order they were printed, with the prefix cut off, so a test can
// compare the whole list and notice an extra, absent or misplaced line.
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : output_lines(text))
        if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
    return found;
}

// ---- the line each command prints ----

enum class Shape { cube, split_cube, unused_vertex, cracked, stuck_cubes };

// One command and the report it must end with. The script has to finish with a newline, because
// the test appends another script line directly to it.
struct CommandCase {
    const char* name;
    Shape shape;
    const char* script;
    const char* report;  // the last report line
};

std::vector<TestObject> parts_of(Shape shape) {
    switch (shape) {
        case Shape::cube: return {cube_object(0)};
        case Shape::split_cube: return {split_cube()};
        case Shape::unused_vertex: return {cube_with_unused_vertex()};
        case Shape::cracked: return {cracked_strip()};
        case Shape::stuck_cubes: return stuck_cubes();
    }
    return {};
}

// GoogleTest finds this overload by the argument's type and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

class CommandReports : public Reports, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandReports, SayWhatTheCommandDid) {
    const CommandCase& c = GetParam();
    // The object file is written while the arguments are built, before the program starts.
    ProgramRun result = run(std::string(c.script) + "frames 1\n", object(parts_of(c.shape)));
    ASSERT_EQ(result.exit_code, 0) << result.err;
    std::vector<std::string> reports = lines_starting(result.err, "report: ");
    ASSERT_FALSE(reports.empty()) << result.err;
    // Just the last report is compared, since scripts with several commands may print others
    // before it.
    EXPECT_EQ(reports.back(), c.report) << result.err;
    // What is left of standard error without the reports must be empty, so an unexpected warning
    // or message box fails the case too.
    EXPECT_EQ(without_reports(result.err), "");
}

// The expected numbers follow from the shapes. The split cube's 36 corners fall together into 8,
// so 28 are merged; the two stuck cubes begin with 12 + 12 = 24 faces; and the triangulation turns
// each of the 112 faces of object 1 into four, 448 in all. Some cases come in pairs that differ in
// one setting: displacement moves all 8 vertices with "set t. col" on and none without it. The
// last argument makes the case names part of the test names, so they must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandReports,
    ::testing::Values(
        CommandCase{"merged_vertices", Shape::split_cube, "button Rm red ver\n",
                    "Rm red ver: 28 vertices merged (36 -> 8)"},
        CommandCase{"nothing_to_merge", Shape::cube, "button Rm red ver\n", "Rm red ver: no vertices merged"},
        CommandCase{"unused_vertex", Shape::unused_vertex, "button Rm unu ver\n",
                    "Rm unu ver: 1 unused vertex removed (9 -> 8)"},
        CommandCase{"no_unused_vertices", Shape::cube, "button Rm unu ver\n", "Rm unu ver: no unused vertices"},
        CommandCase{"crack_closed", Shape::cracked, "button Rm cracks\n", "Rm cracks: 1 crack closed, 1 face added"},
        CommandCase{"no_cracks", Shape::cube, "button Rm cracks\n", "Rm cracks: no cracks"},
        CommandCase{"triangulation", Shape::cube,
                    "choose cur object 1\nbutton run / stop\nkey SUBTRACT\nkey SUBTRACT\nframes 1\nkey T\n",
                    "do triang.: 112 -> 448 faces"},
        CommandCase{"chunks", Shape::cube, "choose cur object 1\nbutton Srch Chunk\n", "Srch Chunk: 3 chunks"},
        CommandCase{"chunks_off", Shape::cube, "choose Srch Chunk 1\nbutton Srch Chunk\n", "Srch Chunk: off"},
        CommandCase{"collided_edges", Shape::stuck_cubes, "button Ma Coll Ed\n", "Ma Coll Ed: 9 collided edges"},
        CommandCase{"precondition", Shape::stuck_cubes, "button Ma Coll Ed\nbutton Tes TIV IE\n",
                    "Tes TIV IE: needs \"Mark in vr\" and \"Ma Coll Ed\" on"},
        CommandCase{"tessellation", Shape::stuck_cubes, "choose Mark in vr 1\nchoose Ma Coll Ed 1\nbutton Tes TIV IE\n",
                    "Tes TIV IE: 24 -> 60 faces"},
        CommandCase{"inside_faces", Shape::stuck_cubes, "button Rm ins fac\n", "Rm ins fac: 2 faces removed"},
        CommandCase{"smoothing", Shape::stuck_cubes, "button Sm ins edg\n", "Sm ins edg: 9 edges smoothed"},
        CommandCase{"crop", Shape::stuck_cubes, "button Crop front\n", "Crop front: 2 faces removed"},
        CommandCase{"displacement", Shape::cube, "choose set t. col 1\nchoose texture 2\nkey D\n",
                    "do displ.: 8 vertices moved"},
        CommandCase{"masked_displacement", Shape::cube, "choose texture 2\nkey D\n", "do displ.: no vertices moved"},
        CommandCase{"generator", Shape::cube, "button cur object\n", "cur object: hrt, 76 vertices, 112 faces"},
        CommandCase{"undo", Shape::cube, "button cur object\nkey Z\n", "Undo: back to 8 vertices, 12 faces"},
        CommandCase{"nothing_to_undo", Shape::cube, "key Z\n", "Undo: nothing to undo"},
        CommandCase{"setting", Shape::cube, "key F1\n", "mot. blur: on"},
        CommandCase{"mode", Shape::cube, "key SPACE\n", "dr. model: Weighted transparency"},
        CommandCase{"cancelled_load", Shape::cube, "dialog cancel\nkey N\n", "Load: no file chosen"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each load replaces the object while a merge adds to it: the tetrahedron part has 4 vertices and
// 2 faces, the merged cube brings 8 and 12, which makes 12 and 14, and the drop goes back to 4 and
// 2. The reports name files without their folder.
TEST_F(Reports, LoadsNameTheFileAndTheCounts) {
    std::string first = object({cube_object(0)});
    std::string other = write("tri.3ds", make_3ds_image({{{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 1, 2, 0, 2, 3}}}));
    // A raw texture is 512 x 512 pixels of three bytes, 786,432 bytes in all; the value 40 has no
    // bearing on the report.
    std::string texture = write("wood.raw", std::vector<uint8_t>(512 * 512 * 3, 40));
    ProgramRun result = run("dialog " + other + "\nkey N\ndialog " + first + "\nkey M\ndrop " + other + "\ndialog " +
                                texture + "\nkey X\n",
                            first);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(lines_starting(result.err, "report: "),
              (std::vector<std::string>{"Load: loaded tri.3ds, 4 vertices, 2 faces",
                                        "Merge: merged model.3ds, +8 vertices, +12 faces (12 vertices, 14 faces)",
                                        "Drop: loaded tri.3ds, 4 vertices, 2 faces", "Texture: loaded wood.raw"}));
}

// The folder is compared in canonical form, so the expected text has no symbolic links even where
// the scratch directory is reached through one.
TEST_F(Reports, SaveNamesTheFilesAndTheFolder) {
    ProgramRun result = run("button save obj.\n", object({cube_object(0)}));
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(lines_starting(result.err, "report: "),
              std::vector<std::string>{"Saved object.asc, object.3ds and chunks.bin in " +
                                       fs::canonical(dir).string()});
}

// ---- the progress strip ----

// White pixels of the mode name's box right of where a short report ends: the mode name is
// black on white, a report white on the strip's black.
int white_beside_report(const Picture& shot) {
    // The area runs from x = 138 to 297 and y = 10 to 25, 2,560 pixels. A report of at most 16
    // characters, each 8 pixels wide, ends before it: "mot. blur: on" has 13 and stops at 114.
    int white = 0;
    for (int y = 10; y < 26; ++y)
        for (int x = 10 + 8 * 16; x < 10 + 8 * 36; ++x) white += shot.at(x, y) == 0xFFFFFFu;
    return white;
}

// The screenshots fall 1, 91 and 111 frames after the key. The first two lie within the report's
// 100 passes and the third beyond them, with a margin of about ten on either side. The last count
// must equal the one taken before the key, so the same mode name has to be back.
TEST_F(Reports, StripShowsTheReportForItsTimeAndThenTheModeNameAgain) {
    // The replay's clock runs 20 ms a pass: a report stays 100 passes.
    ProgramRun result = run("screenshot " + path("before.png") + "\nkey F1\nframes 1\nscreenshot " + path("just.png") +
                                "\nframes 90\nscreenshot " + path("later.png") + "\nframes 20\nscreenshot " +
                                path("after.png") + "\n",
                            object({cube_object(0)}));
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_GT(white_beside_report(read_png(path("before.png"))), 1000);
    EXPECT_EQ(white_beside_report(read_png(path("just.png"))), 0);
    EXPECT_EQ(white_beside_report(read_png(path("later.png"))), 0);
    EXPECT_EQ(white_beside_report(read_png(path("after.png"))), white_beside_report(read_png(path("before.png"))));
}

// Checks both ends of a long line: the first five character columns, x = 10 to 49, must hold its
// beginning, and the area right of a short report must hold white pixels as well.
TEST_F(Reports, SaveLineIsNotDrawnOverByTheModeName) {
    ProgramRun result =
        run("button save obj.\nframes 1\nscreenshot " + path("saved.png") + "\n", object({cube_object(0)}));
    ASSERT_EQ(result.exit_code, 0) << result.err;
    Picture shot = read_png(path("saved.png"));
    int lit = 0;  // "Saved object.asc, ..." in white on black
    for (int y = 10; y < 26; ++y)
        for (int x = 10; x < 10 + 8 * 5; ++x) lit += shot.at(x, y) == 0xFFFFFFu;
    EXPECT_GT(lit, 40);
    EXPECT_GT(white_beside_report(shot), 0);  // the long line runs on where the mode name was
}

// ---- failed loads ----

struct FailedLoad {
    // One file that cannot be loaded, the way it is given to the program, and the two message
    // lines expected for it: the general text of the box and the particular reason.
    const char* name;
    const char* script;  // FILE stands for the file's path
    const char* file;    // made in the folder: missing, folder, empty, text, damaged, short
    const char* message;
    const char* reason;
};

void PrintTo(const FailedLoad& c, std::ostream* out) { *out << c.name; }

class FailedLoads : public Reports, public ::testing::WithParamInterface<FailedLoad> {
protected:
    // Creates the file for a kind and returns its path; for "missing" it creates nothing. A kind
    // not named here gets the damaged file.
    std::string make(const std::string& kind) {
        if (kind == "missing") return path("missing.3ds");
        if (kind == "folder") return fs::create_directory(dir / "folder"), path("folder");
        if (kind == "empty") return write("empty.3ds", {});
        if (kind == "text") return write("notes.txt", {'h', 'e', 'l', 'l', 'o', '\n'});
        if (kind == "short") return write("short.raw", std::vector<uint8_t>(1000, 1));
        // The chunk's header claims a length of 16 bytes, stored from byte 2 on with the low byte
        // first, but the file ends after 10. That is why the expected reason names byte 2.
        return write("damaged.3ds", {'M', 'M', 0x10, 0, 0, 0, 'g', 'a', 'r', 'b'});
    }
};

// The box depends on what was being loaded: N, M and a drop expect an object, X expects a texture.
constexpr const char* object_box = "Not an 3d object file or read error.";
constexpr const char* raw_box = "Not an RAW 512X512 file or read error.";

TEST_P(FailedLoads, ShowTheBoxTheFileAndWhy) {
    const FailedLoad& c = GetParam();
    std::string file = make(c.file), script = c.script;
    // Every script must contain FILE: without it find returns npos and replace throws. Only the
    // first occurrence is replaced.
    script.replace(script.find("FILE"), 4, file);
    ProgramRun result = run(script + "stats\n", object({cube_object(0)}));
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(lines_starting(result.err, "message: "), (std::vector<std::string>{c.message, file + ": " + c.reason}));
    // The stats line must open the output and still show the cube's 8 vertices and 12 faces, so a
    // load that fails halfway may not touch the current object.
    EXPECT_EQ(result.out.rfind("vertices=8 faces=12 ", 0), 0u) << "the object is kept: " << result.out;
}

// The first letter of a name tells the way in, the keys N, M and X or a drop, and the rest the
// kind of file. The short texture has 1,000 of the 786,432 bytes needed.
INSTANTIATE_TEST_SUITE_P(
    Files, FailedLoads,
    ::testing::Values(FailedLoad{"n_missing", "dialog FILE\nkey N\n", "missing", object_box, "missing"},
                      FailedLoad{"n_folder", "dialog FILE\nkey N\n", "folder", object_box, "a folder"},
                      FailedLoad{"n_empty", "dialog FILE\nkey N\n", "empty", object_box, "empty"},
                      FailedLoad{"n_text", "dialog FILE\nkey N\n", "text", object_box, "not an object file"},
                      FailedLoad{"m_damaged", "dialog FILE\nkey M\n", "damaged", object_box, "damaged at byte 2"},
                      FailedLoad{"m_missing", "dialog FILE\nkey M\n", "missing", object_box, "missing"},
                      FailedLoad{"drop_folder", "drop FILE\n", "folder", object_box, "a folder"},
                      FailedLoad{"drop_damaged", "drop FILE\n", "damaged", object_box, "damaged at byte 2"},
                      FailedLoad{"x_missing", "dialog FILE\nkey X\n", "missing", raw_box, "missing"},
                      FailedLoad{"x_folder", "dialog FILE\nkey X\n", "folder", raw_box, "a folder"},
                      FailedLoad{"x_empty", "dialog FILE\nkey X\n", "empty", raw_box, "empty"},
                      FailedLoad{"x_short", "dialog FILE\nkey X\n", "short", raw_box,
                                 "only 1,000 bytes, a raw texture has 786,432"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a save that cannot write ----

TEST_F(Reports, SaveThatCannotWriteListsEveryFileInOneBox) {
    // A folder in the place of each output file makes opening it for writing fail, even for a user
    // whom file permissions would not stop.
    for (const char* name : {"object.asc", "object.3ds", "chunks.bin"}) fs::create_directory(dir / name);
    ProgramRun result = run("button save obj.\ntitle\n", object({cube_object(0)}));
    ASSERT_EQ(result.exit_code, 3) << result.err;  // the files asked for were not written
    std::string folder = fs::canonical(dir).string();
    EXPECT_EQ(lines_starting(result.err, "message: "),
              (std::vector<std::string>{"Not written in " + folder + ":", "object.asc: a folder of that name",
                                        "object.3ds: a folder of that name", "chunks.bin: a folder of that name"}));
    EXPECT_EQ(lines_starting(result.err, "report: "), std::vector<std::string>{"Nothing saved in " + folder});
    // The folders must still be there: the program may not clear the way by deleting them.
    for (const char* name : {"object.asc", "object.3ds", "chunks.bin"}) EXPECT_TRUE(fs::is_directory(dir / name));
}

// ---- the title ----

TEST_F(Reports, TitleNamesTheFileAndMarksAChangeUntilSaved) {
    std::string split = write("split.3DS", make_3ds_image({split_cube()}));
    ProgramRun result = run("title\nbutton Rm unu ver\nchoose texture 2\nkey D\ntitle\nbutton Rm red ver\ntitle\n"
                            "button save obj.\ntitle\n"
                            "key Z\ntitle\ndialog " + split + "\nkey N\ntitle\n",
                            split);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(lines_starting(result.out, "title: "),
              (std::vector<std::string>{"split.3DS - Veltrana SSE3", "split.3DS - Veltrana SSE3",
                                        "*split.3DS - Veltrana SSE3", "split.3DS - Veltrana SSE3",
                                        "*split.3DS - Veltrana SSE3", "split.3DS - Veltrana SSE3"}));
}

// Here nothing is saved, so the file as loaded is the state to compare with: the generated object
// sets the star, and undoing that step brings back the loaded cube and removes it.
TEST_F(Reports, UndoBackToTheLoadedObjectClearsTheMark) {
    ProgramRun result = run("button cur object\ntitle\nkey Z\ntitle\n", object({cube_object(0)}));
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(lines_starting(result.out, "title: "),
              (std::vector<std::string>{"*model.3ds - Veltrana SSE3", "model.3ds - Veltrana SSE3"}));
}

}  // namespace
}  // namespace veltrana::testing
