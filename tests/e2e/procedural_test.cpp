// The teapot and the long pipe as a user meets them, through the headless replay.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/program_run.h"
#include "support/test_support.h"

namespace veltrana::testing {
namespace {

// Packed as 0xRRGGBB without alpha, the layout read_png produces, so they compare directly with
// Picture pixels.
constexpr uint32_t white = 0xFFFFFF, green = 0x00FF00, yellow = 0xFFFF00;

std::string sample_object() { return (samples_dir() / "torus_knot.3ds").string(); }

std::size_t count_colour(const Picture& picture, uint32_t colour) {
    return static_cast<std::size_t>(std::count(picture.pixels.begin(), picture.pixels.end(), colour));
}

// A whole 6 x 6 marker: the top-left pixel of a yellow square.
bool marker_at(const Picture& p, int x, int y) {
    // Picture::at does no range check, so a square that would leave the picture is refused first.
    // This also lets callers probe x - 1 or y - 1.
    if (x < 0 || y < 0 || x + 6 > p.width || y + 6 > p.height) return false;
    for (int row = y; row < y + 6; ++row)
        for (int column = x; column < x + 6; ++column)
            if (p.at(column, row) != yellow) return false;
    return true;
}

// Each test gets its own fixture object, and the destructor clears the folder even when an ASSERT
// leaves the test early. Every run uses the same 1024x768 screen, so pixel positions found in one
// run hold in the next.
class Procedural : public ::testing::Test {
protected:
    std::filesystem::path dir = scratch_dir("procedural");
    ~Procedural() override { std::filesystem::remove_all(dir); }
    std::string file(const std::string& name) const { return (dir / name).string(); }
    ProgramRun run(const std::string& script) {
        return run_headless(script, {"--screen", "1024x768", sample_object()});
    }
};

TEST_F(Procedural, LongPipeEditorShowsThePathThePolygonAndTheMarkersThenCalcAndOff) {
    // Three presses of P step through the states, with stats after each: the editor with 96 path
    // points, the computed pipe with 656 faces, then the sample's own 7680 faces again. The pipe
    // is viewed in mode 1 before the last press takes it away.
    ProgramRun result = run("key P\nframes 1\nstats\nview " + file("editor.png") +
                            "\nkey P\nstats\nchoose dr. model 1\nframes 1\nview " + file("pipe.png") +
                            "\nkey P\nstats\n");
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out,
              "vertices=96 faces=3 edges=11520 chunks=1 collided=0 inner=0 merged_vertices=0 merged_faces=0 mode=18 zoom=334\n"
              "vertices=336 faces=656 edges=988 chunks=0 collided=0 inner=0 merged_vertices=0 merged_faces=0 mode=18 zoom=334\n"
              "vertices=3840 faces=7680 edges=11520 chunks=0 collided=0 inner=0 merged_vertices=0 merged_faces=0 mode=1 zoom=334\n");
    Picture editor = read_png(dir / "editor.png");
    // The upper bound is the 96 vertices of the first stats line: one white pixel a point at most.
    // Fewer are accepted, since points can share a pixel or lie under other drawing.
    std::size_t path_points = count_colour(editor, white);
    EXPECT_GT(path_points, 40u);
    EXPECT_LE(path_points, 96u);
    EXPECT_GT(count_colour(editor, green), 300u);
    // The view is 592 x 668 here, so its centre is (296, 334); a 6 x 6 marker centred there has
    // its top-left pixel 3 less on both axes.
    EXPECT_TRUE(marker_at(editor, 296 - 3, 334 - 3)) << "P0 at the view centre";
    // A marker is 6 x 6 = 36 pixels. One that is cut or overlapped would normally leave a
    // remainder; 17 whole ones give 612 yellow pixels.
    EXPECT_EQ(count_colour(editor, yellow) % 36, 0u) << "whole markers only";
    EXPECT_EQ(count_colour(editor, yellow) / 36, 17u) << "the markers clear of the view border";
    Picture pipe = read_png(dir / "pipe.png");
    std::size_t lit = pipe.pixels.size() - count_colour(pipe, 0);
    EXPECT_GT(lit, 10000u);
}

TEST_F(Procedural, TeapotInFlatLinesAndPoints) {
    // B comes before stats, so the totals checked below are the teapot's and not those of the
    // sample named on the command line.
    std::string script = "key B\nstats\n";
    for (int mode : {1, 13, 14}) {
        script += "choose dr. model " + std::to_string(mode) + "\nframes 1\nview " + file("pot" + std::to_string(mode) + ".png") + "\n";
    }
    ProgramRun result = run(script);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out.rfind("vertices=2081 faces=4032 edges=6112 chunks=0 ", 0), 0u) << result.out;
    Picture flat = read_png(dir / "pot1.png"), lines = read_png(dir / "pot13.png"), points = read_png(dir / "pot14.png");
    EXPECT_GT(flat.pixels.size() - count_colour(flat, 0), 100000u);
    EXPECT_GT(count_colour(lines, green), 20000u);
    EXPECT_GT(count_colour(points, white), 1000u);
    // 2081 is the vertex count from the stats line, so a vertex may light one pixel at most.
    EXPECT_LE(count_colour(points, white), 2081u);
}

