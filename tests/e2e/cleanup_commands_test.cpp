// Vertex clean-up, cracks and collided edges, replayed on the real program.
#include <gtest/gtest.h>

#include <fstream>

#include "e2e/program_run.h"
#include "meshops/prepare_object.h"
#include "scene/builtin_objects.h"
#include "scene/object_readers.h"
#include "support/plain_mesh_ops.h"
#include "support/test_support.h"

namespace veltrana::testing {
namespace {

class CleanupReplay : public ::testing::Test {
protected:
    std::filesystem::path dir = scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ~CleanupReplay() override { std::filesystem::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string write(const std::string& name, const std::vector<TestObject>& objects) const {
        std::vector<uint8_t> bytes = make_3ds_image(objects);
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           static_cast<std::streamsize>(bytes.size()));
        return path(name);
    }
    std::vector<std::string> replay(const std::string& script, const std::string& object) const {
        ProgramRun run = run_headless(script, {"--screen", "1024x768", object});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        return output_lines(run.out);
    }
};


TestObject cube_object(float x, float size = 1.0f, float y = 0.0f, float z = 0.0f) {
    TestObject o;
    for (int i = 0; i < 8; ++i) {
        o.xyz.push_back(x + size * static_cast<float>(i & 1));
        o.xyz.push_back(y + size * static_cast<float>((i >> 1) & 1));
        o.xyz.push_back(z + size * static_cast<float>((i >> 2) & 1));
    }
    o.abc = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1, 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    return o;
}

TEST_F(CleanupReplay, UnusedVertexGoesOnH) {
    TestObject cube = cube_object(0);
    cube.xyz.insert(cube.xyz.end(), {5, 5, 5});  // named by no face
    std::vector<std::string> lines = replay("stats\nkey H\nstats\n", write("cube.3ds", {cube}));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(stats_field(lines[0], "vertices"), "9");
    EXPECT_EQ(stats_field(lines[1], "vertices"), "8");
    EXPECT_EQ(stats_field(lines[1], "faces"), "12");
    EXPECT_EQ(stats_field(lines[1], "edges"), "18");
}

// Two cubes side by side: the four corners on the shared side are stored twice.
TEST_F(CleanupReplay, TouchingCubesMergeOnQButNotCarefully) {
    const std::string object = write("cubes.3ds", {cube_object(0), cube_object(1)});
    std::vector<std::string> lines = replay("stats\nkey R\nkey Q\nstats\nkey R\nkey Q\nstats\n", object);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 30), "vertices=16 faces=24 edges=36 ");
    EXPECT_EQ(stats_field(lines[1], "vertices"), "16");  // careful: no edge joins the copies
    EXPECT_EQ(lines[2].substr(0, 30), "vertices=12 faces=24 edges=31 ");
}

TEST_F(CleanupReplay, TJunctionIsClosedByRmCracks) {
    // Face (0, 1, 2) beside (0, 3, 4) and (3, 1, 4); vertex 3 halves the edge 0-1.
    TestObject fan;
    fan.xyz = {0, 0, 0, 1, 0, 0, 0.5f, 1, 0, 0.5f, 0, 0, 0.5f, -1, 0};
    fan.abc = {0, 1, 2, 0, 3, 4, 3, 1, 4};
    std::vector<std::string> lines = replay("stats\nbutton Rm cracks\nstats\nbutton Rm cracks\nstats\n",
                                            write("fan.3ds", {fan}));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 27), "vertices=5 faces=3 edges=8 ");
    EXPECT_EQ(lines[1].substr(0, 27), "vertices=5 faces=4 edges=8 ");
    EXPECT_EQ(lines[2].substr(0, 27), "vertices=5 faces=4 edges=8 ");  // nothing left to close
}

// A small cube stuck through the middle of a large one's side x = 1.
TestObject stuck_cube() { return cube_object(0.8f, 0.4f, 0.3f, 0.35f); }

