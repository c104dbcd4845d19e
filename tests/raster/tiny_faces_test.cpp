// The tiny-face path of the Gouraud member against its row walk: the same pixels, colours,
// depths and drawn flag, bit for bit, at both lane widths, in whole views and row tiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>

#include "raster/tiny_faces.h"
#include "tests/raster/integer_surface.h"

namespace veltrana::testing {
namespace {

// The corners in the table below are chosen against these sides: columns run 0 to 12 and rows 0 to
// 10. The cases clipped at the right and bottom are written in terms of the constants, so they
// still cross the edge if the sides change.
constexpr int surface_width = 13, surface_height = 11;

// A view whose stored depths are seeded around the faces' own, so that some pixels pass the
// depth test and some do not.
IntegerSurface seeded_surface(uint32_t seed) {
    IntegerSurface surface(surface_width, surface_height);
    std::mt19937 random(seed);
    // Depths are drawn signed and stored as their 32-bit pattern, so a negative depth becomes a
    // large unsigned word in the buffer.
    std::uniform_int_distribution<int32_t> depth(-90'000, 90'000);
    for (int i = 0; i < surface_width * surface_height; ++i) {
        surface.depth()[i] = static_cast<uint32_t>(depth(random));
        // Random colours under the face make a pixel written by one path alone show up in the
        // comparison, unless the two colours happen to match.
        surface.pixels()[i] = random();
    }
    return surface;
}

// Draws the face through both paths on copies of `surface`; empty when they agree.
std::string difference(const TriangleCorners& c, const VertexColour (&colours)[3], const Band& band,
                       const IntegerSurface& surface, ShadingLanes width) {
    // Each path draws on its own copy. On a shared surface the second path would test its depths
    // against what the first had just stored. The lane width goes to the walk alone, so running
    // both widths holds the same tiny-face result against two walks.
    IntegerSurface walked = surface, tiny = surface;
    bool walk_wrote = walk_gouraud_triangle(c, colours, band, walked.target(), width);
    bool tiny_wrote = draw_tiny_gouraud_triangle(c, colours, band, tiny.target());
    // The guards are checked first because the loop below reads pixels inside the view and would
    // miss a stray write beside it.
    if (!tiny.guards_intact()) return "wrote outside the view";
    if (walk_wrote != tiny_wrote) return "drawn flag differs";
    for (int y = 0; y < surface_height; ++y)
        for (int x = 0; x < surface_width; ++x)
            if (walked.pixel(x, y) != tiny.pixel(x, y) || walked.depth_at(x, y) != tiny.depth_at(x, y))
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + " differs";
    return "";
}

bool has_eight_lanes() { return widest_shading_lanes() == ShadingLanes::eight; }

struct FaceCase {
    const char* name;
    TriangleCorners corners;
    VertexColour colours[3];
};

// gtest finds this by argument lookup and prints the name in failures instead of the raw bytes of
// the case.
void PrintTo(const FaceCase& c, std::ostream* os) { *os << c.name; }

constexpr VertexColour red{0, 0, 255}, green{0, 255, 0}, blue{255, 0, 0};
// The largest value a 16-bit channel holds, far above 255. The saturated case mixes it with 256
// and 300, which lie just past 8 bits.
constexpr uint16_t top = UINT16_MAX;

// No expected picture is stored, since the walk is the reference. Each entry gives three points,
// their three depths and their three colours. Clipped_right, for example, reaches column 16 of a
// view whose last column is 12, and clipped_bottom starts on row 9 and ends on row 13, past the
// last row, 10.
const FaceCase face_cases[] = {
    {"one_pixel", {{{2, 3}, {3, 3}, {2, 4}}, {5, 6, 7}}, {red, green, blue}},
    {"pixel_centres", {{{2, 2}, {6, 2}, {4, 6}}, {-40, 80, 200}}, {red, green, blue}},
    {"one_row", {{{1, 5}, {9, 5}, {4, 6}}, {10, 10, 10}}, {red, green, blue}},
    {"all_on_one_row", {{{1, 5}, {9, 5}, {4, 5}}, {10, 10, 10}}, {red, green, blue}},
    {"upper_rows_shared", {{{3, 1}, {11, 1}, {7, 5}}, {0, 300, -300}}, {red, green, blue}},
    {"lower_rows_shared", {{{6, 2}, {2, 6}, {10, 6}}, {1, 2, 3}}, {red, green, blue}},
    {"long_edge_right", {{{2, 1}, {3, 3}, {9, 5}}, {50, -50, 0}}, {blue, red, green}},
    {"clipped_left", {{{-4, 2}, {3, 4}, {-2, 6}}, {20, -20, 60}}, {red, green, blue}},
    {"clipped_corner", {{{-3, -2}, {4, -1}, {0, 2}}, {7, 70, -70}}, {red, green, blue}},
    {"clipped_right", {{{9, 3}, {surface_width + 3, 5}, {11, 7}}, {-5, 90, 30}}, {red, green, blue}},
    {"clipped_bottom", {{{2, surface_height - 2}, {9, surface_height + 1}, {5, surface_height + 2}}, {0, 0, 400}},
     {red, green, blue}},
    {"left_of_the_view", {{{-8, 2}, {0, 2}, {-3, 6}}, {5, 5, 5}}, {red, green, blue}},
    {"saturated_colours", {{{1, 1}, {9, 2}, {4, 5}}, {3, 2, 1}}, {{top, 0, 300}, {0, top, 256}, {top, top, 0}}},
    {"deepest_depths", {{{1, 1}, {9, 3}, {3, 5}}, {INT16_MAX, INT16_MIN, 0}}, {red, green, blue}},
};

class TinyFaceTable : public ::testing::TestWithParam<std::tuple<FaceCase, ShadingLanes>> {};

// Over the whole view and over every row tile of one, three and seven rows.
TEST_P(TinyFaceTable, DrawsWhatTheWalkDraws) {
    const auto& [c, width] = GetParam();
    // The skip returns from the test before any drawing, so the eight-lane walk does not run on a
    // processor that lacks it.
    if (width == ShadingLanes::eight && !has_eight_lanes()) GTEST_SKIP() << "this processor has no AVX2";
    const IntegerSurface surface = seeded_surface(19);
    const IntegerSurface cleared(surface_width, surface_height);
    EXPECT_EQ(difference(c.corners, c.colours, band_rows(0, surface_height), cleared, width), "");
    // Here the band ends at row 64 while the view has 11 rows, so both paths must stop at the
    // view's own last row.
    EXPECT_EQ(difference(c.corners, c.colours, band_rows(0, 64), surface, width), "") << "band past the view";
    // Neither 3 nor 7 divides 11, so the last tile hangs over the view: tiles of three end with
    // rows 9 to 12, tiles of seven with rows 7 to 14, end excluded.
    for (int tile : {1, 3, 7})
        for (int from = 0; from < surface_height; from += tile)
            EXPECT_EQ(difference(c.corners, c.colours, band_rows(from, from + tile), surface, width), "")
                << "tile of " << tile << " rows from row " << from;
}

// The lane width has to be part of the name because gtest wants unique names and every face
// appears once for each width, as in one_pixel_four_lanes.
std::string face_case_name(const ::testing::TestParamInfo<std::tuple<FaceCase, ShadingLanes>>& info) {
    return std::string(std::get<0>(info.param).name) +
           (std::get<1>(info.param) == ShadingLanes::four ? "_four_lanes" : "_eight_lanes");
}

INSTANTIATE_TEST_SUITE_P(Table, TinyFaceTable,
                         ::testing::Combine(::testing::ValuesIn(face_cases),
                                            ::testing::Values(ShadingLanes::four, ShadingLanes::eight)),
                         face_case_name);

TEST(TinyFace, IsAtMostTheRowsAndColumnsOfATinyFace) {
    // The face spans exactly the given columns and rows but starts at column -2 and row 7. A check
    // that looked at coordinates instead of differences would therefore give a wrong answer.
    auto face = [](int columns, int rows) {
        return TriangleCorners{{{-2, 7}, {static_cast<int16_t>(columns - 2), 7}, {0, static_cast<int16_t>(rows + 7)}}, {}};
    };
    EXPECT_TRUE(is_tiny_face(face(tiny_face_columns, tiny_face_rows)));
    // One column or one row too many is enough on its own to turn a face away.
    EXPECT_FALSE(is_tiny_face(face(tiny_face_columns + 1, tiny_face_rows)));
    EXPECT_FALSE(is_tiny_face(face(tiny_face_columns, tiny_face_rows + 1)));
}

// Seeded faces of up to four rows and eight columns, on seeded views and in seeded row tiles:
// wider than the faces sent to the path, which draws any face as the walk does.
TEST(TinyFace, DrawsWhatTheWalkDrawsOnSeededFaces) {
    std::mt19937 random(2027);
    // The first corner's ranges pass the view on all sides, so faces may be clipped or miss it: a
    // face starting at column 14 lies wholly to the right.
    std::uniform_int_distribution<int> x(-4, surface_width + 1), y(-3, surface_height), columns(0, 8),
        rows(0, 4), depth(-320, 320), row(0, surface_height), channel(0, 255), extreme(0, 15);
    const IntegerSurface surface = seeded_surface(7);
    int drawn = 0;
    for (int i = 0; i < 300'000; ++i) {
        TriangleCorners c{};
        VertexColour colours[3];
        int x0 = x(random), y0 = y(random), width = columns(random), height = rows(random);
        for (int k = 0; k < 3; ++k) {
            // Offsets run from zero to the drawn size, so the face is at most that wide and high.
            // A width of 0 puts all three corners in one column, which keeps degenerate faces in
            // the mix.
            int dx = std::uniform_int_distribution<int>(0, width)(random), dy = std::uniform_int_distribution<int>(0, height)(random);
            c.p[k] = {static_cast<int16_t>(x0 + dx), static_cast<int16_t>(y0 + dy)};
            c.z[k] = static_cast<int16_t>(depth(random));
            // About one channel in sixteen takes any 16-bit value, the rest stay within 0 to 255.
            auto pick = [&] { return static_cast<uint16_t>(extreme(random) == 0 ? random() : channel(random)); };
            colours[k] = {pick(), pick(), pick()};
        }
        int a = row(random), b = row(random);
        // The added one keeps the band from being empty when both rows are equal. With both at 11
        // the band is row 11 alone, below the view.
        Band band = band_rows(std::min(a, b), std::max(a, b) + 1);
        ShadingLanes width_used = (i % 2 == 1 && has_eight_lanes()) ? ShadingLanes::eight : ShadingLanes::four;
        ASSERT_EQ(difference(c, colours, band, surface, width_used), "") << "face " << i;
        // The helper returns only text, so the face is drawn once more on a fresh copy to count
        // it.
        IntegerSurface probe = surface;
        drawn += draw_tiny_gouraud_triangle(c, colours, band, probe.target());
    }
    // Two paths that both drew nothing would agree on every face, so this count keeps the test
    // from passing emptily.
    EXPECT_GT(drawn, 10'000) << "too few seeded faces drew a pixel to show anything";
}

}  // namespace
}  // namespace veltrana::testing
