// Commands, keys and pointer actions of the viewer, replayed on the real program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "bench/generated_meshes.h"
#include "e2e/program_run.h"
#include "scene/object_model.h"
#include "scene/object_readers.h"
#include "scene/object_writers.h"
#include "support/test_support.h"

namespace veltrana::testing {
namespace {

// Each test puts its object files in a scratch folder, hands the program a script of buttons, keys
// and dialog answers, and checks what comes back. The program's lines from the stats command carry
// the counts and settings, pictures are read back for what is drawn, and saved files are read
// again with the program's own readers. A script runs top to bottom, so an answer given by a
// dialog line has to come before the key that opens the dialog. Files must be checked inside the
// test body, because the fixture's destructor deletes the folder.
class Commands : public ::testing::Test {
protected:
    std::filesystem::path dir = scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ~Commands() override { std::filesystem::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed to the program.
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           static_cast<std::streamsize>(bytes.size()));
        return path(name);
    }
    std::vector<std::string> stats_lines(const ProgramRun& run) const { return output_lines(run.out); }
};


// The bits of i give the corner: bit 0 is x, bit 1 is y and bit 2 is z, so corner 5 lies at
// (offset + 1, 0, 1). Two triangles per side make 12 faces, and the 12 cube edges plus 6 diagonals
// make the 18 edges that the counts in the tests build on.
TestObject cube_object(float offset) {
    TestObject o;
    for (int i = 0; i < 8; ++i) {
        o.xyz.push_back(offset + static_cast<float>(i & 1));
        o.xyz.push_back(static_cast<float>((i >> 1) & 1));
        o.xyz.push_back(static_cast<float>((i >> 2) & 1));
    }
    o.abc = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1, 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    return o;
}

TEST_F(Commands, ZoomUpAndEscape) {
    std::string object = write("cube.3ds", make_3ds_image({cube_object(0)}));
    ProgramRun run = run_headless("stats\nbutton zoom in\nkey F3\nkey SUBTRACT\nkey UP\nstats\nquit\nstats\n", {object});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> lines = stats_lines(run);
    ASSERT_EQ(lines.size(), 2u) << run.out;  // nothing runs after quit
    double before = std::stod(stats_field(lines[0], "zoom")), after = std::stod(stats_field(lines[1], "zoom"));
    // Two steps up and one step down: 1.2 * 1.2 * 0.8 = 1.152. Comparing with the zoom before the
    // steps keeps the check free of the starting value.
    EXPECT_NEAR(after / before, 1.152, 1e-6);
    EXPECT_EQ(stats_field(lines[1], "mode"), "18");
}

TEST_F(Commands, CurrentObjectSwitchesBetweenBuiltInsAndTheFile) {
    std::string object = write("two.3ds", make_3ds_image({cube_object(0), cube_object(3)}));
    // The button goes round in a cycle of three: two built-in objects, then the file again, so the
    // fourth stats line shows the file's object a second time.
    ProgramRun run = run_headless("stats\nbutton cur object\nstats\nbutton cur object\nstats\nbutton cur object\nstats\n",
                                  {object});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> lines = stats_lines(run);
    ASSERT_EQ(lines.size(), 4u);
    // The prefixes end in a space so that a longer number cannot match: "chunks=2 " does not
    // accept 20.
    EXPECT_EQ(lines[0].substr(0, 39), "vertices=16 faces=24 edges=36 chunks=2 ");
    EXPECT_EQ(lines[1].substr(0, 21), "vertices=76 faces=112");
    EXPECT_EQ(lines[2].substr(0, 36), "vertices=4 faces=4 edges=6 chunks=0 ");
    // Coming back to the file restores its vertices, faces and edges, but the chunk count is now 0
    // where the first load gave 2.
    EXPECT_EQ(lines[3].substr(0, 39), "vertices=16 faces=24 edges=36 chunks=0 ");
}

TEST_F(Commands, MergedObjectIsPlacedByThePadAndFileShowsItAlone) {
    std::string first = write("first.3ds", make_3ds_image({cube_object(0)}));
    // The second file has twice the vertices of the first (16 against 8), so the counts tell which
    // object is shown: 24 is both together, 16 is the second alone.
    std::string second = write("second.3ds", make_3ds_image({cube_object(0), cube_object(2)}));
    ClientRect pad = window_layout(1024, 768, true).pad;
    // The view ends where the pad begins, so the pad's left edge serves as the view's width. The
    // press and the move below land inside the pad, 77 pixels apart, while the release at (10, 10)
    // lies outside it.
    int view_width = pad.x, pad_top = pad.y;
    std::string script = "choose dr. model 1\nbutton run / stop\ndialog " + second + "\nkey M\nstats\nframes 1\nview " + path("a.png") +
                         "\nbutton NextM edit\npress " + std::to_string(view_width + 197) + " " +
                         std::to_string(pad_top + 200) + "\nmove " + std::to_string(view_width + 120) + " " +
                         std::to_string(pad_top + 200) + "\nrelease 10 10\nframes 1\nview " + path("b.png") +
                         "\nbutton cur object\nbutton cur object\nbutton cur object\nstats\n";
    ProgramRun run = run_headless(script, {first});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> lines = stats_lines(run);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 20), "vertices=24 faces=36") << lines[0];
    EXPECT_EQ(stats_field(lines[0], "merged_vertices"), "16");
    EXPECT_EQ(stats_field(lines[0], "merged_faces"), "24");
    EXPECT_NE(read_png(dir / "a.png").pixels, read_png(dir / "b.png").pixels);  // the sub-part moved
    // After a full round of cur object the last file read is shown without the object it was
    // merged into, and no merged part is counted any more.
    EXPECT_EQ(lines[1].substr(0, 20), "vertices=16 faces=24") << lines[1];
    EXPECT_EQ(stats_field(lines[1], "merged_vertices"), "0");
}

