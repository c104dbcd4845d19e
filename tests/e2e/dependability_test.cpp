// What a user or a hostile file can throw at the program: files that are not objects,
// paths that are not regular files, scripts that are not scripts, signals at any time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <thread>

#include "e2e/program_run.h"
#include "scene/object_readers.h"
#include "support/test_support.h"

namespace veltrana::testing {
namespace {

namespace fs = std::filesystem;

// These tests give the program awkward input or interrupt it, and check the exit code and the
// exact text of its error output. Exit code 1 stands for an object that cannot be shown at the
// start, 2 for a script that cannot be read or has a bad line, and 3 for a file that could not be
// written. Most tests replay a script to its end through run_headless. The signal tests start the
// program without waiting, and use a file that appears in the scratch folder as the sign that it
// is ready to be interrupted.
class Dependability : public ::testing::Test {
protected:
    // In a parameterised test the name also carries the parameter's name, such as "missing" or
    // "Interrupt".
    fs::path dir = scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ~Dependability() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string write(const std::string& name, const std::string& bytes) const {
        // The string is written by its length, so NUL bytes inside it reach the file.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return path(name);
    }
    // Nothing ever opens the other end of this pipe. A plain open for reading would wait forever,
    // so a test that uses it passes only if the program looks at the kind of file first.
    std::string fifo(const std::string& name) const {
        EXPECT_EQ(::mkfifo(path(name).c_str(), 0600), 0);
        return path(name);
    }
    std::string cube() const {
        TestObject o;
        for (int i = 0; i < 8; ++i)
            o.xyz.insert(o.xyz.end(), {float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
        // Two triangles for each of the six sides, 12 faces on 8 vertices; the stats checks below
        // rely on these counts.
        o.abc = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1, 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
        std::vector<uint8_t> image = make_3ds_image({o});
        return write("cube.3ds", std::string(image.begin(), image.end()));
    }
};

const std::string object_message = "message: Not an 3d object file or read error.\n";

// ---- the object named on the command line ----

struct UnreadableObject {
    const char* name;
    const char* reason;
};

class UnreadableObjects : public Dependability, public ::testing::WithParamInterface<UnreadableObject> {
protected:
    // The named kind of unreadable object, made in the scratch folder.
    std::string make(const std::string& kind) {
        // Only the path is returned and no file is made.
        if (kind == "missing") return path("missing.3ds");
        if (kind == "folder") return fs::create_directory(dir / "folder"), path("folder");
        if (kind == "fifo") return fifo("pipe.3ds");
        if (kind == "text") return write("notes.txt", "nothing to see here\n");
        if (kind == "empty") return write("empty.3ds", "");
        // The length is given because the bytes contain NULs; 14 takes in the literal's closing
        // NUL as well. The size field at byte 2 claims 16 bytes where the file has 14, hence
        // "damaged at byte 2".
        if (kind == "short_3ds") return write("short.3ds", std::string("MM\x10\0\0\0garbage", 14));
        // The outer chunk's size, 12, matches the file. The inner chunk starts at byte 6 and
        // claims 0x40 = 64 bytes where 6 are left, so the damage is reported at byte 6.
        if (kind == "broken_chunk") return write("chunk.3ds", std::string("MM\x0C\0\0\0=\x3D\x40\0\0\0", 12));
        // Any other kind ends up here. The two heading lines take 31 + 13 = 44 bytes and the text
        // of vertex 0 another 24, so byte 68 is where the first vertex ends and the missing second
        // one should follow.
        return write("broken.asc", "Tri-mesh, Vertices: 2 Faces: 1\nVertex list:\nVertex 0: X: 1 Y: 2 Z: 3\n"
                                   "and then nothing more, the second vertex is missing\n");
    }
};

TEST_P(UnreadableObjects, ShowTheMessageNameFileAndReasonAndExitOne) {
    std::string object = make(GetParam().name);
    ProgramRun run = run_headless("stats\n", {object});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    std::string why = object + ": " + GetParam().reason + "\n";
    // The reason comes twice: once as a message to the user and once as the program's closing line
    // before it gives up. The stats line of the script never runs.
    EXPECT_EQ(run.err, std::string(object_message) + "message: " + why + "veltrana: " + why);
}

// The last argument turns each kind into the test's name, so kinds may hold only letters, digits
// and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Files, UnreadableObjects,
                         ::testing::Values(UnreadableObject{"missing", "missing"},
                                           UnreadableObject{"folder", "a folder"},
                                           UnreadableObject{"fifo", "not a regular file"},
                                           UnreadableObject{"text", "not an object file"},
                                           UnreadableObject{"empty", "empty"},
                                           UnreadableObject{"short_3ds", "damaged at byte 2"},
                                           UnreadableObject{"broken_chunk", "damaged at byte 6"},
                                           UnreadableObject{"broken_asc", "damaged at byte 68"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dependability, FifoAnsweredToTheLoadDialogIsRefusedAtOnce) {
    std::string object = cube(), pipe = fifo("pipe.3ds");
    for (const char* key : {"N", "M"}) {
        SCOPED_TRACE(key);
        ProgramRun run = run_headless(std::string("dialog ") + pipe + "\nkey " + key + "\nstats\n", {object});
        // Unlike at the start, a refused load is no failure of the run: the cube stays loaded and
        // the program goes on to the stats line.
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(without_reports(run.err), object_message + ("message: " + pipe + ": not a regular file\n"));
        EXPECT_EQ(run.out.rfind("vertices=8 faces=12 ", 0), 0u) << run.out;
    }
}

TEST_F(Dependability, FifoAnsweredToTheStartDialogIsRefusedAtOnce) {
    std::string pipe = fifo("pipe.3ds");
    // No object is named, so the program asks for one at the start and the dialog line answers it.
    // With nothing to fall back on, the refusal ends the run as for an object on the command line.
    ProgramRun run = run_headless("dialog " + pipe + "\nstats\n", {});
    EXPECT_EQ(run.exit_code, 1);
    std::string why = pipe + ": not a regular file\n";
    EXPECT_EQ(run.err, std::string(object_message) + "message: " + why + "veltrana: " + why);
}

// ---- scripts ----

TEST_F(Dependability, ScriptThatIsAFolderIsUnreadable) {
    // The script's path is what is tested here, so the program is started with its own arguments
    // instead of through run_headless.
    ProgramRun run = run_program({"--headless", "--script", dir.string(), cube()});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, "veltrana: cannot read the script " + dir.string() + ": a folder\n");
}

TEST_F(Dependability, ScriptFromAnEndlessDeviceIsRefused) {
    // The device never reports an end, so the program has to stop at a size limit instead of
    // reading until the end of the file.
    ProgramRun run = run_program({"--headless", "--script", "/dev/zero", cube()});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, "veltrana: cannot read the script /dev/zero: too large\n");
}

struct ScriptSource {
    const char* label;
    const char* command;  // $OBJECT is the object to show
    const char* out_start;
};

// GoogleTest finds this function by the argument's type and prints the label in its reports
// instead of the raw bytes of the struct.
void PrintTo(const ScriptSource& source, std::ostream* out) { *out << source.label; }

class ScriptSources : public Dependability, public ::testing::WithParamInterface<ScriptSource> {};

TEST_P(ScriptSources, AreReadAsAFileIs) {
    // Process substitution, used by one of the commands, is a feature of bash and not of every
    // shell. Pipes and devices are accepted as scripts, while an object has to be a regular file.
    ProgramRun run = run_bash("OBJECT='" + cube() + "'; " + GetParam().command);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Finding the text at position 0 makes this a prefix test. For the empty device the prefix is
    // empty, so that case rests on the exit code and the empty error output.
    EXPECT_EQ(run.out.rfind(GetParam().out_start, 0), 0u) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ScriptSources,
    ::testing::Values(
        ScriptSource{"dash", "printf 'stats\\n' | \"$VELTRANA\" --headless --script - \"$OBJECT\"", "vertices=8 "},
        ScriptSource{"standard_input_by_name",
                     "printf 'stats\\n' | \"$VELTRANA\" --headless --script /dev/stdin \"$OBJECT\"", "vertices=8 "},
        ScriptSource{"process_substitution",
                     "\"$VELTRANA\" --headless --script <(printf 'frames 1\\nstats\\n') \"$OBJECT\"", "vertices=8 "},
        ScriptSource{"empty_device", "\"$VELTRANA\" --headless --script /dev/null \"$OBJECT\"", ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Dependability, FramesPastTheLimitAreABadLine) {
    // 4294967297 is 2^32 + 1 and would become 1 if it were cut to 32 bits. The stats line before
    // it prints nothing, which shows that the script is checked as a whole before its first line
    // runs.
    ProgramRun run = run_headless("stats\nframes 4294967297\n", {cube()});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("line 2: expected a number of frames from 0 to 1000000"), std::string::npos) << run.err;
}

TEST_F(Dependability, ScriptLineWithANulByteIsRejected) {
    std::string cut = path("shot.png");
    // The explicit length keeps the NUL in the string. Taken as a C string, the path would end at
    // shot.png, so that file must not appear.
    ProgramRun run = run_headless("stats\nscreenshot " + cut + std::string("\0.txt", 5) + "\n", {cube()});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err.find("line 2: holds a NUL byte"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(cut));
}

// ---- writes ----

TEST_F(Dependability, ScreenshotOntoAFifoIsRefusedAndTheFifoStays) {
    std::string pipe = fifo("pipe.png");
    ProgramRun run = run_headless("screenshot " + pipe + "\nview " + pipe + "\n", {cube()});
    EXPECT_EQ(run.exit_code, 3);
    std::string line = "veltrana: cannot write " + pipe + ": not a regular file\n";
    // The same line twice: the second command still runs after the first has failed.
    EXPECT_EQ(run.err, line + line);
    EXPECT_TRUE(fs::is_fifo(pipe));
    // The folder must hold at least one entry, or the loop below would pass without looking at
    // anything.
    EXPECT_EQ(fs::directory_iterator(dir) == fs::directory_iterator(), false);
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
}

TEST_F(Dependability, ScreenshotThroughASymlinkReplacesItsTargetAndKeepsTheLink) {
    fs::create_directory(dir / "real");
    write("real/shot.png", "old");
    // A relative link target is resolved from the folder of the link, so this points to
    // real/shot.png in the scratch folder.
    fs::create_symlink("real/shot.png", dir / "link.png");
    ProgramRun run = run_headless("screenshot " + path("link.png") + "\n", {cube()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
    // The target held the text "old" before, so reading it as a picture proves that the write went
    // through the link.
    Picture shot = read_png(dir / "real/shot.png");
    EXPECT_GT(shot.width, 0);
}

TEST_F(Dependability, SaveObjectNamesTheFolderItWroteInto) {
    ProgramRun run = run_headless("button save obj.\n", {cube()}, dir);
    EXPECT_EQ(run.exit_code, 0);
    // The program reports the resolved path of its folder, which differs from dir if a part of
    // that path is a symbolic link.
    std::string folder = fs::canonical(dir).string();
    EXPECT_EQ(run.err, "status: Saved in " + folder + "\nreport: Saved object.asc, object.3ds and chunks.bin in " +
                           folder + "\n");
    EXPECT_TRUE(fs::exists(dir / "object.asc"));
}

TEST_F(Dependability, SaveObjectOntoAFifoSaysWhichFileWasNotWritten) {
    fifo("object.3ds");
    ProgramRun run = run_headless("button save obj.\n", {cube()}, dir);
    EXPECT_EQ(run.exit_code, 3);
    std::string folder = fs::canonical(dir).string();
    // The three files are written independently: the pipe in place of object.3ds costs only that
    // file, but it is enough for exit code 3.
    EXPECT_EQ(run.err, "message: Not written in " + folder +
                           ":\nmessage: object.3ds: not a regular file\nreport: Saved object.asc and chunks.bin in " +
                           folder + "; 1 file not written\n");
    EXPECT_TRUE(fs::is_fifo(dir / "object.3ds"));
    EXPECT_TRUE(fs::is_regular_file(dir / "object.asc"));
}

// A picture that could not be written makes the whole replay fail, also when later ones work.
TEST_F(Dependability, FailedPictureEndsTheReplayWithItsOwnCode) {
    for (const char* verb : {"screenshot", "view"}) {
        SCOPED_TRACE(verb);
        ProgramRun run = run_headless(std::string(verb) + " /nonexistent/a.png\nview " + path("b.png") + "\n", {cube()});
        EXPECT_EQ(run.exit_code, 3);
        // The only error line belongs to the first picture; the second is written without a word,
        // yet the exit code stays 3.
        EXPECT_EQ(run.err, "veltrana: cannot write /nonexistent/a.png: cannot be written\n");
        EXPECT_TRUE(fs::exists(dir / "b.png"));
    }
}

// The program dies by SIGXFSZ in the middle of writing object.asc, as at a kill -9.
TEST_F(Dependability, SaveKilledHalfWayLeavesNothingBehind) {
    TestObject grid;
    // 150 * 150 = 22,500 vertices fit 16-bit indices, and 149 * 149 * 2 = 44,402 faces make
    // object.asc longer than the file size limit set below.
    constexpr int side = 150;
    for (int i = 0; i < side * side; ++i) grid.xyz.insert(grid.xyz.end(), {float(i % side), float(i / side), 0.0f});
    for (int row = 0; row + 1 < side; ++row) {
        for (int column = 0; column + 1 < side; ++column) {
            auto v = static_cast<uint16_t>(row * side + column);
            grid.abc.insert(grid.abc.end(), {v, uint16_t(v + 1), uint16_t(v + side), uint16_t(v + 1),
                                             uint16_t(v + side + 1), uint16_t(v + side)});
        }
    }
    std::vector<uint8_t> image = make_3ds_image({grid});
    std::string object = write("grid.3ds", std::string(image.begin(), image.end()));
    write("object.asc", "old object");
    // The -f limit makes the system send the signal once a file grows past it. The -c limit of 0
    // prevents a core file, which could turn up as an extra name in the folder.
    ProgramRun run = run_headless("button save obj.\n", {object}, dir, "ulimit -c 0; ulimit -f 1024;");
    EXPECT_NE(run.exit_code, 0);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    // A folder is listed in no particular order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"grid.3ds", "object.asc"}));
    std::ifstream old(dir / "object.asc");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old object");
}

TEST_F(Dependability, SaveOfPositionsThatAreNotFiniteIsRefused) {
    // The x of the third vertex is not a number. The object still loads, and it is the save that
    // refuses it before any file is made.
    TestObject broken{{0, 0, 0, 1, 0, 0, std::numeric_limits<float>::quiet_NaN(), 1, 0}, {0, 1, 2}};
    std::vector<uint8_t> image = make_3ds_image({broken});
    std::string object = write("broken.3ds", std::string(image.begin(), image.end()));
    ProgramRun run = run_headless("button save obj.\n", {object}, dir);
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(run.err, "message: Object not saved: its positions on the screen are not all finite numbers.\nreport: "
                       "Nothing saved in " + fs::canonical(dir).string() + "\n");
    EXPECT_FALSE(fs::exists(dir / "object.asc"));
    EXPECT_FALSE(fs::exists(dir / "object.3ds"));
}

// ---- desktop habits ----

TEST_F(Dependability, ZoomStopsAtItsBoundsBothWays) {
    ProgramRun run = run_headless("wheel 100\nstats\nkey F3\nkey ADD\nstats\nwheel -100\nstats\nkey F4\nkey SUBTRACT\n"
                                  "stats\nkey F3\nstats\n",
                                  {cube()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> zooms;
    for (const std::string& line : output_lines(run.out)) zooms.push_back(stats_field(line, "zoom"));
    // The zoom runs from 16 to 8192, and further steps at either bound change nothing. The last F3
    // starts from exactly 16, so nothing is stored up beyond the bound: 16 * 1.2 = 19.2, printed
    // as the nearest float with nine digits.
    EXPECT_EQ(zooms, (std::vector<std::string>{"8192", "8192", "16", "16", "19.2000008"}));
}

TEST_F(Dependability, WheelZoomsAsF3AndF4) {
    ProgramRun run = run_headless("stats\nwheel 2\nstats\nwheel -1\nkey F3\nstats\n", {cube()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<double> zooms;
    // Each round finds the next "zoom=" and moves on by its five characters; stod stops by itself
    // at the first character after the number.
    for (std::size_t at = 0; (at = run.out.find("zoom=", at)) != std::string::npos; at += 5)
        zooms.push_back(std::stod(run.out.substr(at + 5)));
    ASSERT_EQ(zooms.size(), 3u);
    // Two wheel steps up are 1.2 * 1.2 = 1.44. One step down followed by F3 is 0.8 * 1.2 = 0.96,
    // so up and down do not cancel out.
    EXPECT_NEAR(zooms[1] / zooms[0], 1.44, 1e-6);
    EXPECT_NEAR(zooms[2] / zooms[1], 0.96, 1e-6);
}

TEST_F(Dependability, DroppedFileLoadsAsN) {
    std::string other = write("tri.3ds", [] {
        std::vector<uint8_t> image = make_3ds_image({{{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 1, 2, 0, 2, 3}}});
        return std::string(image.begin(), image.end());
    }());
    // No dialog line is needed, as the dropped path itself is the answer. The counts are those of
    // the dropped file alone, so it replaces the cube.
    ProgramRun run = run_headless("drop " + other + "\nstats\n", {cube()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out.rfind("vertices=4 faces=2 ", 0), 0u) << run.out;
}

TEST_F(Dependability, UndoStepsBackThroughLoadsAndObjectSwitches) {
    std::string object = cube();
    std::vector<uint8_t> image = make_3ds_image({{{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 1, 2, 0, 2, 3}}});
    std::string other = write("tri.3ds", std::string(image.begin(), image.end()));
    // N takes the only dialog answer and loads the second file, M finds none left, and cur object
    // switches to the heart. The first Z leads back to the second file and the next to the cube.
    // The cancelled M leaves no step of its own, or the second Z would still show the second file.
    ProgramRun run = run_headless("dialog " + other + "\nkey N\nkey M\nbutton cur object\nstats\nkey Z\nstats\n"
                                  "key Z\nstats\nkey Z\nstats\nkey Z\nstats\n",
                                  {object});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(without_reports(run.err), "");  // M is cancelled: the answers are used up
    std::vector<std::string> counts;
    for (std::size_t start = 0, end; (end = run.out.find(" edges=", start)) != std::string::npos;
         start = run.out.find('\n', end) + 1)
        counts.push_back(run.out.substr(start, end - start));
    ASSERT_EQ(counts.size(), 5u) << run.out;
    EXPECT_NE(counts[0], "vertices=4 faces=2");  // "cur object" 1: the heart
    std::vector<std::string> undone(counts.begin() + 1, counts.end());
    // Once the first object is back, further undos change nothing, so the last two entries repeat
    // it.
    EXPECT_EQ(undone, (std::vector<std::string>{"vertices=4 faces=2", "vertices=8 faces=12", "vertices=8 faces=12",
                                                "vertices=8 faces=12"}));
}

// Saved at either bound of the zoom, the object keeps its vertices apart and finite.
TEST_F(Dependability, SavedAtEitherZoomBoundTheObjectKeepsItsVertices) {
    if (models_dir().empty()) GTEST_SKIP() << "no sample models here";
    std::string jeep = (models_dir() / "jeep1.3ds").string();
    // Saves the model at the zoom that the given lines lead to, and returns how many different
    // positions the saved text holds. Vertices that rounding makes equal fall together in the set
    // and lower the number.
    auto distinct_saved_positions = [&](const std::string& zoom_lines) {
        ProgramRun run = run_headless(zoom_lines + "button save obj.\n", {jeep}, dir);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        std::vector<uint8_t> text = read_file(dir / "object.asc");
        ObjectCounts counts = pre_scan_asc(text.data(), text.size());
        std::vector<Float3> positions(counts.vertex_count);
        std::vector<Face> faces(counts.face_count);
        EXPECT_TRUE(read_asc(text.data(), text.size(), faces.data(), positions.data()));
        std::set<std::array<float, 3>> apart;
        for (const Float3& p : positions) apart.insert({p.x, p.y, p.z});
        return apart.size();
    };
    std::size_t at_start = distinct_saved_positions("");
    // Guards the two comparisons below, which would also hold if nothing had been read at all.
    EXPECT_GT(at_start, 1000u);
    // More steps than the range from 16 to 8192 allows, so the save happens at the upper bound;
    // the next line does the same for the lower one.
    EXPECT_EQ(distinct_saved_positions("wheel 100\nwheel 100\nwheel 100\nwheel 100\nwheel 100\n"), at_start);
    EXPECT_EQ(distinct_saved_positions("wheel -100\nwheel -100\nwheel -100\n"), at_start);
}

// ---- signals ----

// Gone, or a zombie that its new parent has not yet reaped.
bool has_ended(pid_t process) {
    // Signal 0 delivers nothing and only asks whether the process exists. A zombie still exists in
    // this sense, so its state has to be read as well.
    if (::kill(process, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The process name stands in parentheses and may contain some itself, so the last one marks
    // its end; the state letter follows after a space. If the file cannot be read the line is
    // empty and the answer is false, and the caller asks again.
    std::size_t after_name = line.rfind(')');
    return after_name != std::string::npos && line.compare(after_name, 3, ") Z") == 0;
}

struct SignalCase {
    int signal_number;
    int exit_code;
};

class Signals : public Dependability, public ::testing::WithParamInterface<SignalCase> {};

// The bounds are far beyond what the program needs on a loaded machine: they only keep a
// program that ignores the signal from stalling the suite.
constexpr std::chrono::seconds start_allowance{120}, end_allowance{60};

// The picture is written once the replay runs, so the handlers are in place before the signal.
TEST_P(Signals, EndTheReplayPromptly) {
    // A million frames is the most a script may ask for, which keeps the replay busy until the
    // signal comes.
    std::ofstream(dir / "script") << "view " << path("running.png") << "\nframes 1000000\n";
    Child child = start_program({"--headless", "--script", path("script"), cube()}, {});
    ASSERT_TRUE(wait_for_file(dir / "running.png", start_allowance));
    ::kill(child.pid, GetParam().signal_number);
    EXPECT_EQ(exit_code_within(child, end_allowance), GetParam().exit_code);
}

// The chooser holds the user-interface thread; the signal ends the program and the chooser.
TEST_P(Signals, EndTheProgramAndTheChooserWhileTheChooserIsOpen) {
    fs::path chooser = dir / "zenity";
    std::ofstream(chooser) << "#!/bin/sh\necho $$ > " << path("chooser.pid") << "\nexec sleep 60\n";
    fs::permissions(chooser, fs::perms::owner_all);
    // The scratch folder comes first in the search path, so the script above is found before an
    // installed zenity.
    std::string search_path = "PATH=" + dir.string() + ":" + std::getenv("PATH");
    // Started without --headless and without an object, the program opens its window and the
    // chooser. The two SDL settings let it do so without a display.
    Child child = start_program({"--screen", "1024x768"}, {search_path, "SDL_VIDEODRIVER=offscreen",
                                                           "SDL_RENDER_DRIVER=software"});
    ASSERT_TRUE(wait_for_file(dir / "chooser.pid", start_allowance));
    pid_t chooser_pid = 0;
    std::ifstream(dir / "chooser.pid") >> chooser_pid;
    ::kill(child.pid, GetParam().signal_number);
    EXPECT_EQ(exit_code_within(child, end_allowance), GetParam().exit_code);
    bool chooser_gone = false;
    // The chooser may end a little later than the program, so it is polled every 20 milliseconds
    // up to the deadline instead of being checked once.
    for (auto deadline = std::chrono::steady_clock::now() + end_allowance;
         !chooser_gone && std::chrono::steady_clock::now() < deadline;) {
        chooser_gone = has_ended(chooser_pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(chooser_gone);
    // A chooser that is still running is ended here, so that it does not outlive the test.
    if (!chooser_gone) ::kill(chooser_pid, SIGKILL);
}

// The codes follow the shell's rule of 128 plus the signal number: 128 + 2 = 130 for SIGINT and
// 128 + 15 = 143 for SIGTERM.
INSTANTIATE_TEST_SUITE_P(Both, Signals, ::testing::Values(SignalCase{SIGINT, 130}, SignalCase{SIGTERM, 143}),
                         [](const auto& info) { return info.param.signal_number == SIGINT ? "Interrupt" : "Terminate"; });

}  // namespace
}  // namespace veltrana::testing
