/*
 * Draws Gouraud and textured lines into small guarded surfaces and compares frame and depth words,
 * bit for bit, with slow references that plot one pixel at a time. The two surfaces of a
 * comparison start with equal contents and receive the same lines, so a differing word points at
 * the drawing call. Hand-picked lines run as parameters, seeded random lines run in sequence, and
 * another check draws a line in horizontal bands and expects the bits of a single full draw. The
 * last tests pin exact values by hand for coincident ends, colour direction and depth handling.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "geometry/vector_math.h"
#include "raster/raster.h"

namespace veltrana {
namespace {

// Stored depths are 256 times a line's depth. The largest end depth used here is 358, or 91648
// stored, so a cell holding this value passes the depth test for each of these lines.
constexpr uint32_t far_fixed = 327680000;
// Gouraud pixels have a zero top byte, so such a pixel written into the guards cannot look like a
// guard word.
constexpr uint32_t guard_word = 0xDEADBEEFu;
constexpr std::size_t guard_words = 8;

// A frame and a depth buffer of width x height words with guard words around each.
struct LineSurface {
    int width, height;
    std::vector<uint32_t> pixel_store, depth_store;

    // Both stores begin as guard words throughout, then the inner cells are overwritten. That
    // leaves 9 guard words before the pixels, 11 before the depths and 8 after each, which is
    // where the extra 1 and 3 in the sizes go.
    LineSurface(int w, int h)
        : width(w),
          height(h),
          pixel_store(std::size_t(w) * h + 2 * guard_words + 1, guard_word),
          depth_store(std::size_t(w) * h + 2 * guard_words + 3, guard_word) {
        std::fill(pixels(), pixels() + cells(), 0x00102030u);
        std::fill(depth(), depth() + cells(), far_fixed);
    }
    std::size_t cells() const { return std::size_t(width) * height; }
    // Starting one and three words past the guards keeps the buffers off 16-byte alignment.
    uint32_t* pixels() { return pixel_store.data() + guard_words + 1; }
    uint32_t* depth() { return depth_store.data() + guard_words + 3; }
    uint32_t& pixel(int x, int y) { return pixels()[std::size_t(y) * width + x]; }
    uint32_t& stored_depth(int x, int y) { return depth()[std::size_t(y) * width + x]; }
    // The pointers lead into this surface's own vectors, so the target must not be used after the
    // surface is gone.
    PixelTarget target() { return {pixels(), depth(), width, height}; }
    // The front lengths must agree with the offsets in pixels() and depth(); change one and the
    // other has to follow.
    bool guards_intact() const {
        auto intact = [](const std::vector<uint32_t>& store, std::size_t front) {
            auto is_guard = [](uint32_t w) { return w == guard_word; };
            return std::all_of(store.begin(), store.begin() + front, is_guard) &&
                   std::all_of(store.end() - guard_words, store.end(), is_guard);
        };
        return intact(pixel_store, guard_words + 1) && intact(depth_store, guard_words + 3);
    }
    // Only the drawable cells are compared, using this surface's count, so the other must have the
    // same dimensions. Guard words are left to guards_intact().
    bool same_as(LineSurface& other) {
        return std::equal(pixels(), pixels() + cells(), other.pixels()) &&
               std::equal(depth(), depth() + cells(), other.depth());
    }
};

// The end row is exclusive: rows_band(0, 17) covers rows 0 to 16. Both bounds must fit in 16
// unsigned bits.
Band rows_band(int from, int to) { return {static_cast<uint16_t>(from), static_cast<uint16_t>(to), 0, 0}; }

// Every texel differs from its neighbours, so a wrong index shows.
std::vector<uint32_t> numbered_map() {
    std::vector<uint32_t> map(512 * 512);
    // Unsigned arithmetic wraps, so the products are well defined. Texel 0 is 0 and texel 1 is
    // 0x9E377931.
    for (uint32_t i = 0; i < map.size(); ++i) map[i] = (i * 2654435761u) ^ (i << 7);
    return map;
}

// Mixed near and far stored depths so that both outcomes of the depth test occur.
void scatter_depths(LineSurface& s, uint32_t seed) {
    // The same seed gives the same depths, which lets a test prepare two equal surfaces by calling
    // this once for each.
    std::mt19937 random(seed);
    // About a third of the cells get -100000 to 100000, a range that encloses the depths of these
    // lines (-120 * 256 = -30720 up to 310 * 256 = 79360). Negative values are stored as their
    // two's complement bits.
    for (std::size_t i = 0; i < s.cells(); ++i)
        s.depth()[i] = random() % 3 == 0 ? static_cast<uint32_t>(static_cast<int>(random() % 200001) - 100000)
                                         : far_fixed;
}

// ---- one-pixel-at-a-time references, written straight from the rules ----

uint32_t reference_channel(float value) {
    // clamp would hand a NaN through unchanged, and converting that to an integer is undefined.
    if (std::isnan(value)) return 0;
    float rounded = std::nearbyint(value);  // to nearest, ties to even
    // Clamping has to precede the conversion, since a negative float has no defined unsigned
    // value. Thus -40 gives 0, 300 gives 255 and 250.5 gives 250.
    return static_cast<uint32_t>(std::clamp(rounded, 0.0f, 255.0f));
}

// Walks down the rows with x in 1/65536 pixel units and draws a horizontal run in each row. One
// end outside the surface drops the whole line; nothing is clipped.
void reference_gouraud_line(LineSurface& s, GouraudLineEnd a, GouraudLineEnd b, const Band& rows) {
    auto outside = [&](const GouraudLineEnd& p) { return p.x < 0 || p.x >= s.width || p.y < 0 || p.y >= s.height; };
    if (outside(a) || outside(b)) return;
    // On equal rows the ends keep the caller's order, so a horizontal line may run leftwards.
    GouraudLineEnd start = a.y <= b.y ? a : b, end = a.y <= b.y ? b : a;
    float length = static_cast<float>(std::max(std::abs(end.x - start.x), std::abs(end.y - start.y)));
    // The steps must come from this same reciprocal: a plain division could round differently and
    // spoil a bitwise comparison.
    float r = approximate_reciprocal(length);
    float colour[4], step[4];
    for (int i = 0; i < 4; ++i) {
        colour[i] = start.colour[i];
        step[i] = (end.colour[i] - start.colour[i]) * r;
    }
    // Pixels must be visited in line order, because the colour is a running float sum whose
    // rounding depends on the steps already added.
    auto draw = [&](int x, int y) {
        if (y >= rows.row_start && y < rows.row_end)
            s.pixel(x, y) = reference_channel(colour[0]) | reference_channel(colour[1]) << 8 |
                            reference_channel(colour[2]) << 16;
        // Colours advance on rows outside the band too. Skipping them would restart the gradient
        // at each tile's first row.
        for (int i = 0; i < 4; ++i) colour[i] += step[i];
    };
    // Dividing by the number of rows spreads the run over all of them, the last included. From (2,
    // 3) to (12, 9) the step is 655360 / 7 = 93622; the first row covers column 2 and the walk
    // stops before column 12. A horizontal line takes its whole width in one row.
    int x_step = (end.x - start.x) * 65536 / (end.y - start.y + 1);
    int position = start.x * 65536 + 32767;
    for (int y = start.y; y <= end.y; ++y) {
        int current = position / 65536, next = (position + x_step) / 65536;
        // The pixels current .. next - 1, or next .. current - 1 from the right, or the one pixel.
        if (current == next) draw(current, y);
        for (int x = current; x < next; ++x) draw(x, y);
        // Starting at current - 1 makes a leftward run cover the same columns as a rightward one:
        // 15 to 2 draws 14 down to 2, and 2 to 15 draws 2 up to 14. The pixel at 14 gets the
        // colour of the end at 15.
        for (int x = current - 1; x >= next; --x) draw(x, y);
        position += x_step;
    }
}

enum class LineCase { vertical, horizontal, diagonal, y_major, x_major };

// Picks one of five walks by slope, then computes each pixel directly from its index k, so
// skipping a row cannot affect later pixels.
void reference_textured_line(LineSurface& s, const uint32_t* map, TexturedLineEnd a, TexturedLineEnd b,
                             const Band& rows) {
    auto outside = [&](const TexturedLineEnd& p) {
        return p.x < 0 || p.y < 0 || p.x > s.width - 1 || p.y > s.height - 1;
    };
    if (outside(a) || outside(b)) return;
    int dx = b.x - a.x, dy = b.y - a.y;
    // The order of these tests matters: coincident ends count as vertical, and equal extents are
    // taken as diagonal before the two slanted cases.
    LineCase kind = dx == 0                          ? LineCase::vertical
                    : dy == 0                        ? LineCase::horizontal
                    : std::abs(dx) == std::abs(dy)   ? LineCase::diagonal
                    : std::abs(dx) < std::abs(dy)    ? LineCase::y_major
                                                     : LineCase::x_major;
    bool along_y = kind == LineCase::vertical || kind == LineCase::y_major;
    // After the swap the walk goes down for vertical and y_major and rightwards for the rest, so
    // the result does not depend on the order of the ends. Rows may still climb in the rightward
    // cases.
    if (along_y ? b.y < a.y : b.x < a.x) std::swap(a, b);
    const TexturedLineEnd &S = a, &E = b;
    int n = along_y ? E.y - S.y : E.x - S.x;
    // Coincident ends draw nothing here, unlike the Gouraud line, and would otherwise divide by
    // zero below.
    if (n == 0) return;
    // Steps are in 1/256 units and truncate towards zero. Depth -120 to 310 over 13 pixels gives
    // 110080 / 13 = 8467, so the last pixel, k = 12, stores -30720 + 101604 = 70884.
    int z_step = (E.depth - S.depth) * 256 / n, u_step = (E.u - S.u) * 256 / n, v_step = (E.v - S.v) * 256 / n;
    int x_step = (E.x - S.x) * 256 / n, y_step = (E.y - S.y) * 256 / n;
    int row_direction = E.y > S.y ? 1 : -1;
    // k stops at n - 1, so the far end is left out; after the swap that is the lower or right end.
    for (int k = 0; k < n; ++k) {
        int x = 0, y = 0;
        switch (kind) {
            case LineCase::vertical: x = S.x, y = S.y + k; break;
            case LineCase::horizontal: x = S.x + k, y = S.y; break;
            case LineCase::diagonal: x = S.x + k, y = S.y + k * row_direction; break;
            // The shift rounds down, so a leftward line leaves its first column at once: from (12,
            // 2) to (5, 16) the step is -128 and k = 1 gives 2944 >> 8 = 11.
            case LineCase::y_major: x = (S.x * 256 + k * x_step) >> 8, y = S.y + k; break;
            case LineCase::x_major: x = S.x + k, y = (S.y * 256 + k * y_step) >> 8; break;
        }
        int z = S.depth * 256 + k * z_step, u = S.u * 256 + k * u_step, v = S.v * 256 + k * v_step;
        if (y < rows.row_start || y >= rows.row_end) continue;
        // Stored depths are read as signed, otherwise a negative one would count as very far. The
        // comparison is strict, so at equal depth the earlier pixel stays.
        if (z < static_cast<int32_t>(s.stored_depth(x, y))) {
            s.stored_depth(x, y) = static_cast<uint32_t>(z);
            // Only the combined index wraps, not u and v separately: v = 505 with u = -9 reads row
            // 504, column 503, and v = 517 with u = 37 gives 264741, which wraps to 2597. The
            // remainder keeps its sign, hence the correction on the next line.
            int index = ((v >> 8) * 512 + (u >> 8)) % 262144;
            s.pixel(x, y) = map[index < 0 ? index + 262144 : index];
        }
    }
}

// ---- the table of small lines ----

constexpr int surface_width = 23, surface_height = 17;

struct SmallLine {
    // Becomes part of the test name for the table's entries, so those must be unique and use only
    // letters, digits and underscores.
    const char* name;
    int x0, y0, x1, y1;
};

// Covers each slope case in both directions, then the borders of the surface. The last five have
// an end outside and must leave the surface untouched.
const SmallLine small_lines[] = {
    {"horizontal", 2, 5, 15, 5},
    {"horizontal_leftwards", 15, 5, 2, 5},
    {"vertical", 4, 1, 4, 14},
    {"vertical_upwards", 4, 14, 4, 1},
    {"steep_right", 3, 1, 8, 15},
    {"steep_left", 12, 2, 5, 16},
    {"steep_upwards", 8, 15, 3, 1},
    {"shallow_right", 1, 3, 20, 9},
    {"shallow_left", 21, 2, 2, 8},
    {"shallow_upwards", 1, 12, 20, 4},
    {"diagonal_down", 2, 2, 12, 12},
    {"diagonal_up", 3, 14, 13, 4},
    {"neighbours", 7, 7, 8, 7},
    {"one_row_down", 7, 7, 7, 8},
    {"coincident_ends", 9, 9, 9, 9},
    {"corner_to_corner", 0, 0, surface_width - 1, surface_height - 1},
    {"along_the_last_column", surface_width - 1, 0, surface_width - 1, surface_height - 1},
    {"along_the_last_row", surface_width - 1, surface_height - 1, 0, surface_height - 1},
    {"end_one_past_the_width", 3, 3, surface_width, 6},
    {"end_one_past_the_height", 3, 3, 8, surface_height},
    {"end_left_of_the_view", -1, 4, 10, 8},
    {"end_above_the_view", 6, -1, 10, 8},
    {"far_outside", -30000, -30000, 30000, 30000},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SmallLine.
void PrintTo(const SmallLine& line, std::ostream* out) {
    *out << line.name << " (" << line.x0 << ", " << line.y0 << ") - (" << line.x1 << ", " << line.y1 << ")";
}

// Colours that interpolate past 0 and 255, so the clamp at the write shows.
GouraudLineEnd gouraud_end(int x, int y, bool first) {
    // When this end starts the line, its first pixel is 0x0000FA0C: 12, then 250.5 rounded to the
    // even 250, then -40 clamped to 0.
    if (first) return {x, y, {12.0f, 250.5f, -40.0f, 1.0f}};
    return {x, y, {240.25f, -3.0f, 300.0f, 1.0f}};
}

// Texel coordinates below 0 and past 511, so the wrap around the map shows.
TexturedLineEnd textured_end(int x, int y, bool first) {
    // The last three values are depth, u and v. Depth changes sign between the two ends, which
    // exercises the signed comparison.
    if (first) return {x, y, -120, -9, 505};
    return {x, y, 310, 37, 517};
}

// The fixed seed makes failures repeatable, and a shorter list is the beginning of a longer one.
std::vector<SmallLine> random_lines(int count) {
    std::mt19937 random(77);
    // Both bounds are included, so coordinates reach one pixel beyond each border and some lines
    // must be rejected.
    auto pick = [&](int lo, int hi) { return lo + static_cast<int>(random() % static_cast<uint32_t>(hi - lo + 1)); };
    std::vector<SmallLine> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back({"random", pick(-1, surface_width), pick(-1, surface_height), pick(-1, surface_width),
                         pick(-1, surface_height)});
    return lines;
}

class SmallLines : public ::testing::TestWithParam<SmallLine> {};

TEST_P(SmallLines, GouraudLineMatchesThePixelByPixelRule) {
    const SmallLine& line = GetParam();
    // The second pass swaps the colours between the ends, so each channel's slope is tried with
    // both signs along the same geometry.
    for (bool first_at_start : {true, false}) {
        LineSurface drawn(surface_width, surface_height), expected(surface_width, surface_height);
        GouraudLineEnd a = gouraud_end(line.x0, line.y0, first_at_start);
        GouraudLineEnd b = gouraud_end(line.x1, line.y1, !first_at_start);
        draw_gouraud_line(a, b, rows_band(0, surface_height), drawn.target());
        reference_gouraud_line(expected, a, b, rows_band(0, surface_height));
        EXPECT_TRUE(drawn.same_as(expected));
        EXPECT_TRUE(drawn.guards_intact());
    }
}

TEST_P(SmallLines, TexturedLineMatchesThePixelByPixelRule) {
    const SmallLine& line = GetParam();
    std::vector<uint32_t> map = numbered_map();
    for (bool first_at_start : {true, false}) {
        LineSurface drawn(surface_width, surface_height), expected(surface_width, surface_height);
        // Both surfaces need the same seed, or they would differ before anything is drawn.
        scatter_depths(drawn, 5);
        scatter_depths(expected, 5);
        TexturedLineEnd a = textured_end(line.x0, line.y0, first_at_start);
        TexturedLineEnd b = textured_end(line.x1, line.y1, !first_at_start);
        draw_textured_line(a, b, map.data(), rows_band(0, surface_height), drawn.target());
        reference_textured_line(expected, map.data(), a, b, rows_band(0, surface_height));
        EXPECT_TRUE(drawn.same_as(expected));
        EXPECT_TRUE(drawn.guards_intact());
    }
}

// Drawn tile by tile, a line gives the whole line's bits; each tile call writes only its rows.
void expect_row_tiles_draw_the_whole_line(const SmallLine& line) {
    std::vector<uint32_t> map = numbered_map();
    GouraudLineEnd ga = gouraud_end(line.x0, line.y0, true), gb = gouraud_end(line.x1, line.y1, false);
    TexturedLineEnd ta = textured_end(line.x0, line.y0, true), tb = textured_end(line.x1, line.y1, false);
    // Gouraud goes first and ignores depth, then the textured line covers it where the two share
    // pixels. The order must be the same for the full draw and the tiles.
    auto draw_both = [&](LineSurface& s, const Band& rows) {
        draw_gouraud_line(ga, gb, rows, s.target());
        draw_textured_line(ta, tb, map.data(), rows, s.target());
    };
    LineSurface whole(surface_width, surface_height);
    draw_both(whole, rows_band(0, surface_height));
    // With 17 rows, tiles of 2 and 5 leave a shorter last tile of 1 and 2 rows.
    for (int tile_rows : {1, 2, 5}) {
        SCOPED_TRACE(testing::Message() << tile_rows << "-row tiles");
        LineSurface tiled(surface_width, surface_height);
        for (int first = 0; first < surface_height; first += tile_rows) {
            int end = std::min(first + tile_rows, surface_height);
            // A fresh surface for each tile exposes writes outside its rows, which could go
            // unnoticed on the shared one once other tiles have drawn there.
            LineSurface alone(surface_width, surface_height);
            draw_both(alone, rows_band(first, end));
            for (int y = 0; y < surface_height; ++y)
                for (int x = 0; x < surface_width; ++x) {
                    bool in_tile = y >= first && y < end;
                    ASSERT_EQ(alone.pixel(x, y), in_tile ? whole.pixel(x, y) : 0x00102030u) << x << ", " << y;
                    ASSERT_EQ(alone.stored_depth(x, y), in_tile ? whole.stored_depth(x, y) : far_fixed)
                        << x << ", " << y;
                }
            draw_both(tiled, rows_band(first, end));
        }
        EXPECT_TRUE(tiled.same_as(whole));
        EXPECT_TRUE(tiled.guards_intact());
    }
}

TEST_P(SmallLines, RowTilesTogetherDrawTheWholeLine) { expect_row_tiles_draw_the_whole_line(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Lines, SmallLines, ::testing::ValuesIn(small_lines),
                         [](const ::testing::TestParamInfo<SmallLine>& info) { return info.param.name; });

TEST(LineFamily, RandomLinesMatchThePixelByPixelRulesOneAfterAnother) {
    std::vector<uint32_t> map = numbered_map();
    // These surfaces persist over the whole sequence, so textured lines also meet depths left by
    // earlier ones.
    LineSurface drawn(surface_width, surface_height), expected(surface_width, surface_height);
    std::vector<SmallLine> lines = random_lines(600);
    Band all_rows = rows_band(0, surface_height);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Fresh depths every 16 lines keep the cells from filling up with near values that would
        // hide later lines.
        if (i % 16 == 0) scatter_depths(drawn, i), scatter_depths(expected, i);
        const SmallLine& l = lines[i];
        bool odd = i % 2 != 0;
        GouraudLineEnd ga = gouraud_end(l.x0, l.y0, odd), gb = gouraud_end(l.x1, l.y1, !odd);
        TexturedLineEnd ta = textured_end(l.x0, l.y0, odd), tb = textured_end(l.x1, l.y1, !odd);
        // Shifts one end's depth by -48 to 48, so lines over the same pixels differ in which is
        // nearer.
        ta.depth = static_cast<int16_t>(ta.depth + static_cast<int>(i % 97) - 48);
        if (i % 3 == 0) {
            draw_gouraud_line(ga, gb, all_rows, drawn.target());
            reference_gouraud_line(expected, ga, gb, all_rows);
        } else {
            draw_textured_line(ta, tb, map.data(), all_rows, drawn.target());
            reference_textured_line(expected, map.data(), ta, tb, all_rows);
        }
        // Checking after each line makes the failure name the first line that differs, before
        // later ones draw over it.
        ASSERT_TRUE(drawn.same_as(expected)) << "line " << i << ": " << l.x0 << "," << l.y0 << " - " << l.x1 << ","
                                             << l.y1;
    }
    // One check at the end suffices, since nothing restores a guard word once it is overwritten.
    EXPECT_TRUE(drawn.guards_intact());
}

// Tile borders cut random lines of every direction at every place along them.
TEST(LineFamily, RandomLinesInRowTilesGiveTheWholeLinesBits) {
    std::vector<SmallLine> lines = random_lines(300);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "line " << i);
        expect_row_tiles_draw_the_whole_line(lines[i]);
        // A failed ASSERT inside the helper returns from the helper alone, so the loop has to stop
        // itself.
        if (HasFatalFailure()) return;
    }
}

// ---- edge cases ----

TEST(GouraudLine, CoincidentEndsDrawOnePixelOfTheStartColour) {
    LineSurface s(8, 8);
    draw_gouraud_line({3, 4, {10.0f, 20.0f, 30.0f, 1.0f}}, {3, 4, {200.0f, 210.0f, 220.0f, 1.0f}}, rows_band(0, 8),
                      s.target());
    int changed = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) changed += s.pixel(x, y) != 0x00102030u;
    EXPECT_EQ(changed, 1);
    // The first end's 10, 20 and 30 are 0x0A, 0x14 and 0x1E, with the first channel in the lowest
    // byte.
    EXPECT_EQ(s.pixel(3, 4), 0x001E140Au);
}

TEST(GouraudLine, DarkEndIsDarkWhicheverEndTheLineStartsFrom) {
    const GouraudLineEnd dark{1, 1, {0.0f, 0.0f, 0.0f, 1.0f}}, bright{30, 1, {255.0f, 255.0f, 255.0f, 1.0f}};
    for (bool dark_first : {true, false}) {
        SCOPED_TRACE(dark_first ? "from the dark end" : "from the bright end");
        LineSurface s(32, 4);
        draw_gouraud_line(dark_first ? dark : bright, dark_first ? bright : dark, rows_band(0, 4), s.target());
        // Columns 1 to 29 are drawn in 29 colour steps of about 8.79. From the bright end, column
        // 1 is reached after 28 steps at about 8.8; from the dark end, column 29 holds about
        // 246.2.
        EXPECT_LT(s.pixel(1, 1) & 0xFF, 10u);
        EXPECT_GT(s.pixel(29, 1) & 0xFF, 245u);
        for (int x = 1; x < 29; ++x) EXPECT_LT(s.pixel(x, 1) & 0xFF, s.pixel(x + 1, 1) & 0xFF) << x;
        EXPECT_EQ(s.pixel(1, 1) & 0xFF, s.pixel(1, 1) >> 16);  // grey: the three channels move together
    }
}

TEST(GouraudLine, DepthIsNeitherTestedNorWritten) {
    LineSurface s(16, 16);
    std::fill(s.depth(), s.depth() + s.cells(), static_cast<uint32_t>(-1000000));  // nearer than any line
    draw_gouraud_line({2, 3, {50.0f, 60.0f, 70.0f, 1.0f}}, {12, 9, {50.0f, 60.0f, 70.0f, 1.0f}}, rows_band(0, 16),
                      s.target());
    EXPECT_EQ(std::count(s.pixels(), s.pixels() + s.cells(), 0x00463C32u), 10);  // columns 2 .. 11
    EXPECT_TRUE(std::all_of(s.depth(), s.depth() + s.cells(), [](uint32_t d) { return d == uint32_t(-1000000); }));
}

TEST(TexturedLine, CrossingLinesKeepTheNearerTexelInEitherOrder) {
    // Single-colour maps make the pixel itself tell which line wrote it.
    std::vector<uint32_t> near_map(512 * 512, 0x00AA0000u), far_map(512 * 512, 0x000000BBu);
    // Both cross at (8, 8): the vertical line at depth 10 there, the horizontal one at depth 30.
    const TexturedLineEnd vertical_a{8, 0, 10, 0, 0}, vertical_b{8, 16, 10, 0, 0};
    const TexturedLineEnd horizontal_a{0, 8, 30, 0, 0}, horizontal_b{16, 8, 30, 0, 0};
    for (bool near_first : {true, false}) {
        LineSurface s(17, 17);
        auto draw_near = [&] { draw_textured_line(vertical_a, vertical_b, near_map.data(), rows_band(0, 17), s.target()); };
        auto draw_far = [&] {
            draw_textured_line(horizontal_b, horizontal_a, far_map.data(), rows_band(0, 17), s.target());
        };
        if (near_first) draw_near(), draw_far();
        else draw_far(), draw_near();
        EXPECT_EQ(s.pixel(8, 8), 0x00AA0000u) << near_first;
        EXPECT_EQ(s.stored_depth(8, 8), 10u * 256u) << near_first;
        // Next to the crossing only one line passes, so these two pixels show that both lines were
        // drawn.
        EXPECT_EQ(s.pixel(7, 8), 0x000000BBu);
        EXPECT_EQ(s.pixel(8, 7), 0x00AA0000u);
    }
}

TEST(TexturedLine, SteepLineStoresItsInterpolatedDepthAtEveryPixel) {
    LineSurface s(8, 20);
    std::vector<uint32_t> map = numbered_map();
    // Depth 0 to 19 over 19 pixels makes the step exactly 256, so row y stores y * 256 with no
    // truncation.
    draw_textured_line({1, 0, 0, 0, 0}, {3, 19, 19, 0, 0}, map.data(), rows_band(0, 20), s.target());
    for (int y = 0; y < 19; ++y) {
        // The column step truncates to 512 / 19 = 26: row 9 gives 490 >> 8 = 1, row 10 gives 516
        // >> 8 = 2, and row 18 is still in column 2.
        int x = (1 * 256 + y * (2 * 256 / 19)) >> 8;
        EXPECT_EQ(s.stored_depth(x, y), static_cast<uint32_t>(y * 256)) << y;
    }
    EXPECT_EQ(s.stored_depth(3, 19), far_fixed);  // the far end is not drawn
}

}  // namespace
}  // namespace veltrana