TEST_F(Commands, CancelledReplaceKeepsTheObjectButEndsTheMergedPlacement) {
    std::string first = write("first.3ds", make_3ds_image({cube_object(0)}));
    // The first dialog line answers key M, which merges the cube with a copy of itself (8 + 8 = 16
    // vertices). The cancel answers key N, so nothing is loaded, yet the merged part stops being
    // counted separately.
    ProgramRun run = run_headless("dialog " + first + "\nkey M\nstats\ndialog cancel\nkey N\nstats\n", {first});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> lines = stats_lines(run);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(stats_field(lines[0], "merged_vertices"), "8");
    EXPECT_EQ(stats_field(lines[1], "vertices"), "16");
    EXPECT_EQ(stats_field(lines[1], "merged_vertices"), "0");
}

TEST_F(Commands, ThreeObjectsShowTheirChunkCountInTheStatistics) {
    std::string object = write("three.3ds", make_3ds_image({cube_object(0), cube_object(2), cube_object(4)}));
    ProgramRun run = run_headless("stats\nscreenshot " + path("s.png") + "\n", {"--screen", "1024x768", object});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(stats_field(stats_lines(run)[0], "chunks"), "3");
    Picture shot = read_png(dir / "s.png");
    ClientRect statistics = window_layout(1024, 768).statistics;
    int left = statistics.x + 200, top = statistics.y;
    int lit = 0;
    // The area is 23 characters of 8 pixels wide, the length of the label, and 34 pixels high.
    // More than 100 white pixels out of 6,256 shows that text is drawn there; the number itself is
    // checked through stats.
    for (int y = top; y < top + 34; ++y)
        for (int x = left; x < left + 8 * 23; ++x) lit += shot.at(x, y) == 0xFFFFFFu;
    EXPECT_GT(lit, 100);  // "Separate chunks number:" and "3"
}

TEST_F(Commands, RawTextureSizeIsChecked) {
    std::string object = write("cube.3ds", make_3ds_image({cube_object(0)}));
    // A raw texture takes 512 * 512 * 3 = 786,432 bytes. This file is one byte short and is
    // refused, while the longer one below is accepted without a message.
    std::string short_raw = write("short.raw", std::vector<uint8_t>(786431, 1));
    std::string long_raw = write("long.raw", std::vector<uint8_t>(800000, 1));
    ProgramRun run = run_headless("dialog " + short_raw + "\nkey X\ndialog " + long_raw + "\nkey X\n", {object});
    ASSERT_EQ(run.exit_code, 0);
    EXPECT_EQ(without_reports(run.err), "message: Not an RAW 512X512 file or read error.\nmessage: " + short_raw +
                                            ": only 786,431 bytes, a raw texture has 786,432\n");
}

