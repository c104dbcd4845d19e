// Triangulation, clipping, displacement and the chunk commands replayed on the real program:
// the counts a user reads, the chunk overlay, picks by click and the saved chunk numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/glyph_text.h"
#include "e2e/program_run.h"
#include "support/test_support.h"

namespace veltrana::testing {
namespace {

// Replays editing sessions on small generated objects and checks what they leave behind: counts,
// pixels and a saved file. A test writes its object with the fixture, runs a script in which stats
// lines mark the moments of interest, and reads them back as a list in script order, so adding a
// stats command shifts the indexes used below it. Tests that click need two runs: the first yields
// a picture in which a chunk marker is found, the second repeats the same script and clicks there.
// This works because the rotation is stopped before anything is drawn.
constexpr int view_width = 592, view_height = 668;  // on the 1024 x 768 screen

class Workbench : public ::testing::Test {
protected:
    // Named after the running test, so tests of this fixture that run at the same time in separate
    // processes do not delete each other's files.
    std::filesystem::path dir = scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ~Workbench() override { std::filesystem::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           static_cast<std::streamsize>(bytes.size()));
        return path(name);
    }
    ProgramRun run(const std::string& script, const std::string& object) const {
        // The directory has to be passed along: the saved chunks.bin is later looked for in it.
        return run_headless(script, {object}, dir);
    }
};

using Stats = std::map<std::string, long>;

// Makes one map per complete output line, in order: "faces=12 chunks=1" gives {faces: 12, chunks:
// 1}. Text after the last newline is ignored. Words must have the form name=number with one blank
// between them; atol turns anything that is not a number into 0, and reading an absent name with
// [] also gives 0.
std::vector<Stats> stats_of(const ProgramRun& run) {
    std::vector<Stats> all;
    std::size_t start = 0;
    for (std::size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
        Stats s;
        std::string line = run.out.substr(start, end - start);
        for (std::size_t at = 0; at < line.size();) {
            std::size_t equals = line.find('=', at), blank = line.find(' ', at);
            // The last word has no blank after it; taking the line's length instead puts at beyond
            // the end and finishes the loop.
            if (blank == std::string::npos) blank = line.size();
            s[line.substr(at, equals - at)] = std::atol(line.substr(equals + 1, blank - equals - 1).c_str());
            at = blank + 1;
        }
        all.push_back(s);
    }
    return all;
}

TestObject cube_object(float offset) {
    TestObject o;
    // Bits 0, 1 and 2 of i are x, y and z, and only x is shifted. With offset 3 the cube spans x
    // from 3 to 4, which leaves a gap of 2 to the one at offset 0.
    for (int i = 0; i < 8; ++i) o.xyz.insert(o.xyz.end(), {offset + (i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
    o.abc = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1, 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    return o;
}

// Stops the turning and zooms out so the whole object lies well inside the work area.
const std::string still_and_small = "button run / stop\nkey SUBTRACT\nkey SUBTRACT\nframes 1\n";

TEST_F(Workbench, TriangulatingTheHeartSplitsEveryFaceAndKeepsItsThreeChunks) {
    std::string cube = write("cube.3ds", make_3ds_image({cube_object(0)}));
    ProgramRun r = run("choose cur object 1\n" + still_and_small +
                           "stats\nkey T\nframes 1\nstats\nbutton Srch Chunk\nstats\nkey T\nframes 1\nstats\n"
                           "button Srch Chunk\nstats\n",
                       cube);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<Stats> s = stats_of(r);
    ASSERT_EQ(s.size(), 5u) << r.out;
    EXPECT_EQ(s[0]["faces"], 112);
    EXPECT_EQ(s[1]["faces"], 4 * 112);
    // A full split puts one new vertex on each edge, shared by the faces on both sides. Unshared
    // midpoints would give a higher count.
    EXPECT_EQ(s[1]["vertices"], s[0]["vertices"] + s[0]["edges"]);
    EXPECT_EQ(s[2]["chunks"], 3);
    // Two splits in a row: 112 x 4 x 4 = 1792 faces.
    EXPECT_EQ(s[3]["faces"], 16 * 112);
    EXPECT_EQ(s[3]["chunks"], 0);  // the numbers belonged to the faces before the split
    EXPECT_EQ(s[4]["chunks"], 3);
}

TEST_F(Workbench, TriangulatingHalfTheCubeClosesTheCracksAndClippingCutsTheOtherHalf) {
    std::string cube = write("cube.3ds", make_3ds_image({cube_object(0)}));
    // Drag the area's second corner to the view's vertical middle line.
    std::string drag = "button set t.area\nframes 1\npress " + std::to_string(view_width - 7 + 1) + " " +
                       std::to_string(view_height - 7 + 30) + "\nmove " + std::to_string(view_width / 2 + 1) + " " +
                       std::to_string(view_height - 7 + 30) + "\nrelease 10 10\n";
    // The first stats line is the untouched cube, the second follows the split inside the area and
    // the third the clipping.
    ProgramRun r = run(still_and_small + drag + "stats\nkey T\nframes 1\nstats\nbutton Clip faces\nframes 1\nstats\n", cube);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<Stats> s = stats_of(r);
    ASSERT_EQ(s.size(), 3u) << r.out;
    EXPECT_EQ(s[0]["faces"], 12);
    // Splitting all 12 faces would give 48. A count strictly between means that some faces were
    // split and others were kept or only divided to meet their neighbours.
    EXPECT_GT(s[1]["faces"], 12);
    EXPECT_LT(s[1]["faces"], 48);
    // Still closed: every edge between two faces, no T-junction left open.
    EXPECT_EQ(2 * s[1]["edges"], 3 * s[1]["faces"]);
    // Euler's formula for a closed surface without holes. The plain cube satisfies it as 8 - 18 +
    // 12 = 2, and the split must not change the sum.
    EXPECT_EQ(s[1]["vertices"] - s[1]["edges"] + s[1]["faces"], 2);
    EXPECT_LT(s[2]["faces"], s[1]["faces"]);
    EXPECT_LT(s[2]["vertices"], s[1]["vertices"]);
    EXPECT_EQ(without_reports(r.err), "");
}

TEST_F(Workbench, FacingSideOnlySplitsTheFrontOfTheCubeAndClippingWithTheStartUpAreaKeepsAll) {
    std::string cube = write("cube.3ds", make_3ds_image({cube_object(0)}));
    // The clipping comes before any drag of the area, so the first stats line must still show the
    // whole cube. Only then is the split limited by the chosen option.
    ProgramRun r = run(still_and_small + "button Clip faces\nstats\nchoose t&d wh|pos 1\nkey T\nframes 1\nstats\n", cube);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<Stats> s = stats_of(r);
    ASSERT_EQ(s.size(), 2u) << r.out;
    EXPECT_EQ(s[0]["faces"], 12);
    EXPECT_EQ(s[0]["vertices"], 8);
    EXPECT_GT(s[1]["faces"], 12);
    EXPECT_LT(s[1]["faces"], 48);
    EXPECT_EQ(2 * s[1]["edges"], 3 * s[1]["faces"]);
    EXPECT_EQ(s[1]["vertices"] - s[1]["edges"] + s[1]["faces"], 2);
}

// The square reaches from x - 3 to x + 2 and from y - 3 to y + 2; with an even width, (x, y) is
// the pixel just right of and below the middle.
struct Block6 {
    int x, y;
    uint32_t colour;
};

// Centres of 6 x 6 squares of one colour other than black: the chunk markers in a line mode.
std::vector<Block6> markers_in(const Picture& view, int from_x, int to_x) {
    std::vector<Block6> found;
    // The margins keep the whole square inside the picture. A patch larger than 6 x 6 is reported
    // once for each position that fits, so callers use the first entry or test for emptiness and
    // do not count entries.
    for (int y = 3; y + 3 < view.height; ++y) {
        for (int x = std::max(from_x, 3); x + 3 < to_x; ++x) {
            uint32_t c = view.at(x, y);
            // Once one pixel differs, square turns false and ends both inner loops.
            bool square = c != 0;
            for (int dy = -3; square && dy <= 2; ++dy)
                for (int dx = -3; square && dx <= 2; ++dx) square = view.at(x + dx, y + dy) == c;
            if (square) found.push_back({x, y, c});
        }
    }
    return found;
}

// The text of the statistics panel at (200, 0) and (200, 18), drawn as the panel draws it.
bool statistics_show_chunks(const Picture& shot, const char* number) {
    // Starts all black because the comparison covers the background between the letters as well.
    // The caption has 23 characters of 8 pixels, which gives the 184 columns compared; a number
    // wider than that would be checked only in part.
    std::vector<uint32_t> expected(400 * 36, 0);
    draw_text(0, 0, expected.data(), 400, "Separate chunks number:");
    draw_text(0, 18, expected.data(), 400, number);
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 8 * 23; ++x)
            if (shot.at(view_width + 200 + x, window_layout(1024, 768).statistics.y + y) != expected[y * 400 + x])
                return false;
    return true;
}

const std::string line_mode = "choose dr. model 13\n";

TEST_F(Workbench, ChunkSearchShowsTwoCubesAndAClickDeletesOne) {
    std::string cubes = write("two.3ds", make_3ds_image({cube_object(0), cube_object(3)}));
    // In the line mode the faces are not filled, so a one-coloured 6 x 6 square can only be a
    // marker. In a filled mode the faces themselves would match.
    std::string script = line_mode + still_and_small + "button Srch Chunk\nstats\nbutton Show chunk\n" +
                         "frames 1\nview " + path("chunks.png") + "\nscreenshot " + path("shot.png") + "\n";
    ProgramRun first = run(script, cubes);
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(stats_of(first).at(0)["chunks"], 2);
    Picture view = read_png(dir / "chunks.png");
    // With the turning stopped, the two cubes lie on either side of the view's middle, so each
    // half must hold a marker of its own.
    std::vector<Block6> left = markers_in(view, 0, view_width / 2), right = markers_in(view, view_width / 2, view_width);
    ASSERT_FALSE(left.empty());
    ASSERT_FALSE(right.empty());
    EXPECT_NE(left[0].colour, right[0].colour);  // each chunk its own colour
    EXPECT_TRUE(statistics_show_chunks(read_png(dir / "shot.png"), "2"));

    // The picture holds the view alone, while clicks count rows from 30 higher up, hence y + 30.
    ProgramRun second = run(script + "choose Del. chunk 1\nclick " + std::to_string(left[0].x) + " " +
                                std::to_string(left[0].y + 30) + "\nframes 1\nstats\nscreenshot " + path("after.png") +
                                "\nbutton Srch Chunk\nstats\nbutton save obj.\n",
                            cubes);
    ASSERT_EQ(second.exit_code, 0) << second.err;
    std::vector<Stats> s = stats_of(second);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[1]["faces"], 12);
    EXPECT_EQ(s[1]["vertices"], 8);
    // Deleting a chunk discards the numbering of the remaining faces; the second search then finds
    // the single cube left.
    EXPECT_EQ(s[1]["chunks"], 0);
    EXPECT_EQ(s[2]["chunks"], 1);
    std::vector<uint8_t> chunk_one;  // one 16-bit number per face
    // Low byte first, so chunk number 1 is stored as 1, 0; twelve faces make a file of 24 bytes.
    for (int f = 0; f < 12; ++f) chunk_one.insert(chunk_one.end(), {1, 0});
    EXPECT_EQ(read_file(dir / "chunks.bin"), chunk_one);
}

TEST_F(Workbench, InvertingAChunkTwiceGivesThePictureBack) {
    std::string cubes = write("two.3ds", make_3ds_image({cube_object(0), cube_object(3)}));
    std::string setup = "choose dr. model 1\nbutton culling\n" + still_and_small +
                        "button Srch Chunk\nbutton Show chunk\nframes 1\nview " + path("a.png") + "\n";
    ProgramRun first = run(setup, cubes);
    ASSERT_EQ(first.exit_code, 0) << first.err;
    Picture before = read_png(dir / "a.png");
    // The chunk markers are the only pixels whose colour is not a shade of the faces' grey.
    std::vector<Block6> left;
    for (const Block6& b : markers_in(before, 0, view_width / 2)) {
        uint32_t c = b.colour;
        // Keeps a colour if its three channels are not all equal: 0x7F7F7F is a shaded face and is
        // dropped, 0x7F0000 would be kept. Without this step the click could be aimed at a flat
        // part of a face.
        if ((c & 0xFF) != ((c >> 8) & 0xFF) || (c & 0xFF) != (c >> 16)) left.push_back(b);
    }
    ASSERT_FALSE(left.empty());
    std::string click = "click " + std::to_string(left[0].x) + " " + std::to_string(left[0].y + 30) + "\n";
    // The button is pressed once and stays in force for both clicks. The first turns the chunk's
    // faces over and the second turns them back.
    ProgramRun r = run(setup + "button Invert chn\n" + click + "frames 1\nview " + path("b.png") + "\n" + click +
                           "frames 1\nview " + path("c.png") + "\nstats\n",
                       cubes);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(read_png(dir / "b.png").pixels, before.pixels);
    EXPECT_EQ(read_png(dir / "c.png").pixels, before.pixels);
    EXPECT_EQ(stats_of(r).at(0)["chunks"], 2);
}

TEST_F(Workbench, DisplacementMovesTheSurfaceOnlyWhereTheTextureIsNotTheStillColour) {
    std::string cube = write("cube.3ds", make_3ds_image({cube_object(0)}));
    std::string setup = "choose dr. model 1\nchoose texture 2\n" + still_and_small + "key T\nkey T\nframes 1\nview " +
                        path("a.png") + "\nkey D\nframes 1\nview " + path("b.png") + "\n";
    // The second key D acts on a surface the first one left unmoved, so the difference between b
    // and c comes from the changed still colour alone.
    ProgramRun r = run(setup + "key C\nkey D\nframes 1\nview " + path("c.png") + "\nstats\n", cube);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_png(dir / "a.png").pixels, read_png(dir / "b.png").pixels);  // a white texture, white still colour
    EXPECT_NE(read_png(dir / "b.png").pixels, read_png(dir / "c.png").pixels);  // "blck": every vertex moves
    // Two splits give 12 x 4 x 4 = 192 faces, and displacement must add or remove none.
    EXPECT_EQ(stats_of(r).at(0)["faces"], 12 * 16);
}

// Four tori of 120 x 100 quads side by side: 96,000 faces, each torus its own object.
std::vector<uint8_t> four_tori() {
    // Each object has 120 x 100 = 12,000 vertices and 24,000 faces, which fit the 16-bit counts of
    // the format; 96,000 faces in one object would not.
    std::vector<TestObject> objects(4);
    for (int k = 0; k < 4; ++k) {
        const int rings = 120, sides = 100;
        for (int i = 0; i < rings; ++i) {
            for (int j = 0; j < sides; ++j) {
                float u = 6.2831853f * i / rings, v = 6.2831853f * j / sides, r = 2.0f + 0.8f * std::cos(v);
                // The outer radius is 2.0 + 0.8 = 2.8, so a spacing of 6 leaves 0.4 between
                // neighbours and the tori do not touch.
                objects[k].xyz.insert(objects[k].xyz.end(), {r * std::cos(u) + 6.0f * k, r * std::sin(u), 0.8f * std::sin(v)});
                // The remainders join the last ring and side to the first, which closes the
                // surface: for i = 119, j = 99 the corners are a = 11999, b = 11900, c = 99 and d
                // = 0.
                auto a = static_cast<uint16_t>(i * sides + j), b = static_cast<uint16_t>(i * sides + (j + 1) % sides);
                auto c = static_cast<uint16_t>((i + 1) % rings * sides + j);
                auto d = static_cast<uint16_t>((i + 1) % rings * sides + (j + 1) % sides);
                objects[k].abc.insert(objects[k].abc.end(), {a, c, b, b, c, d});
            }
        }
    }
    return make_3ds_image(objects);
}

TEST_F(Workbench, ASplitThatRunsOutOfMemoryReportsItAndLeavesTheObjectAsItWas) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than a limit can allow";
#endif
    std::string object = write("tori.3ds", four_tori());
    const std::string lines = "stats\nkey T\nstats\n";
    std::string script = write("split.txt", {lines.begin(), lines.end()});
    auto run_limited = [&](long kilobytes) {
        // One malloc arena: their count otherwise follows thread timing, and each reserves
        // address space, so a limit would not mean the same on every run.
        return run_program({"--headless", "--script", script, object},
                           "ulimit -v " + std::to_string(kilobytes) + "; MALLOC_ARENA_MAX=1");
    };
    auto loads = [&](long kilobytes) {
        // An empty list means that the program ended before its first stats line, so it must be
        // tested before s[0] is read.
        std::vector<Stats> s = stats_of(run_limited(kilobytes));
        return !s.empty() && s[0]["faces"] == 96000;
    };
    // The smallest address-space limit, to 8 MB, under which the object loads and draws.
    long low = 16 * 1024, high = 4 * 1024 * 1024;
    // The search below relies on high being a limit that works and keeps it so: high only ever
    // moves to a value that was tried and loaded.
    ASSERT_TRUE(loads(high));
    // Limits are in kilobytes. The gap starts at 4,177,920 and is halved nine times, down to
    // 8,160, so this costs nine runs of the program.
    while (high - low > 8 * 1024) {
        long middle = (low + high) / 2;
        (loads(middle) ? high : low) = middle;
    }
    // Thread stacks and the allocator's reservations vary a little between runs, so a limit
    // just enough for one run can fall short in the next: step up until the object loads.
    ProgramRun r;
    std::vector<Stats> s;
    // Makes at most five attempts, 4 MB apart, and stops at the first that loads. The limit has to
    // stay this close to the minimum, or the split to 384,000 faces might find enough memory.
    for (long extra = 0; extra <= 16 * 1024 && (s.empty() || s[0]["faces"] != 96000); extra += 4 * 1024) {
        r = run_limited(high + extra);
        s = stats_of(r);
    }
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("message: Memory fail.\n"), std::string::npos) << r.err;
    ASSERT_EQ(s.size(), 2u) << r.out;
    // Compares the complete maps, so every number on the stats line must be unchanged, not just
    // the face count.
    EXPECT_EQ(s[1], s[0]);
}

}  // namespace
}  // namespace veltrana::testing
