/*
 * Exercises the platform layer on its headless backend, where everything can be checked without a
 * window. Pictures land in the pixel vector platform.client, message boxes on standard error, file
 * choices come from a queue in the Platform, and an invalidation turns into a paint message. Each
 * test opens a Platform of its own, so nothing carries over between them. The drawing tests
 * compare every client pixel, those that must stay untouched included.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace veltrana {
namespace {

// Sides that differ from each other and from the image's make a mixed-up width, height or stride
// show.
constexpr int client_width = 7;
constexpr int client_height = 5;

// Uses EXPECT because gtest's ASSERT macros return without a value and do not compile in a
// function that returns one.
Platform open_headless() {
    Platform platform;
    std::string error;
    EXPECT_TRUE(open_platform(platform, BackendKind::headless, client_width, client_height, "test", error)) << error;
    return platform;
}

// A 4 x 3 image inside a wider stride, every pixel distinct; the padding holds a value never copied.
struct SourceImage {
    static constexpr int width = 4, height = 3, stride = 6;
    static constexpr uint32_t padding = 0xDEADBEEF;
    // Starts as 18 padding values; the constructor then fills the first four of each row of six,
    // leaving two.
    std::vector<uint32_t> pixels = std::vector<uint32_t>(stride * height, padding);
    SourceImage() {
        // The values run from 0x101 at the top left to 0x304 at the bottom right. None is 0, which
        // expected_at returns for a client pixel the image does not cover.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) pixels[y * stride + x] = 0x100u * (y + 1) + (x + 1);
    }
    // The pixel that should land on client (cx, cy) when the image is placed at (px, py), or 0.
    uint32_t expected_at(int cx, int cy, int px, int py) const {
        // With the image at (-2, -1), client pixel (0, 0) gives sx 2 and sy 1, which is 0x203. At
        // the far placements the difference reaches 2000000006 at most, which still fits an int.
        int sx = cx - px, sy = cy - py;
        if (sx < 0 || sx >= width || sy < 0 || sy >= height) return 0;
        return pixels[sy * stride + sx];
    }
};

TEST(PresentImage, CopiesOneToOneAndClipsToTheClientArea) {
    struct Placement {
        int x, y;
    };
    // At (-3, 4) a single pixel is left: the image's top right one, 0x104, on client (0, 4).
    const Placement placements[] = {
        {1, 1},           // inside
        {0, 0},           // at the corner
        {-2, -1},         // off the top-left
        {5, 3},           // off the bottom-right
        {-3, 4},          // one column, one row left
        {7, 0},           // just right of the client
        {0, -3},          // just above the client
        {-2000000000, 2}, // far off, must not overflow
        {2000000000, 2},
    };
    const SourceImage source;
    for (const Placement& at : placements) {
        // A fresh, black client for each placement, so that pixels of the one before cannot pass
        // for a copy.
        Platform platform = open_headless();
        present_image(platform, source.pixels.data(), source.width, source.height, source.stride, at.x, at.y);
        for (int cy = 0; cy < client_height; ++cy)
            for (int cx = 0; cx < client_width; ++cx)
                ASSERT_EQ(platform.client[cy * client_width + cx], source.expected_at(cx, cy, at.x, at.y))
                    << "placed at (" << at.x << ", " << at.y << "), client pixel (" << cx << ", " << cy << ")";
    }
}

TEST(PresentImage, LaterPresentationsOverwriteOnlyTheirRectangle) {
    Platform platform = open_headless();
    const std::vector<uint32_t> red(client_width * client_height, 0xFF0000);
    const std::vector<uint32_t> green(4, 0x00FF00);
    present_image(platform, red.data(), client_width, client_height, client_width, 0, 0);
    present_image(platform, green.data(), 2, 2, 2, 3, 2);
    for (int cy = 0; cy < client_height; ++cy)
        for (int cx = 0; cx < client_width; ++cx) {
            // The 2 x 2 image placed at (3, 2) covers columns 3 and 4 of rows 2 and 3.
            bool in_green = cx >= 3 && cx < 5 && cy >= 2 && cy < 4;
            EXPECT_EQ(platform.client[cy * client_width + cx], in_green ? 0x00FF00u : 0xFF0000u);
        }
}

TEST(ClearClientArea, BlackensOnlyThePartInsideTheClient) {
    Platform platform = open_headless();
    // Starts from a colour other than black, so that cleared pixels stand out.
    std::fill(platform.client.begin(), platform.client.end(), 0xABCDEFu);
    // Rows -2 to 1 and columns 5 to 104 are asked for; of these, rows 0 and 1 of columns 5 and 6
    // lie in the client.
    clear_client_area(platform, 5, -2, 100, 4);  // the top right corner and far beyond
    clear_client_area(platform, -50, 4, 10, 10);  // wholly outside
    for (int y = 0; y < client_height; ++y)
        for (int x = 0; x < client_width; ++x)
            EXPECT_EQ(platform.client[y * client_width + x], x >= 5 && y < 2 ? 0u : 0xABCDEFu) << x << "," << y;
}

TEST(OpenPlatform, HeadlessGivesABlackClientAndRejectsAnEmptyOne) {
    Platform platform = open_headless();
    EXPECT_EQ(platform.backend, BackendKind::headless);
    EXPECT_EQ(platform.client, std::vector<uint32_t>(client_width * client_height, 0));

    Platform empty;
    std::string error;
    // A width of 0 is refused even though the height is valid, and the reason comes back in error.
    EXPECT_FALSE(open_platform(empty, BackendKind::headless, 0, 10, "test", error));
    EXPECT_FALSE(error.empty());
}

TEST(MessageBox, HeadlessPrintsTheTextOnStandardError) {
    Platform platform = open_headless();
    ::testing::internal::CaptureStderr();
    show_message_box(platform, "Memory fail.", BoxIcon::error);
    show_message_box(platform, "Not an 3d object file or read error.", BoxIcon::none);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "message: Memory fail.\nmessage: Not an 3d object file or read error.\n");
}

TEST(MessageBox, HeadlessPrintsEachLineOfTheTextAndCountsTheBoxes) {
    Platform platform = open_headless();
    ::testing::internal::CaptureStderr();
    // The line break at the end must not add an empty third line, and two printed lines still
    // count as one box.
    show_message_box(platform, "Not written in /tmp:\nobject.asc: disk full\n", BoxIcon::error);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "message: Not written in /tmp:\nmessage: object.asc: disk full\n");
    EXPECT_EQ(platform.boxes_shown, 1u);
}

TEST(FileDialog, HeadlessTakesQueuedAnswersInOrderAndEmptyMeansCancel) {
    Platform platform = open_headless();
    // The last path does not exist and is still expected back: queued answers are not checked
    // against the disk. Both dialog kinds draw from this one queue.
    platform.dialog_answers = {"first.3ds", "", "/no/such/texture.raw"};
    EXPECT_EQ(open_file_dialog(platform, DialogKind::object), "first.3ds");
    // The empty answer is used up by the cancel, so the next call gets the one behind it.
    EXPECT_EQ(open_file_dialog(platform, DialogKind::object), std::nullopt);
    EXPECT_EQ(open_file_dialog(platform, DialogKind::raw_texture), "/no/such/texture.raw");
    EXPECT_EQ(open_file_dialog(platform, DialogKind::object), std::nullopt);  // queue exhausted
    EXPECT_TRUE(platform.dialog_answers.empty());
}

TEST(WindowMessages, HeadlessReportsOneOwedPaintPerInvalidation) {
    Platform platform = open_headless();
    Message message;
    EXPECT_FALSE(take_window_message(platform, message));

    invalidate_window(platform);
    // Two invalidations before a message is taken merge into one paint, and taking that paint
    // settles both.
    invalidate_window(platform);
    ASSERT_TRUE(take_window_message(platform, message));
    EXPECT_EQ(message.kind, MessageKind::paint);
    EXPECT_FALSE(take_window_message(platform, message));
}

TEST(WindowMessages, PostQuitRecordsTheExitCode) {
    Platform platform = open_headless();
    post_quit(platform, 3);
    EXPECT_TRUE(platform.quit_posted);
    EXPECT_EQ(platform.exit_code, 3);
}

}  // namespace
}  // namespace veltrana