// Reads a saved object the way a load does: a first pass counts and accepts, the arrays are sized
// from those counts, and a second pass fills them. Afterwards counts.accepted tells whether both
// passes succeeded. A file refused by the first pass leaves faces as it was.
std::vector<uint8_t> read_back(const std::filesystem::path& file, ObjectCounts& counts, std::vector<Face>& faces) {
    std::vector<uint8_t> image = read_file(file);
    counts = image_is_text(image) ? pre_scan_asc(image.data(), image.size())
                                  : pre_scan_3ds(image.data(), image.size(), false);
    if (!counts.accepted) return image;
    faces.resize(counts.face_count + 1);
    std::vector<Float3> positions(counts.vertex_count + 2);
    bool read = image_is_text(image) ? read_asc(image.data(), image.size(), faces.data(), positions.data())
                                     : read_3ds(image.data(), image.size(), faces.data(), positions.data(), nullptr);
    counts.accepted = read;
    // Cuts off the spare entry, so that faces.size() equals the face count.
    faces.resize(counts.face_count);
    return image;
}

TEST_F(Commands, SaveWritesFilesThatReadBack) {
    TestObject triangle;
    triangle.xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0.5f};
    triangle.abc = {0, 1, 2};
    std::string object = write("triangle.3ds", make_3ds_image({triangle}));
    // The third argument is the folder the program runs in; save obj. writes its files there.
    ProgramRun run = run_headless("button save obj.\n", {object}, dir);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    ObjectCounts counts;
    std::vector<Face> faces;
    std::vector<uint8_t> image = read_back(dir / "object.3ds", counts, faces);
    // The exact size would show an extra or a lost part of the file that the counts alone do not
    // reveal.
    EXPECT_EQ(image.size(), 85u);
    ASSERT_TRUE(counts.accepted);
    EXPECT_EQ(counts.vertex_count, 3u);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].a, 0u);
    EXPECT_EQ(faces[0].c, 2u);
    read_back(dir / "object.asc", counts, faces);
    ASSERT_TRUE(counts.accepted);
    EXPECT_EQ(counts.vertex_count, 3u);
    EXPECT_EQ(counts.face_count, 1u);
    EXPECT_EQ(read_file(dir / "chunks.bin"), (std::vector<uint8_t>{0, 0}));  // one face of object 0
}

TEST_F(Commands, SaveOfMoreVerticesThanOneObjectHoldsStillReadsBack) {
    TestObject half;
    for (int i = 0; i < 35000; ++i) {
        half.xyz.insert(half.xyz.end(), {static_cast<float>(i % 200), static_cast<float>(i / 200), 0.0f});
        // Each vertex from the third on closes a triangle with the two before it, so one half has
        // 34,998 faces and the two together 69,996. A half stays within 16-bit indices, but the
        // 70,000 vertices of both do not, so the save has to split them.
        if (i >= 2) half.abc.insert(half.abc.end(), {static_cast<uint16_t>(i - 2), static_cast<uint16_t>(i - 1),
                                                    static_cast<uint16_t>(i)});
    }
    std::string object = write("big.3ds", make_3ds_image({half, half}));
    ProgramRun run = run_headless("button save obj.\n", {object}, dir);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (const char* name : {"object.3ds", "object.asc"}) {
        ObjectCounts counts;
        std::vector<Face> faces;
        read_back(dir / name, counts, faces);
        ASSERT_TRUE(counts.accepted) << name;
        EXPECT_EQ(counts.vertex_count, 70000u) << name;
        EXPECT_EQ(counts.face_count, 69996u) << name;
    }
}

// A closed torus of 135,000 vertices keeps neither its face order nor its vertex order in
// 16-bit objects; the saved object.3ds still opens in the program with the same counts.
TEST_F(Commands, SaveOfAClosedTorusPastTheSixteenBitReachOpensAgain) {
    Mesh torus;
    // 300 * 450 gives 135,000 vertices and two triangles for each, 270,000 faces. One 16-bit
    // object reaches 65,536 vertices, so at least three are needed.
    make_torus(torus, 300, 450);
    // The view positions have to be filled before the mesh goes to the writer, and here they equal
    // the torus's own coordinates.
    std::copy_n(torus.positions.data(), torus.vertex_count, torus.view_positions.data());
    std::string object = write("torus.3ds", assemble_3ds(torus));
    ProgramRun save = run_headless("button save obj.\n", {object}, dir);
    ASSERT_EQ(save.exit_code, 0) << save.err;
    EXPECT_EQ(save.err.find("message:"), std::string::npos) << save.err;
    ProgramRun reopen = run_headless("stats\n", {path("object.3ds")});
    ASSERT_EQ(reopen.exit_code, 0) << reopen.err;
    std::vector<std::string> lines = stats_lines(reopen);
    ASSERT_EQ(lines.size(), 1u) << reopen.out;
    EXPECT_EQ(stats_field(lines[0], "vertices"), "135000");
    EXPECT_EQ(stats_field(lines[0], "faces"), "270000");
}