TEST_F(CleanupReplay, CollidedEdgesAreCountedShownAndForgotten) {
    const std::string object = write("stuck.3ds", {cube_object(0), stuck_cube()});
    const std::string script = "choose dr. model 1\nbutton run / stop\nframes 1\nview " + path("off.png") +
                               "\nbutton Ma Coll Ed\nstats\nframes 1\nview " + path("on.png") + "\nscreenshot " +
                               path("panel.png") + "\nbutton Ma Coll Ed\nstats\n";
    std::vector<std::string> lines = replay(script, object);
    ASSERT_EQ(lines.size(), 2u);
    // The small cube's four edges along x pierce the side x = 1 of the large one, and so do
    // the diagonals of its four faces across that side; the side's own diagonal runs through
    // the small cube and pierces its faces.
    EXPECT_EQ(stats_field(lines[0], "collided"), "9");
    EXPECT_EQ(stats_field(lines[1], "collided"), "0");

    Picture off = read_png(dir / "off.png"), on = read_png(dir / "on.png");
    ASSERT_EQ(off.pixels.size(), on.pixels.size());
    int changed = 0, green = 0;
    for (std::size_t i = 0; i < on.pixels.size(); ++i) {
        changed += on.pixels[i] != off.pixels[i];
        green += on.pixels[i] != off.pixels[i] && on.pixels[i] == 0x00FF00u;
    }
    EXPECT_GT(changed, 50);
    EXPECT_EQ(green, changed);  // every change is a flagged edge's line

    Picture panel = read_png(dir / "panel.png");
    int lit = 0;
    int top = window_layout(1024, 768).statistics.y;
    for (int y = top + 104; y < top + 104 + 34; ++y)
        for (int x = 592 + 5; x < 592 + 5 + 8 * 15; ++x) lit += panel.at(x, y) == 0xFFFFFFu;
    EXPECT_GT(lit, 100);  // "Collided edges:" and "9"
}

TEST_F(CleanupReplay, SmoothingPullsTheStuckCubeBackToTheSide) {
    const std::string object = write("stuck.3ds", {cube_object(0), stuck_cube()});
    const std::string script = "choose dr. model 1\nbutton run / stop\nframes 1\nview " + path("before.png") +
                               "\nbutton Sm ins edg\nframes 1\nview " + path("after.png") +
                               "\nbutton Ma Coll Ed\nstats\n";
    std::vector<std::string> lines = replay(script, object);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 30), "vertices=16 faces=24 edges=36 ");
    // The inner ends stop just behind the side, so the edges along x still cross it; the
    // corner at the end of the side's diagonal was pulled onto the small cube, which tilts
    // one more edge of the large cube through it: 10 where there were 9.
    EXPECT_EQ(stats_field(lines[0], "collided"), "10");
    EXPECT_NE(read_png(dir / "before.png").pixels, read_png(dir / "after.png").pixels);
}

// What the plain loops make of an object as the program prepares it: the counts after
// "Rm red ver" at the default tolerance and the collided-edge count.
struct PlainCounts {
    std::size_t vertices, faces, collided;
};

PlainCounts plain_counts(const Mesh& mesh) {
    plain::MeshArrays arrays{{mesh.positions.data(), mesh.positions.data() + mesh.vertex_count},
                             {mesh.faces.data(), mesh.faces.data() + mesh.face_count}};
    plain::MeshArrays merged = plain::remove_redundant_vertices(arrays, 0.0009f);
    std::size_t collided = 0;
    for (bool bit : plain::collided_edges(arrays, {mesh.edges.data(), mesh.edges.data() + mesh.edge_count}))
        collided += bit;
    return {merged.positions.size(), merged.faces.size(), collided};
}

void expect_counts(const std::vector<std::string>& lines, const PlainCounts& expected) {
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(stats_field(lines[0], "collided"), std::to_string(expected.collided));
    EXPECT_EQ(stats_field(lines[1], "vertices"), std::to_string(expected.vertices));
    EXPECT_EQ(stats_field(lines[1], "faces"), std::to_string(expected.faces));
}

TEST_F(CleanupReplay, BuiltInHeartGivesThePlainLoopsCounts) {
    Mesh heart;
    ASSERT_TRUE(build_heart(heart, {}));
    prepare_object(heart, TexProjection::spherical, false, {});
    const std::string object = write("cube.3ds", {cube_object(0)});
    expect_counts(replay("button cur object\nbutton Ma Coll Ed\nstats\nbutton Ma Coll Ed\nkey Q\nstats\n", object),
                  plain_counts(heart));
}

