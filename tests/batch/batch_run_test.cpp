/*
 * Holds the planning and naming rules of a batch run to exact results: fixed values go in, and the
 * thread split, output stems, view numbers or progress text that come out are compared whole.
 */
#include <gtest/gtest.h>

#include "batch/batch_commands.h"
#include "batch/batch_run.h"
#include "batch/progress.h"

namespace veltrana::batch {
namespace {

struct PlanCase {
    int threads;
    std::size_t files;
    std::vector<int> frame_threads;
};

TEST(ThreadPlan, SplitsThreadsBetweenFilesAndFrames) {
    // Where there are threads to give, the shares add up to the thread count and the larger ones
    // come first: 15 threads over 15 files become 4 + 4 + 4 + 3. Zero threads still yield one.
    const PlanCase cases[] = {
        {1, 15, {1}},       {2, 10, {1, 1}},          {4, 9, {2, 2}},    {8, 15, {3, 3, 2}},
        {15, 15, {4, 4, 4, 3}}, {15, 2, {8, 7}},      {15, 1, {15}},     {64, 100, {8, 8, 8, 8, 8, 8, 8, 8}},
        {4, 0, {4}},        {0, 5, {1}},
    };
    for (const PlanCase& c : cases)
        EXPECT_EQ(plan_threads(c.threads, c.files).frame_threads, c.frame_threads)
            << c.threads << " threads, " << c.files << " files";
}

TEST(OutputStems, SameNamesInOtherFoldersGetNumbers) {
    // The second x takes x-2, so the file really called x-2 has to move on to x-2-2, and the third
    // x becomes x-3.
    const std::vector<std::string> files = {"a/x.3ds", "b/x.3ds", "x-2.asc", "c/x.obj", "y.tar.gz", "/", "noext"};
    const std::vector<std::string> expected = {"x", "x-2", "x-2-2", "x-3", "y.tar", "mesh", "noext"};
    EXPECT_EQ(output_stems(files), expected);
}

TEST(ViewNames, TurnsAreEvenAndNumbersWideEnough) {
    EXPECT_EQ(view_turn(0, 8), 0u);
    EXPECT_EQ(view_turn(1, 8), 32u);
    EXPECT_EQ(view_turn(7, 8), 224u);
    // A turn is 256 steps, rounded down: 1 * 256 / 3 gives 85.
    EXPECT_EQ(view_turn(1, 3), 85u);
    EXPECT_EQ(view_turn(2, 3), 170u);
    EXPECT_EQ(view_turn(255, 256), 255u);
    EXPECT_EQ(picture_name("a", 0, 1), "a_turn00.png");
    EXPECT_EQ(picture_name("a", 7, 8), "a_turn07.png");
    EXPECT_EQ(picture_name("a", 5, 101), "a_turn005.png");
    EXPECT_EQ(picture_name("a", 100, 101), "a_turn100.png");
}

TEST(ProgressBar, ShowsCountRateAndTimeLeft) {
    EXPECT_EQ(progress_bar_text(0, 10, 0.0), "[                              ] 0/10 files");
    EXPECT_EQ(progress_bar_text(5, 10, 2.0), "[###############               ] 5/10 files  2.5 files/s  0:02 left");
    // 7200 files remain at 1.0 a second, hence two hours; 1 of 7201 fills no mark.
    EXPECT_EQ(progress_bar_text(1, 7201, 1.0),
              "[                              ] 1/7201 files  1.0 files/s  2:00:00 left");
    EXPECT_EQ(progress_bar_text(3, 3, 1.0), "[##############################] 3/3 files  3.0 files/s  0:00 left");
}

}  // namespace
}  // namespace veltrana::batch
