/*
 * Checks the drawing primitives on small boards whose pixel and id buffers lie between guard
 * words. A drawing test compares the set of coloured pixels with an expected set, built mostly
 * from row_run, column_run and square, so a missing pixel and a surplus one both fail. The guards
 * show whether a call wrote before the first or after the last word of a buffer. point_in_box
 * needs no board and is checked on plain numbers.
 */
#include "pipeline/primitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace veltrana {
namespace {

constexpr uint32_t guard_word = 0xDEADBEEF;
// A stray write up to 8 words outside either end is noticed; one further away is not.
constexpr std::size_t guard = 8;
constexpr uint32_t ink = 0x00123456;

using Pixels = std::set<std::pair<int, int>>;  // (x, y)

// A canvas and its id buffer with guard words before and after both.
struct Board {
    int width, height;
    std::vector<uint32_t> pixel_store;
    std::vector<int32_t> id_store;

    Board(int w, int h)
        : width(w),
          height(h),
          pixel_store(std::size_t(w) * h + 2 * guard, guard_word),
          id_store(std::size_t(w) * h + 2 * guard, static_cast<int32_t>(guard_word)) {
        std::fill(pixel_store.begin() + guard, pixel_store.end() - guard, 0u);
        std::fill(id_store.begin() + guard, id_store.end() - guard, -1);
    }
    // The canvas points into the vector, so it is valid only while the board lives.
    Canvas canvas() { return {pixel_store.data() + guard, width, height}; }
    int32_t* ids() { return id_store.data() + guard; }
    uint32_t pixel(int x, int y) const { return pixel_store[guard + std::size_t(y) * width + x]; }
    int32_t id(int x, int y) const { return id_store[guard + std::size_t(y) * width + x]; }
    Pixels drawn(uint32_t colour) const {
        Pixels found;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (pixel(x, y) == colour) found.insert({x, y});
        return found;
    }
    // Catches writes before the first and after the last pixel only. One column too far in an
    // inner row lands at the start of the next row, where drawn() shows it instead.
    bool guards_intact() const {
        auto pixel_guard = [](uint32_t v) { return v == guard_word; };
        auto id_guard = [](int32_t v) { return v == static_cast<int32_t>(guard_word); };
        return std::all_of(pixel_store.begin(), pixel_store.begin() + guard, pixel_guard) &&
               std::all_of(pixel_store.end() - guard, pixel_store.end(), pixel_guard) &&
               std::all_of(id_store.begin(), id_store.begin() + guard, id_guard) &&
               std::all_of(id_store.end() - guard, id_store.end(), id_guard);
    }
};

Pixels row_run(int y, int from, int to_inclusive) {
    Pixels run;
    for (int x = from; x <= to_inclusive; ++x) run.insert({x, y});
    return run;
}

Pixels column_run(int x, int from, int to_inclusive) {
    Pixels run;
    for (int y = from; y <= to_inclusive; ++y) run.insert({x, y});
    return run;
}

// Six by six cells, from three before the centre to two after it, so the square is not symmetric:
// centre 6 covers 3 to 8.
Pixels square(int cx, int cy) {
    Pixels cells;
    for (int y = cy - 3; y <= cy + 2; ++y)
        for (int x = cx - 3; x <= cx + 2; ++x) cells.insert({x, y});
    return cells;
}

Pixels joined(std::initializer_list<Pixels> parts) {
    Pixels all;
    for (const Pixels& part : parts) all.insert(part.begin(), part.end());
    return all;
}

// On a 24 x 16 canvas with the limits (0, 0) and (24, 16): ends must lie in 2..23 and 2..15.
struct LineCase {
    const char* name;
    int x0, y0, x1, y1;
    Pixels expected;
};

TEST(DrawLine, DrawsTheRunsOfTheSixteenSixteenWalkOrNothing) {
    // The runs fit a step of (x1 - x0) / (|y1 - y0| + 1) columns per row, each run stopping short
    // of the next row's start but holding at least one pixel. From (3, 4) to (12, 6) that is 9 / 3
    // = 3 columns a row; from (2, 2) to (6, 6) it is 4 / 5, so column 4 serves two rows. A line
    // with an end outside the limits is dropped whole.
    const LineCase cases[] = {
        {"horizontal 10 to 20", 10, 5, 20, 5, row_run(5, 10, 19)},
        {"horizontal 20 to 10", 20, 5, 10, 5, row_run(5, 10, 19)},
        {"a point", 7, 7, 7, 7, {{7, 7}}},
        {"vertical", 5, 5, 5, 9, column_run(5, 5, 9)},
        {"vertical, ends swapped", 5, 9, 5, 5, column_run(5, 5, 9)},
        {"diagonal down right", 2, 2, 6, 6, {{2, 2}, {3, 3}, {4, 4}, {4, 5}, {5, 6}}},
        {"diagonal down left", 6, 2, 2, 6, {{5, 2}, {4, 3}, {4, 4}, {3, 5}, {2, 6}}},
        {"one column per two rows", 2, 2, 3, 3, {{2, 2}, {2, 3}}},
        {"shallow", 3, 4, 12, 6, joined({row_run(4, 3, 5), row_run(5, 6, 8), row_run(6, 9, 11)})},
        {"left end at x = 2", 2, 5, 10, 5, row_run(5, 2, 9)},
        {"left end at x = 1", 1, 5, 10, 5, {}},
        {"right end at x = W - 1", 10, 5, 23, 5, row_run(5, 10, 22)},
        {"right end at x = W", 10, 5, 24, 5, {}},
        {"top end at y = 2", 5, 2, 5, 4, column_run(5, 2, 4)},
        {"top end at y = 1", 5, 1, 5, 4, {}},
        {"bottom end at y = H - 1", 5, 12, 5, 15, column_run(5, 12, 15)},
        {"bottom end at y = H, visible part too", 5, 12, 5, 16, {}},
        {"far off the canvas", -100000, 5, 100000, 5, {}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        Board board(24, 16);
        draw_line(c.x0, c.y0, c.x1, c.y1, ink, board.canvas(), 0, 0, 24, 16);
        EXPECT_EQ(board.drawn(ink), c.expected);
        EXPECT_TRUE(board.guards_intact());
    }
}

TEST(DrawLine, LimitsNarrowTheRejectAndNeverReachPastTheCanvas) {
    Board narrowed(24, 16);
    draw_line(4, 5, 11, 5, ink, narrowed.canvas(), 2, 0, 12, 16);  // x must lie in 4..11
    // Starts one column before the allowed range, as the next line ends one column after it;
    // either is enough to lose the whole line.
    draw_line(3, 7, 11, 7, ink, narrowed.canvas(), 2, 0, 12, 16);
    draw_line(4, 9, 12, 9, ink, narrowed.canvas(), 2, 0, 12, 16);
    EXPECT_EQ(narrowed.drawn(ink), row_run(5, 4, 10));

    Board widened(24, 16);
    draw_line(10, 5, 30, 5, ink, widened.canvas(), -50, -50, 100, 100);
    draw_line(-1, 8, 5, 8, ink, widened.canvas(), -50, -50, 100, 100);
    draw_line(5, 10, 5, 16, ink, widened.canvas(), -50, -50, 100, 100);
    // Wide limits lift the two-pixel margin but not the canvas bounds, so (0, 0) is accepted here.
    // The 16 rows share 23 columns without overlap, which gives the 23 pixels.
    draw_line(0, 0, 23, 15, ink, widened.canvas(), -50, -50, 100, 100);
    EXPECT_EQ(widened.drawn(ink).size(), 23u);  // only the last line lies on the canvas
    EXPECT_TRUE(widened.guards_intact());
}

TEST(DrawRectangleOutline, FourLinesCloseTheOutlineAndAreRejectedOneByOne) {
    // Horizontal lines leave out their right end, x = 8; the right column fills it, so the corners
    // close.
    Pixels border = joined({row_run(3, 3, 8), row_run(6, 3, 8), column_run(3, 3, 6), column_run(8, 3, 6)});
    for (auto [xa, ya, xb, yb] : {std::array<int16_t, 4>{3, 3, 8, 6}, std::array<int16_t, 4>{8, 6, 3, 3}}) {
        Board board(24, 16);
        draw_rectangle_outline(xa, ya, xb, yb, ink, board.canvas());
        EXPECT_EQ(board.drawn(ink), border);
    }
    Board clipped(24, 16);
    draw_rectangle_outline(3, 3, 24, 6, ink, clipped.canvas());  // right side at x = W: only the left line stays
    EXPECT_EQ(clipped.drawn(ink), column_run(3, 3, 6));
}

struct MarkerCase {
    const char* name;
    float x, y;
    bool drawn;
    int cx, cy;  // the rounded centre when drawn
};

// On a 40 x 30 canvas: centres 6..36 across and 6..26 down are drawn.
TEST(DrawMarker, FillsTheSquareAndItsIdsOnlyInsideTheLimits) {
    // The limits apply to the rounded centre. NaN and 3e9, which a 32-bit int cannot hold, must
    // draw nothing.
    const MarkerCase cases[] = {
        {"x = 5", 5.0f, 15.0f, false, 0, 0},
        {"x = 6", 6.0f, 15.0f, true, 6, 15},
        {"x = 5.4 rounds to 5", 5.4f, 15.0f, false, 0, 0},
        {"x = 5.6 rounds to 6", 5.6f, 15.0f, true, 6, 15},
        {"x = W - 4", 36.0f, 15.0f, true, 36, 15},
        {"x = W - 3", 37.0f, 15.0f, false, 0, 0},
        {"y = 5", 20.0f, 5.0f, false, 0, 0},
        {"y = H - 4", 20.0f, 26.0f, true, 20, 26},
        {"y = H - 3", 20.0f, 27.0f, false, 0, 0},
        {"not a number", std::nanf(""), 15.0f, false, 0, 0},
        {"huge", 3e9f, -3e9f, false, 0, 0},
    };
    for (const MarkerCase& c : cases) {
        SCOPED_TRACE(c.name);
        Board board(40, 30);
        draw_marker(c.x, c.y, ink, 77, board.canvas(), board.ids());
        Pixels expected = c.drawn ? square(c.cx, c.cy) : Pixels{};
        EXPECT_EQ(board.drawn(ink), expected);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) ASSERT_EQ(board.id(x, y), expected.count({x, y}) ? 77 : -1) << x << ", " << y;
        EXPECT_TRUE(board.guards_intact());
    }
    Board board(40, 30);
    // Here the square is spelled out row by row, so a mistake in square() cannot hide the same one
    // in draw_marker.
    draw_marker(6.0f, 15.0f, ink, 77, board.canvas(), board.ids());
    EXPECT_EQ(board.drawn(ink), joined({row_run(12, 3, 8), row_run(13, 3, 8), row_run(14, 3, 8), row_run(15, 3, 8),
                                        row_run(16, 3, 8), row_run(17, 3, 8)}));
}

TEST(DrawPointMarkers, YellowSquaresWithThePointNumbersInsideTheLimits) {
    // On 40 x 30 the centres 4..35 across and 4..25 down are drawn.
    const Float3 points[] = {{4, 10, 0}, {3, 20, 0}, {35, 10, 0}, {36, 20, 0},
                             {20, 4, 0}, {20, 26, 0}, {20.4f, 25, 0}, {12, 3.6f, 0}};
    Board board(40, 30);
    draw_point_markers(points, 8, board.canvas(), board.ids());
    const std::pair<int, Pixels> drawn[] = {
        {0, square(4, 10)}, {2, square(35, 10)}, {4, square(20, 4)}, {6, square(20, 25)}, {7, square(12, 4)}};
    Pixels all;
    for (const auto& [index, cells] : drawn) {
        all.insert(cells.begin(), cells.end());
        // A skipped point still uses up its number, so the ids drawn are 0, 2, 4, 6 and 7.
        for (auto [x, y] : cells) ASSERT_EQ(board.id(x, y), index) << x << ", " << y;
    }
    EXPECT_EQ(board.drawn(0xFFFF00), all);
    EXPECT_EQ(board.drawn(0).size(), 40u * 30u - all.size());
    EXPECT_TRUE(board.guards_intact());
}

TEST(ClearFaceIds, SetsEveryEntryToMinusOne) {
    Board board(13, 7);
    // A new board already holds -1, so without this fill the test would pass even if nothing were
    // written.
    std::fill(board.ids(), board.ids() + 13 * 7, 5);
    clear_face_ids(board.ids(), 13, 7);
    EXPECT_TRUE(std::all_of(board.ids(), board.ids() + 13 * 7, [](int32_t id) { return id == -1; }));
    EXPECT_TRUE(board.guards_intact());
}

struct BoxCase {
    int16_t x, y, ax, ay, bx, by;
    bool inside;
};

TEST(PointInBox, HalfOpenOnBothAxesWhicheverBoundComesFirst) {
    // The lower bound belongs to the box and the upper one does not, so a box of zero width holds
    // nothing, not even x = 3. The last two cases span -32768 to 32767, a width of 65535 that
    // int16_t cannot hold.
    const BoxCase cases[] = {
        {5, 5, 0, 0, 10, 10, true},     {0, 0, 0, 0, 10, 10, true},       {10, 5, 0, 0, 10, 10, false},
        {5, 10, 0, 0, 10, 10, false},   {9, 9, 0, 0, 10, 10, true},       {-1, 5, 0, 0, 10, 10, false},
        {3, 3, 3, 0, 3, 10, false},     {-5, -5, -10, -10, 0, 0, true},   {-32768, 0, -32768, 0, 32767, 1, true},
        {32767, 0, -32768, 0, 32767, 1, false},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " in " << c.ax << ", " << c.ay << " .. " << c.bx
                                        << ", " << c.by);
        EXPECT_EQ(point_in_box(c.x, c.y, c.ax, c.ay, c.bx, c.by), c.inside);
        // Swapping both corners, or y alone as in the next check, must not change the answer.
        EXPECT_EQ(point_in_box(c.x, c.y, c.bx, c.by, c.ax, c.ay), c.inside);
        EXPECT_EQ(point_in_box(c.x, c.y, c.ax, c.by, c.bx, c.ay), c.inside);
    }
}

}  // namespace
}  // namespace veltrana
