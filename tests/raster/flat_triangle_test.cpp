/*
 * Checks two flat triangle rasterizers, one with fixed-point and one with float depth, against
 * slow references that draw one pixel at a time. Random triangles are drawn by both sides onto
 * surfaces with equal contents, and pixels and depths must agree bit for bit after each triangle.
 * Guard words around the arrays show writes outside them, and shifted starts try addresses off
 * 16-byte alignment. Smaller tests then fix single rules with results worked out by hand:
 * coverage, shared edges, clipping and equal depths. The references copy the rounding of the
 * arithmetic, so a change to the order of operations on either side shows up as a difference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "raster/raster.h"

namespace veltrana {
namespace {

// 320000 * 1024, well behind the furthest 16-bit depth (32767 * 1024) and still positive when read
// as a signed number.
constexpr uint32_t far_fixed = 327680000;
// Behind any 16-bit vertex depth, as far_fixed is for the fixed depths.
constexpr float far_float = 60000.1f;

// Words with guard words around them; `misalign` shifts the first word off 16-byte alignment.
template <typename T>
struct GuardedWords {
    // Eight four-byte words are 32 bytes, so the guard itself does not change 16-byte alignment;
    // only `misalign` does.
    static constexpr std::size_t guard = 8;
    T guard_value;
    std::size_t misalign;
    std::vector<T> store;

    // The store holds guard + misalign words, then the data, then guard words again. The data are
    // filled last, over guard words.
    GuardedWords(std::size_t count, std::size_t misalign_words, T fill, T guard_word)
        : guard_value(guard_word), misalign(misalign_words), store(count + 2 * guard + misalign_words, guard_word) {
        std::fill(data(), data() + count, fill);
    }
    T* data() { return store.data() + guard + misalign; }
    const T* data() const { return store.data() + guard + misalign; }
    std::size_t count() const { return store.size() - 2 * guard - misalign; }
    // The words that only shift the start count as guards too. Comparing bytes also works where a
    // stray write left a NaN.
    bool guards_intact() const {
        auto is_guard = [&](T v) { return std::memcmp(&v, &guard_value, sizeof(T)) == 0; };
        return std::all_of(store.begin(), store.begin() + guard + misalign, is_guard) &&
               std::all_of(store.end() - guard, store.end(), is_guard);
    }
    // Compares bits and not values: 0.0 and -0.0 differ, and a NaN equals itself.
    bool same_words(const GuardedWords& other) const {
        return count() == other.count() && std::memcmp(data(), other.data(), count() * sizeof(T)) == 0;
    }
    T& at(int width, int x, int y) { return data()[static_cast<std::size_t>(y) * width + x]; }
};

// One pixel array with both kinds of depth, so that the same surface serves either rasterizer.
// Each drawing call changes only the depths of its own kind.
struct Surface {
    int width, height;
    GuardedWords<uint32_t> pixels;
    GuardedWords<uint32_t> fixed_depth;
    GuardedWords<float> float_depth;

    Surface(int w, int h, std::size_t pixel_misalign = 0, std::size_t depth_misalign = 0)
        : width(w),
          height(h),
          pixels(std::size_t(w) * h, pixel_misalign, 0u, 0xDEADBEEFu),
          fixed_depth(std::size_t(w) * h, depth_misalign, far_fixed, 0xDEADBEEFu),
          float_depth(std::size_t(w) * h, depth_misalign, far_float, -12345.0f) {}

    // The pointers lead into this surface, so the target must not outlive it.
    PixelTarget target() { return {pixels.data(), fixed_depth.data(), width, height}; }
    bool guards_intact() const {
        return pixels.guards_intact() && fixed_depth.guards_intact() && float_depth.guards_intact();
    }
    // Draws the surface as text, with # where a pixel has exactly this colour, so that expected
    // shapes can be written out in the tests.
    std::vector<std::string> picture(uint32_t colour) {
        std::vector<std::string> rows(height, std::string(width, '.'));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (pixels.at(width, x, y) == colour) rows[y][x] = '#';
        return rows;
    }
};

struct Triangle {
    ScreenPoint p[3];
    int16_t z[3];
};

// Rows from `from` up to, but not including, `to`.
Band rows_band(int from, int to) {
    return {static_cast<uint16_t>(from), static_cast<uint16_t>(to), 0, 0};
}

void draw_fixed(Surface& s, const Triangle& t, uint32_t colour, const Band& band) {
    draw_flat_triangle(t.p[0], t.p[1], t.p[2], t.z[0], t.z[1], t.z[2], colour, band, s.target());
}

void draw_float(Surface& s, const Triangle& t, uint32_t value) {
    draw_flat_triangle_float_depth(t.p[0], t.p[1], t.p[2], t.z[0], t.z[1], t.z[2], value, s.width, s.height,
                                   s.pixels.data(), s.float_depth.data());
}

// ---- one-pixel-at-a-time references, written straight from the rules ----

template <typename V>
void reference_sort(V (&v)[3]) {
    // Sorts by row with strict comparisons, so vertices on one row are not exchanged with each
    // other. A swap of the last two calls for another round: rows 3, 2, 1 become 2, 1, 3 in the
    // first and 1, 2, 3 in the second. The order decides which edge counts as the long one.
    bool again = true;
    while (again) {
        again = false;
        if (v[0].y > v[1].y) std::swap(v[0], v[1]);
        if (v[1].y > v[2].y) {
            std::swap(v[1], v[2]);
            again = true;
        }
    }
}

// Fixed-point reference: x and depth carry 10 fraction bits, and a stored depth is the vertex
// depth times 1024.
struct FixedRef {
    struct V {
        int x, y, z;
    };
    struct E {
        int x, z, dx, dz;
    };
    Surface& s;
    Band band;
    uint32_t colour;
    // Pixels that passed the depth test, so that the tests can tell whether a triangle drew
    // anything.
    int written = 0;

    static E edge(V a, V b) {
        E e{a.x * 1024, a.z * 1024, 0, 0};
        int dy = b.y - a.y;
        // A level edge has no rows to walk, so its steps stay zero and the division below is
        // avoided.
        if (dy == 0) return e;
        // The reciprocal has 16 fraction bits and is cut to a whole number; the shift by 6 leaves
        // 10. Four columns over four rows give 4 * 16384 >> 6 = 1024, exactly one column a row.
        // Three over three rows give 3 * 21845 >> 6 = 1023, a little short, and the rasterizer has
        // to show the same shortfall.
        int r = 65536 / dy;
        // The product needs 64 bits: a width of 65535 times a reciprocal of 65536 does not fit in
        // 32. The shift rounds negative steps down, not towards zero.
        e.dx = static_cast<int>((int64_t{b.x - a.x} * r) >> 6);
        e.dz = static_cast<int>((int64_t{b.z - a.z} * r) >> 6);
        return e;
    }
    void span(int y, int xl, int zl, int xr, int zr) {
        if (y < band.row_start || y >= band.row_end) return;
        // Either edge may be the left one, depending on the side the middle vertex lies on; each
        // depth goes along with its x.
        if (xl > xr) std::swap(xl, xr), std::swap(zl, zr);
        // The right end is exclusive, so equal ends, and a right end at column 0, cover no pixel.
        if (xl == xr || xl >= s.width || xr <= 0) return;
        // The step comes from the full span, before clipping, so cutting the ends does not change
        // the slope of the depth.
        int step = (zr - zl) / (xr - xl);
        // The depth moves on by the skipped columns first, while xl still holds the old start;
        // only then does xl become 0.
        if (xl < 0) zl += step * -xl, xl = 0;
        if (xr > s.width) xr = s.width;
        for (int i = 0; xl + i < xr; ++i) {
            int z = zl + i * step;
            uint32_t& stored = s.fixed_depth.at(s.width, xl + i, y);
            // Depths in front of zero are stored as large unsigned words, so the comparison has to
            // be signed. An equal depth is not drawn.
            if (z < static_cast<int32_t>(stored)) {
                stored = static_cast<uint32_t>(z);
                s.pixels.at(s.width, xl + i, y) = colour;
                ++written;
            }
        }
    }
    void draw(const Triangle& t) {
        V v[3] = {{t.p[0].x, t.p[0].y, t.z[0]}, {t.p[1].x, t.p[1].y, t.z[1]}, {t.p[2].x, t.p[2].y, t.z[2]}};
        reference_sort(v);
        if (v[2].y <= band.row_start || v[0].y >= band.row_end) return;
        // b is the long edge from the top to the bottom vertex; a and c are the short ones above
        // and below the middle vertex.
        E b = edge(v[0], v[2]), a = edge(v[0], v[1]), c = edge(v[1], v[2]);
        // Rows run up to, but not including, the lower vertex, so triangles that meet on a row do
        // not both draw it.
        for (int y = v[0].y; y < v[1].y; ++y) {
            span(y, b.x >> 10, b.z, a.x >> 10, a.z);
            // The edges also advance on rows outside the band. Each band thus reaches a row with
            // the same positions, and two half bands give the same picture as one whole.
            b.x += b.dx, b.z += b.dz, a.x += a.dx, a.z += a.dz;
        }
        // The long edge goes on from where the upper half left it, while c starts afresh at the
        // middle vertex.
        for (int y = v[1].y; y < v[2].y; ++y) {
            span(y, b.x >> 10, b.z, c.x >> 10, c.z);
            b.x += b.dx, b.z += b.dz, c.x += c.dx, c.z += c.dz;
        }
    }
};

// Float-depth reference: x has 8 fraction bits, the depth is a plain float, and the rows are those
// of the whole surface instead of a band.
struct FloatRef {
    struct V {
        int x, y;
        float z;
    };
    struct E {
        int x;
        float z;
        int dx;
        float dz;
    };
    Surface& s;
    uint32_t value;
    int written = 0;

    static E edge(V a, V b) {
        E e{a.x * 256, a.z, 0, 0.0f};
        int dy = b.y - a.y;
        if (dy == 0) return e;
        // Division cuts towards zero, unlike the shift in FixedRef: one column to the left over
        // three rows is -256 / 3 = -85, not -86.
        e.dx = (b.x - a.x) * 256 / dy;
        e.dz = (b.z - a.z) / static_cast<float>(dy);
        return e;
    }
    void span(int y, int xl, float zl, int xr, float zr) {
        if (y < 0 || y > s.height - 1) return;
        if (xl > xr) std::swap(xl, xr), std::swap(zl, zr);
        // A left end equal to the width passes this test but draws nothing, because the right end
        // is then cut to the width as well.
        if (xl > s.width || xr <= 0 || xl == xr) return;
        float step = (zr - zl) / static_cast<float>(xr - xl);
        if (xl < 0) zl += step * static_cast<float>(-xl), xl = 0;
        xr = std::min(xr, s.width);
        float lanes[4];
        // Four running depths copy the additions of a rasterizer that works on four pixels at
        // once. Pixel 9 is lane 1 after two group steps, (zl + step) + 4 * step + 4 * step; zl + 9
        // * step could round differently and break the bitwise comparison.
        for (int k = 0; k < 4; ++k) lanes[k] = zl + static_cast<float>(k) * step;
        float group_step = 4.0f * step;
        for (int i = 0; xl + i < xr; ++i) {
            float z = lanes[i % 4];
            float& stored = s.float_depth.at(s.width, xl + i, y);
            if (z < stored) {
                stored = z;
                s.pixels.at(s.width, xl + i, y) = value;
                ++written;
            }
            // The lanes move on together once the fourth pixel of a group is done, whether or not
            // its pixels were drawn.
            if (i % 4 == 3)
                for (float& lane : lanes) lane += group_step;
        }
    }
    void draw(const Triangle& t) {
        if (t.p[0].x < 0 && t.p[1].x < 0 && t.p[2].x < 0) return;
        if (t.p[0].y < 0 && t.p[1].y < 0 && t.p[2].y < 0) return;
        V v[3] = {{t.p[0].x, t.p[0].y, float(t.z[0])},
                  {t.p[1].x, t.p[1].y, float(t.z[1])},
                  {t.p[2].x, t.p[2].y, float(t.z[2])}};
        reference_sort(v);
        E b = edge(v[0], v[2]), a = edge(v[0], v[1]), c = edge(v[1], v[2]);
        for (int y = v[0].y; y < v[1].y; ++y) {
            span(y, b.x >> 8, b.z, a.x >> 8, a.z);
            b.x += b.dx, b.z += b.dz, a.x += a.dx, a.z += a.dz;
        }
        for (int y = v[1].y; y < v[2].y; ++y) {
            span(y, b.x >> 8, b.z, c.x >> 8, c.z);
            b.x += b.dx, b.z += b.dz, c.x += c.dx, c.z += c.dz;
        }
    }
};

// ---- random triangles: on screen, crossing the borders, huge, and sharing rows ----

struct TriangleSource {
    // The standard fixes the numbers of this generator for a given seed, so each run sees the same
    // triangles.
    std::mt19937 random;
    int width, height;

    TriangleSource(uint32_t seed, int w, int h) : random(seed), width(w), height(h) {}

    // Both ends are included. The remainder is used because the results of the standard
    // distributions may differ between libraries.
    int pick(int lo, int hi) { return lo + static_cast<int>(random() % static_cast<uint32_t>(hi - lo + 1)); }
    int16_t clamp16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

    ScreenPoint point(int kind) {
        switch (kind) {
            // Kind 0 stays within four pixels of the screen, kind 1 reaches a whole screen beyond
            // it and kind 2 uses the full 16-bit range. The braces evaluate x before y, which
            // keeps the sequence of numbers fixed.
            case 0: return {clamp16(pick(-4, width + 4)), clamp16(pick(-4, height + 4))};
            case 1: return {clamp16(pick(-width, 2 * width)), clamp16(pick(-height, 2 * height))};
            case 2: return {clamp16(pick(-32768, 32767)), clamp16(pick(-32768, 32767))};
            default: {
                // Picking from a few rows and columns makes shared rows, level edges and vertices
                // exactly on the borders common.
                const int rows[] = {-32768, -1, 0, height / 2 - 1, height / 2, height - 1, height, 32767};
                const int columns[] = {-32768, -3, 0, 1, width - 1, width, width + 3, 32767};
                return {clamp16(columns[pick(0, 7)]), clamp16(rows[pick(0, 7)])};
            }
        }
    }
    Triangle next(int index) {
        int kind = index % 4;
        // Huge triangles mostly lie behind the others, so that the picture keeps many of them.
        int nearest = kind == 2 ? 300 : -500;
        int farthest = kind == 2 ? 32767 : 500;
        Triangle t{};
        for (int i = 0; i < 3; ++i) {
            // A kind 3 triangle gets its first vertex near the screen, since three border values
            // alone would often miss it.
            t.p[i] = point(kind == 3 && i == 0 ? 0 : kind);
            t.z[i] = static_cast<int16_t>(pick(nearest, farthest));
        }
        return t;
    }
};

std::vector<Triangle> random_triangles(int width, int height, int count) {
    // The width changes the seed, so each layout has its own list, while repeated calls for one
    // layout give the same list.
    TriangleSource source(20240611u + static_cast<uint32_t>(width), width, height);
    std::vector<Triangle> triangles;
    for (int i = 0; i < count; ++i) triangles.push_back(source.next(i));
    return triangles;
}

// Mixed far and near stored depths so that both outcomes of the test occur in every group.
void scatter_depths(Surface& s, uint32_t seed) {
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < s.fixed_depth.count(); ++i) {
        bool near = random() % 4 == 0;
        // From -600000 to 600000, or about -586 to 586 depth units, which spans the -500 to 500 of
        // the ordinary triangles. The same value goes into both depth arrays, divided by 1024 for
        // the float one.
        int value = static_cast<int>(random() % 1200001) - 600000;
        s.fixed_depth.data()[i] = near ? static_cast<uint32_t>(value) : far_fixed;
        s.float_depth.data()[i] = near ? static_cast<float>(value) / 1024.0f : far_float;
    }
}

struct Layout {
    int width, height;
    std::size_t pixel_misalign, depth_misalign;
};

// An odd size with shifted starts, an aligned one whose width is a multiple of four, and one so
// narrow that a row holds a single full group and three pixels.
const Layout layouts[] = {{61, 47, 1, 3}, {64, 32, 0, 0}, {7, 9, 2, 2}};

// Compares after every triangle; most triangles must have drawn something for the run to count.
TEST(FlatTriangle, FourPixelGroupsMatchThePixelByPixelRuleInEveryBand) {
    for (const Layout& layout : layouts) {
        std::vector<Triangle> triangles = random_triangles(layout.width, layout.height, 400);
        int half = layout.height / 2;
        // The upper half, the lower half and all rows, each with the same triangles.
        for (Band band : {rows_band(0, half), rows_band(half, layout.height), rows_band(0, layout.height)}) {
            SCOPED_TRACE(testing::Message() << layout.width << " x " << layout.height << " rows " << band.row_start
                                            << ".." << band.row_end);
            Surface drawn(layout.width, layout.height, layout.pixel_misalign, layout.depth_misalign);
            Surface expected(layout.width, layout.height);
            int drawing_triangles = 0;
            for (std::size_t i = 0; i < triangles.size(); ++i) {
                // Fresh depths every eight triangles keep the near surfaces from piling up until
                // nothing more is drawn. The shared seed gives both surfaces the same contents.
                if (i % 8 == 0) scatter_depths(drawn, i), scatter_depths(expected, i);
                // A colour of its own for each triangle, never the background 0, so the pixels
                // tell which triangle drew them.
                uint32_t colour = 0xFF000000u | static_cast<uint32_t>(i + 1);
                draw_fixed(drawn, triangles[i], colour, band);
                FixedRef reference{expected, band, colour};
                reference.draw(triangles[i]);
                drawing_triangles += reference.written > 0;
                // Stopping at the first difference names the triangle that caused it; later ones
                // would only inherit the damage.
                ASSERT_TRUE(drawn.pixels.same_words(expected.pixels)) << "triangle " << i;
                ASSERT_TRUE(drawn.fixed_depth.same_words(expected.fixed_depth)) << "triangle " << i;
            }
            EXPECT_TRUE(drawn.guards_intact());
            // Agreement on triangles that draw nothing proves little, so more than 120 of the 400
            // must have drawn.
            EXPECT_GT(drawing_triangles, 120);
        }
    }
}

TEST(FlatTriangleFloatDepth, FourLaneGroupsMatchThePixelByPixelRule) {
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(testing::Message() << layout.width << " x " << layout.height);
        std::vector<Triangle> triangles = random_triangles(layout.width, layout.height, 400);
        Surface drawn(layout.width, layout.height, layout.pixel_misalign, layout.depth_misalign);
        Surface expected(layout.width, layout.height);
        int drawing_triangles = 0;
        for (std::size_t i = 0; i < triangles.size(); ++i) {
            if (i % 8 == 0) scatter_depths(drawn, i), scatter_depths(expected, i);
            uint32_t value = 0x7FC00000u | static_cast<uint32_t>(i + 1);  // a NaN pattern as a float
            draw_float(drawn, triangles[i], value);
            FloatRef reference{expected, value};
            reference.draw(triangles[i]);
            drawing_triangles += reference.written > 0;
            ASSERT_TRUE(drawn.pixels.same_words(expected.pixels)) << "triangle " << i;
            ASSERT_TRUE(drawn.float_depth.same_words(expected.float_depth)) << "triangle " << i;
        }
        EXPECT_TRUE(drawn.guards_intact());
        EXPECT_GT(drawing_triangles, 120);
    }
}

// ---- edge cases, each checked on both rasterizers ----

enum class Member { fixed, float_depth };
const Member members[] = {Member::fixed, Member::float_depth};

// Lets one test run on either rasterizer; the fixed one gets a band of all rows, as the float one
// takes no band.
void draw_member(Member member, Surface& s, const Triangle& t, uint32_t colour) {
    if (member == Member::fixed)
        draw_fixed(s, t, colour, rows_band(0, s.height));
    else
        draw_float(s, t, colour);
}

struct CoverageCase {
    const char* name;
    Triangle triangle;
    std::vector<std::string> picture;
};

TEST(FlatTriangleMembers, CoverTheRowsOfTheEdgeWalk) {
    // Rows include the upper vertex and leave out the lower one, and columns leave out the right
    // end. For (0, 0), (4, 0), (0, 4) the right edge stands at 4, 3, 2, 1 on rows 0 to 3, and row
    // 4 stays empty. With the level edge at the bottom, row 0 has no width and row 3 has three
    // pixels.
    const CoverageCase cases[] = {
        {"all vertices on one row", {{{1, 2}, {6, 2}, {3, 2}}, {5, 5, 5}},
         {"........", "........", "........", "........", "........", "........"}},
        {"two upper vertices share a row", {{{0, 0}, {4, 0}, {0, 4}}, {5, 5, 5}},
         {"####....", "###.....", "##......", "#.......", "........", "........"}},
        {"same, other vertex order", {{{0, 4}, {4, 0}, {0, 0}}, {5, 5, 5}},
         {"####....", "###.....", "##......", "#.......", "........", "........"}},
        {"two lower vertices share a row", {{{0, 0}, {0, 4}, {4, 4}}, {5, 5, 5}},
         {"........", "#.......", "##......", "###.....", "........", "........"}},
        {"past the right edge, no wrap", {{{5, 1}, {40, 1}, {5, 4}}, {5, 5, 5}},
         {"........", ".....###", ".....###", ".....###", "........", "........"}},
    };
    for (Member member : members) {
        for (const CoverageCase& c : cases) {
            SCOPED_TRACE(c.name);
            Surface s(8, 6, 1, 1);
            draw_member(member, s, c.triangle, 0xFFABCDEF);
            EXPECT_EQ(s.picture(0xFFABCDEF), c.picture);
            EXPECT_TRUE(s.guards_intact());
        }
    }
}

TEST(FlatTriangleMembers, TwoHalvesOfASquareDrawEveryPixelOnce) {
    const Triangle halves[][2] = {
        {{{{10, 10}, {30, 10}, {30, 30}}, {1, 1, 1}}, {{{10, 10}, {10, 30}, {30, 30}}, {1, 1, 1}}},
        {{{{10, 10}, {30, 10}, {10, 30}}, {1, 1, 1}}, {{{30, 10}, {30, 30}, {10, 30}}, {1, 1, 1}}},
    };
    for (Member member : members) {
        for (const auto& pair : halves) {
            Surface first(40, 40), second(40, 40);
            draw_member(member, first, pair[0], 1);
            draw_member(member, second, pair[1], 1);
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 40; ++x) {
                    bool inside = x >= 10 && x < 30 && y >= 10 && y < 30;
                    // Both halves have to place the diagonal in the same column on each row: the
                    // exclusive right end of one is the first pixel of the other. A sum of 0 would
                    // be a crack and 2 an overlap.
                    int covered = int(first.pixels.at(40, x, y) == 1) + int(second.pixels.at(40, x, y) == 1);
                    ASSERT_EQ(covered, inside ? 1 : 0) << "pixel " << x << ", " << y;
                }
        }
    }
}

TEST(FlatTriangleMembers, LeftClipAdvancesTheDepth) {
    // Row 0 runs from x = -10 (depth 0) to x = 10 (depth 20): one depth unit per pixel.
    const Triangle t{{{-10, 0}, {10, 0}, {-10, 10}}, {0, 20, 0}};
    Surface fixed(16, 4), floating(16, 4);
    draw_member(Member::fixed, fixed, t, 1);
    draw_member(Member::float_depth, floating, t, 1);
    // Ten columns are cut off on the left, so column x has depth 10 + x: column 0 shows 10, not
    // the 0 of the unclipped start.
    for (int x : {0, 5, 9}) {
        EXPECT_EQ(static_cast<int32_t>(fixed.fixed_depth.at(16, x, 0)), (10 + x) * 1024) << x;
        EXPECT_EQ(floating.float_depth.at(16, x, 0), static_cast<float>(10 + x)) << x;
    }
    // Column 10 is the right end of the row, which is not drawn.
    EXPECT_EQ(fixed.pixels.at(16, 10, 0), 0u);
    EXPECT_EQ(floating.pixels.at(16, 10, 0), 0u);
}

TEST(FlatTriangleMembers, EqualStoredDepthIsNotDrawn) {
    const Triangle t{{{0, 0}, {40, 0}, {0, 20}}, {7, 7, 7}};  // rows of 40, 38, .., 2 pixels
    for (Member member : members) {
        for (bool equal : {true, false}) {
            Surface s(40, 20);
            // The stored depth is either equal to the triangle's or the smallest possible step
            // behind it, one fixed unit or the next float. The first hides all pixels, the second
            // none: 40 + 38 + .. + 2 = 420.
            std::fill(s.fixed_depth.data(), s.fixed_depth.data() + s.fixed_depth.count(),
                      7u * 1024u + (equal ? 0u : 1u));
            std::fill(s.float_depth.data(), s.float_depth.data() + s.float_depth.count(),
                      equal ? 7.0f : std::nextafter(7.0f, 8.0f));
            draw_member(member, s, t, 1);
            EXPECT_EQ(std::count(s.pixels.data(), s.pixels.data() + s.pixels.count(), 1u), equal ? 0 : 420);
        }
    }
}

TEST(FlatTriangleFloatDepth, IdsReadBackUnchangedInEveryCellOfEverySpanLength) {
    // Row y spans columns 0 .. 12 - y: lengths 12 down to 1, so every remainder of four occurs.
    const Triangle t{{{0, 0}, {12, 0}, {0, 12}}, {3, 3, 3}};
    // The ids include zero, a NaN pattern and the pattern of -0.0, which would suffer if they were
    // handled as float values on the way.
    for (uint32_t id : {0u, 1u, 0x7FC00001u, 0xFFFFFFFFu, 0x80000000u}) {
        Surface s(16, 14, 3, 1);
        // The background is none of the ids, so even id 0 can be told from a pixel that was not
        // drawn.
        std::fill(s.pixels.data(), s.pixels.data() + s.pixels.count(), 0x12345678u);
        draw_float(s, t, id);
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(s.pixels.at(16, x, y), x < 12 - y ? id : 0x12345678u) << x << ", " << y;
    }
}

TEST(FlatTriangleFloatDepth, SpansOutsideTheColumnsDrawNothing) {
    const Triangle cases[] = {
        {{{16, 0}, {40, 0}, {16, 10}}, {1, 1, 1}},       // left end exactly at the width
        {{{16, 2}, {32767, -32768}, {32767, 32767}}, {1, 1, 1}},
        {{{-32768, 9}, {-1, 0}, {-1, 20}}, {1, 1, 1}},   // right end at column 0 or left of it
    };
    for (const Triangle& t : cases) {
        Surface s(16, 10, 1, 2);
        draw_float(s, t, 5);
        // The count covers the whole surface, so a span that ran past the right edge into the next
        // row would be found too.
        EXPECT_EQ(std::count(s.pixels.data(), s.pixels.data() + s.pixels.count(), 5u), 0);
        EXPECT_TRUE(s.guards_intact());
    }
}

TEST(FlatTriangle, HugeTriangleFillsTheWholeBandAndNothingElse) {
    const Triangle t{{{-30000, -1000}, {30000, -1000}, {0, 30000}}, {2, 2, 2}};
    Surface s(64, 40, 1, 0);
    // The triangle covers all 64 x 40 pixels, so the band alone decides what is drawn: rows 20 to
    // 39.
    draw_fixed(s, t, 9, rows_band(20, 40));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(s.pixels.at(64, x, y), y >= 20 ? 9u : 0u) << x << ", " << y;
    EXPECT_TRUE(s.guards_intact());

    // The float rasterizer takes no band and fills the whole surface with the same triangle.
    Surface f(64, 40, 1, 0);
    draw_float(f, t, 9);
    EXPECT_EQ(std::count(f.pixels.data(), f.pixels.data() + f.pixels.count(), 9u), 64 * 40);
}

}  // namespace
}  // namespace veltrana