// A fan whose centre touches 140,001 vertices fits no 16-bit objects: save obj. says so and
// leaves the old object.3ds as it was, and still writes object.asc.
TEST_F(Commands, SaveOfAnObjectNoThreeDsFileCanHoldSaysSoAndKeepsTheOldFile) {
    Mesh fan;
    fan.vertex_count = 140002;
    fan.face_count = 140000;
    ASSERT_TRUE(allocate_mesh_arrays(fan, AllocationScope::whole, {}));
    fan.view_positions[0] = {0, 0, 0};
    for (uint32_t i = 1; i < fan.vertex_count; ++i) {
        float angle = 3.0f * static_cast<float>(i) / static_cast<float>(fan.vertex_count);
        fan.view_positions[i] = {std::cos(angle), std::sin(angle), 0.1f};
    }
    // The last face is (0, 140000, 140001), which uses the last vertex. Every face names vertex 0,
    // so all of them hang on the centre.
    for (uint32_t f = 0; f < fan.face_count; ++f) fan.faces[f] = {0, f + 1, f + 2};
    // The input has to be a text file, as the fan would not fit a .3ds file.
    std::string object = write("fan.asc", assemble_asc(fan));
    // Old content that is not an object, so that any write to the file, even a partial one, shows
    // in the comparison after the run.
    write("object.3ds", {'o', 'l', 'd'});
    ProgramRun run = run_headless("button save obj.\n", {object}, dir);
    ASSERT_EQ(run.exit_code, 3) << run.err;  // object.3ds, asked for, was not written
    EXPECT_NE(run.err.find(std::string("message: ") + object_3ds_not_written_text), std::string::npos) << run.err;
    EXPECT_EQ(read_file(dir / "object.3ds"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    ObjectCounts counts;
    std::vector<Face> faces;
    read_back(dir / "object.asc", counts, faces);
    ASSERT_TRUE(counts.accepted);
    EXPECT_EQ(counts.vertex_count, 140002u);
    EXPECT_EQ(counts.face_count, 140000u);
}

TEST_F(Commands, MotionBlurFadesWhatIsNotRedrawn) {
    std::string object = write("cube.3ds", make_3ds_image({cube_object(0)}));
    // Five steps down shrink the cube to about a third (0.8 to the fifth power is 0.33), which
    // keeps it away from the corner pixel measured below.
    ProgramRun run = run_headless("key SUBTRACT\nkey SUBTRACT\nkey SUBTRACT\nkey SUBTRACT\nkey SUBTRACT\n"
                                  "choose dr. model 21\nframes 1\nbutton mot. blur\nframes 3\nview " + path("a.png") +
                                      "\nframes 1\nview " + path("b.png") + "\nframes 4\nview " + path("c.png") + "\n",
                                  {object});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    Picture a = read_png(dir / "a.png"), b = read_png(dir / "b.png"), c = read_png(dir / "c.png");
    // The filter works in place from the cleared top row down, so inside a uniform region
    // the drop settles at two per channel and frame (an isolated pixel loses one).
    uint32_t corner = a.at(40, 40);
    EXPECT_LT(corner, 0xFFFFFFu);
    // One frame lies between a and b, and four more between b and c: 1 * 2 = 2 and 5 * 2 = 10 per
    // channel.
    EXPECT_EQ(b.at(40, 40), corner - 2 * 0x010101u);
    EXPECT_EQ(c.at(40, 40), corner - 10 * 0x010101u);
    EXPECT_EQ(c.at(40, 0), 0u);  // row 0 is cleared by every pass
}

}  // namespace
}  // namespace veltrana::testing