TEST_F(CleanupReplay, SampleModelsGiveThePlainLoopsCounts) {
    if (models_dir().empty()) GTEST_SKIP() << "no sample models here";
    for (const char* name : {"Granate.3DS", "cart_wheel.3DS"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path file = models_dir() / name;
        Mesh mesh;
        ASSERT_EQ(load_3ds_image(mesh, read_file(file), LoadMode::replace, {}).status, LoadStatus::loaded);
        prepare_object(mesh, TexProjection::spherical, false, {});
        expect_counts(replay("button Ma Coll Ed\nstats\nbutton Ma Coll Ed\nkey Q\nstats\n", file.string()),
                      plain_counts(mesh));
    }
}

// A flat grid of quads with a spare vertex at the midpoint of every quad's lower edge: a
// T-junction for every quad, and as many unused vertices. (Unused where the sanitizer build
// skips the limit replays.)
[[maybe_unused]] TestObject grid_with_midpoints(uint16_t columns, uint16_t rows) {
    TestObject grid;
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= columns; ++x) grid.xyz.insert(grid.xyz.end(), {float(x), float(y), 0.0f});
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const uint16_t i = static_cast<uint16_t>(y * (columns + 1) + x);
            const uint16_t right = i + 1, up = i + columns + 1, diagonal = i + columns + 2;
            grid.abc.insert(grid.abc.end(), {i, right, diagonal, i, diagonal, up});
        }
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) grid.xyz.insert(grid.xyz.end(), {x + 0.5f, float(y), 0.0f});
    return grid;
}

enum class LimitedRun { not_loaded, failed, finished };

// With the program's address space limited from too little to enough, every run that loads
// the object ends its command either with the new counts or with "Memory fail." and the counts
// it had: a command short of memory leaves no half-changed object. A coarse scan finds the
// limit where the command first finishes; a fine one walks the last step below it, through
// the command's blocks one by one.
TEST_F(CleanupReplay, ShortOfMemoryACommandFinishesOrChangesNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves address space of its own";
#else
    const TestObject grid = grid_with_midpoints(120, 120);
    TestObject twin = grid;  // a copy 0.00001 away: every vertex has a near-duplicate
    for (std::size_t i = 2; i < twin.xyz.size(); i += 3) twin.xyz[i] += 0.00001f;
    struct Case {
        std::string object;
        const char* script;
        const char* loaded;   // in the first stats line when the object loaded with its edges
        const char* changed;  // in the second stats line when the command finished
    };
    // One worker thread, one malloc arena (the count of arenas otherwise follows thread timing,
    // and each reserves address space), and large blocks from fresh mappings: the limit meets
    // the command's blocks, the same way on every run.
    const std::string tools = "MALLOC_ARENA_MAX=1 MALLOC_MMAP_THRESHOLD_=65536 taskset -c 0";
    for (const Case& c : {Case{write("grid.3ds", {grid}), "stats\nbutton Rm cracks\nstats\n", " edges=43440 ",
                               "faces=43200"},
                          Case{write("twins.3ds", {grid, twin}), "stats\nkey Q\nstats\n", " edges=86880 ",
                               "vertices=29041 faces=57600 edges=43440 "}}) {
        SCOPED_TRACE(c.script);
        auto run_at = [&](int kilobytes) {
            const std::string limit = "ulimit -v " + std::to_string(kilobytes) + " && ";
            ProgramRun run = run_headless(c.script, {c.object}, {}, limit + tools);
            std::vector<std::string> lines = output_lines(run.out);
            // Too little to start, or to load the object with its edge table.
            if (lines.size() < 2 || lines[0].find(c.loaded) == std::string::npos) return LimitedRun::not_loaded;
            if (run.err.find("Memory fail.") != std::string::npos) {
                EXPECT_EQ(lines[1], lines[0]) << kilobytes << " KB";
                return LimitedRun::failed;
            }
            EXPECT_NE(lines[1].find(c.changed), std::string::npos) << kilobytes << " KB: " << lines[1];
            return LimitedRun::finished;
        };
        const int coarse = 4096;
        int enough = 40 * 1024;
        while (enough < 400 * 1024 && run_at(enough) != LimitedRun::finished) enough += coarse;
        // The need moves a little between runs on a loaded machine, so the fine walk covers two
        // coarse steps below the first finished run.
        int failed = 0;
        for (int kilobytes = enough - 2 * coarse; kilobytes < enough; kilobytes += 256)
            failed += run_at(kilobytes) == LimitedRun::failed;
        EXPECT_GT(failed, 0);
    }
#endif
}

}  // namespace
}  // namespace veltrana::testing