// Finds a control point's marker in a still picture of the net, then drags it in a second run.
TEST_F(Procedural, DraggingAControlPointReshapesThePot) {
    // Stopping the rotation makes the runs repeatable: a marker found in the first run is at the
    // same place in the second, which starts with the same steps.
    const std::string setup = "button run / stop\nchoose dr. model 13\nkey B\nchoose b.der.edit 0\nframes 2\n";
    ProgramRun still = run(setup + "view " + file("net.png") + "\n");
    ASSERT_EQ(still.exit_code, 0) << still.err;
    Picture net = read_png(dir / "net.png");
    int mx = -1, my = -1;
    // The first match in row order ends both loops through mx < 0. The 40 pixel margin leaves room
    // for the later drag of 15 right and 10 down.
    for (int y = 40; y < net.height - 40 && mx < 0; ++y)
        for (int x = 40; x < net.width - 40 && mx < 0; ++x)
            if (marker_at(net, x, y) && !marker_at(net, x - 1, y) && !marker_at(net, x, y - 1) &&
                net.at(x - 1, y - 1) != yellow && net.at(x + 6, y + 6) != yellow) {
                // From the top-left pixel to the marker's centre, where the pointer presses; the
                // checks below subtract the same 3.
                mx = x + 3;
                my = y + 3;
            }
    ASSERT_GE(mx, 0) << "no lone marker in the net";
    // Pointer rows lie 30 below the rows of the view picture: a marker centred at (100, 200) is
    // pressed at "100 230".
    auto at = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y + 30); };
    // The second move repeats the same position, so the marker must have shifted by (15, 10) once,
    // not twice.
    ProgramRun dragged = run(setup + "press " + at(mx, my) + "\nmove " + at(mx + 15, my + 10) + "\nframes 1\nmove " +
                             at(mx + 15, my + 10) + "\nframes 1\nview " + file("during.png") + "\nrelease " +
                             at(mx + 15, my + 10) + "\nframes 1\nview " + file("after.png") +
                             "\nchoose b.der.edit 1\nframes 1\nview " + file("surface.png") + "\n");
    ASSERT_EQ(dragged.exit_code, 0) << dragged.err;
    Picture during = read_png(dir / "during.png"), after = read_png(dir / "after.png");
    EXPECT_TRUE(marker_at(during, mx + 15 - 3, my + 10 - 3)) << "the marker follows the pointer";
    EXPECT_TRUE(marker_at(after, mx + 15 - 3, my + 10 - 3)) << "and stays where it was let go";
    // The shift is larger than the 6 pixel marker, so the moved marker cannot cover its old
    // square.
    EXPECT_FALSE(marker_at(after, mx - 3, my - 3));
    // A third run without the drag gives the surface to compare with.
    ProgramRun plain = run(setup + "choose b.der.edit 1\nframes 1\nview " + file("plain.png") + "\n");
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    EXPECT_NE(read_png(dir / "surface.png").pixels, read_png(dir / "plain.png").pixels) << "the surface is reshaped";
}

}  // namespace
}  // namespace veltrana::testing
