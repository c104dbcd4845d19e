// Editing the built-in tetrahedron by dragging its markers, replayed on the real program.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/program_run.h"
#include "support/test_support.h"

namespace veltrana::testing {
namespace {

// Compared with the whole pixel value, so the top byte has to be zero as well.
constexpr uint32_t yellow = 0xFFFF00;

struct MarkerCentre {
    int x, y;
    // Orders by row first, then by column: (5, 2) comes before (1, 3). The first marker in a
    // sorted list is therefore the topmost one.
    bool operator<(const MarkerCentre& o) const { return y != o.y ? y < o.y : x < o.x; }
    bool operator==(const MarkerCentre& o) const = default;
};

// Centres of the whole 6 x 6 yellow squares: a square covers x - 3 .. x + 2 and y - 3 .. y + 2.
std::vector<MarkerCentre> marker_centres(const Picture& p) {
    std::vector<MarkerCentre> centres;
    // The limits keep the whole square inside the picture, from row y - 3 >= 0 to y + 2 <= height
    // - 1. A marker cut off by the border is not counted.
    for (int y = 3; y + 3 <= p.height; ++y)
        for (int x = 3; x + 3 <= p.width; ++x) {
            bool whole = true;
            for (int row = y - 3; row <= y + 2 && whole; ++row)
                for (int column = x - 3; column <= x + 2 && whole; ++column) whole = p.at(column, row) == yellow;
            // Keeps one centre per yellow block. In a block 7 columns wide the square also fits
            // one column further right, but there the pixel at x - 4 is still yellow, so that
            // position is rejected. Markers that touch in a row thus count once. The tests for x <
            // 4 and y < 4 come first so that column or row -1 is never read.
            bool alone = whole && (x < 4 || p.at(x - 4, y) != yellow) && (y < 4 || p.at(x, y - 4) != yellow);
            if (alone) centres.push_back({x, y});
        }
    std::sort(centres.begin(), centres.end());
    return centres;
}

class MeshEditReplay : public ::testing::Test {
protected:
    std::filesystem::path dir = scratch_dir("mesh_edit_replay");
    ~MeshEditReplay() override { std::filesystem::remove_all(dir); }
    std::string picture(const std::string& name) const { return (dir / (name + ".png")).string(); }
    // The tetrahedron standing still with the markers of `element` (1 vert, 2 face, 3 edge).
    static std::string prefix(int element) {
        // Every script starts with these lines, so the markers found in one run can be grabbed at
        // the same place in the next.
        return "choose cur object 2\nbutton run / stop\nkey F4\nkey F4\nchoose edit mesh. " + std::to_string(element) + "\nframes 2\n";
    }
    ProgramRun run(const std::string& script) const {
        return run_headless(script, {"--screen", "1024x768", (samples_dir() / "torus_knot.3ds").string()});
    }
    // Press on a marker's centre (client coordinates: one column right of the view point, 30 rows down).
    static std::string pointer(const char* verb, MarkerCentre c) {
        // For a centre at (100, 50) a press goes to 101 80, but a move or release to 100 80.
        return std::string(verb) + " " + std::to_string(c.x + (std::string(verb) == "press" ? 1 : 0)) + " " +
               std::to_string(c.y + 30) + "\n";
    }
};

// The report line of the last drag.
std::string last_report(const ProgramRun& run) {
    // Each later report replaces the earlier one, and the 8 characters of "report: " are cut off.
    // Without a report the result is empty.
    std::string last;
    for (const std::string& line : output_lines(run.err))
        if (line.rfind("report: ", 0) == 0) last = line.substr(8);
    return last;
}

TEST_F(MeshEditReplay, MarkersOfEveryElementKindAndDragsThatCommitOrDiscard) {
    const std::size_t counts[] = {4, 4, 6};  // vertices, faces, edges
    const char* moved[] = {"edit mesh.: vertex moved", "edit mesh.: face moved", "edit mesh.: edge moved"};
    for (int element = 1; element <= 3; ++element) {
        SCOPED_TRACE(element);
        // This run only finds out where the markers are. The drags below happen in fresh runs of
        // the program.
        ProgramRun shown = run(prefix(element) + "view " + picture("markers") + "\n");
        ASSERT_EQ(shown.exit_code, 0) << shown.err;
        std::vector<MarkerCentre> markers = marker_centres(read_png(picture("markers")));
        // Must stop the test on a mismatch, since markers[0] is used next.
        ASSERT_EQ(markers.size(), counts[element - 1]);

        MarkerCentre grabbed = markers[0], dropped{grabbed.x + 20, grabbed.y + 10};
        // Row 700 becomes 730 in client coordinates, which is still on the 768-row screen.
        MarkerCentre below_view{grabbed.x, 700};  // the marker follows the pointer only inside the view
        // Ends with the button still held, so both runs share the same drag and differ only in how
        // they let go.
        std::string drag = prefix(element) + pointer("press", grabbed) + pointer("move", dropped) + "frames 1\n" +
                           "view " + picture("dragging") + "\n";
        ProgramRun committed = run(drag + pointer("release", dropped) + "frames 2\nview " + picture("committed") + "\n");
        ASSERT_EQ(committed.exit_code, 0) << committed.err;
        // Read before the second run, which writes the dragging picture again.
        std::vector<MarkerCentre> dragging = marker_centres(read_png(picture("dragging")));
        // Comparing the full lists also covers the markers that were not grabbed but moved along
        // with the changed object.
        std::vector<MarkerCentre> after = marker_centres(read_png(picture("committed")));
        EXPECT_NE(std::find(dragging.begin(), dragging.end(), dropped), dragging.end()) << "the marker follows";
        EXPECT_EQ(after, dragging) << "the release over the marker keeps the moved object";
        EXPECT_EQ(last_report(committed), moved[element - 1]);

        ProgramRun discarded = run(drag + pointer("move", below_view) + pointer("release", below_view) + "frames 2\nview " +
                                   picture("discarded") + "\n");
        ASSERT_EQ(discarded.exit_code, 0) << discarded.err;
        // All markers must be back where the first run showed them, not just the grabbed one.
        EXPECT_EQ(marker_centres(read_png(picture("discarded"))), markers) << "a release off the markers";
        EXPECT_EQ(last_report(discarded), "edit mesh.: move dropped");
    }
}

}  // namespace
}  // namespace veltrana::testing
