// The mode-1 test of whether a small triangle draws any pixel against what its walk really
// draws into a cleared view: the two agree on every triangle of a few rows, and taller ones
// are always handed to the walk.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>

#include "raster/raster.h"
#include "tests/raster/integer_surface.h"

namespace veltrana::testing {
namespace {

constexpr int tiny_width = 13, tiny_height = 11;

bool walk_draws_nothing(const TriangleCorners& c, const Band& band) {
    IntegerSurface surface(tiny_width, tiny_height);
    draw_flat_triangle(c.p[0], c.p[1], c.p[2], c.z[0], c.z[1], c.z[2], 0xFF00FF00u, band, surface.target());
    EXPECT_TRUE(surface.guards_intact());
    return surface.drawn_pixels() == 0;
}

struct TinyCase {
    const char* name;
    TriangleCorners corners;
    int row_start, row_end;
    bool draws_nothing;
};

void PrintTo(const TinyCase& c, std::ostream* os) { *os << c.name; }

class TinyFlatTriangle : public ::testing::TestWithParam<TinyCase> {};

TEST_P(TinyFlatTriangle, AgreesWithTheWalk) {
    const TinyCase& c = GetParam();
    Band band = band_rows(c.row_start, c.row_end);
    EXPECT_EQ(walk_draws_nothing(c.corners, band), c.draws_nothing) << "the table's expectation";
    EXPECT_EQ(flat_triangle_covers_no_pixel(c.corners, band, {nullptr, nullptr, tiny_width, tiny_height}),
              c.draws_nothing);
}

constexpr int16_t most = INT16_MAX, least = INT16_MIN;

INSTANTIATE_TEST_SUITE_P(
    Table, TinyFlatTriangle,
    ::testing::Values(
        TinyCase{"one_row", {{{2, 3}, {7, 3}, {4, 3}}, {5, 5, 5}}, 0, tiny_height, true},
        TinyCase{"one_column", {{{4, 1}, {4, 3}, {4, 2}}, {5, 5, 5}}, 0, tiny_height, true},
        TinyCase{"one_pixel_drawn", {{{0, 0}, {1, 0}, {0, 1}}, {5, 5, 5}}, 0, tiny_height, false},
        TinyCase{"one_pixel_between_centres", {{{0, 0}, {1, 1}, {0, 1}}, {5, 5, 5}}, 0, tiny_height, true},
        TinyCase{"last_row_above_the_tile", {{{2, 4}, {5, 4}, {3, 5}}, {5, 5, 5}}, 5, 8, true},
        TinyCase{"first_row_in_the_tile", {{{2, 4}, {5, 4}, {3, 6}}, {5, 5, 5}}, 5, 8, false},
        TinyCase{"starts_on_the_tile_end", {{{2, 8}, {5, 8}, {3, 9}}, {5, 5, 5}}, 5, 8, true},
        TinyCase{"left_of_the_view", {{{-3, 2}, {0, 2}, {-1, 4}}, {5, 5, 5}}, 0, tiny_height, true},
        TinyCase{"reaching_column_one", {{{-3, 2}, {1, 2}, {-1, 4}}, {5, 5, 5}}, 0, tiny_height, false},
        TinyCase{"right_of_the_view", {{{tiny_width, 2}, {tiny_width + 3, 2}, {tiny_width + 1, 4}}, {5, 5, 5}}, 0,
                 tiny_height, true},
        TinyCase{"below_the_view", {{{2, tiny_height}, {6, tiny_height}, {3, tiny_height + 2}}, {5, 5, 5}}, 0, 64,
                 true},
        TinyCase{"saturated_corners", {{{most, most}, {least, most}, {most, most}}, {most, least, 0}}, 0,
                 tiny_height, true}),
    [](const ::testing::TestParamInfo<TinyCase>& info) { return std::string(info.param.name); });

TEST(TinyFlatTriangle, LeavesTallerTrianglesToTheWalk) {
    TriangleCorners one_column{{{4, 0}, {4, 9}, {4, 5}}, {5, 5, 5}};
    Band band = band_rows(0, tiny_height);
    EXPECT_TRUE(walk_draws_nothing(one_column, band));
    EXPECT_FALSE(flat_triangle_covers_no_pixel(one_column, band, {nullptr, nullptr, tiny_width, tiny_height}));
}

TEST(TinyFlatTriangleSeeded, AgreesWithTheWalkOnSmallTriangles) {
    std::mt19937 random(1488980);
    std::uniform_int_distribution<int> x(-3, tiny_width + 3), y(-3, tiny_height + 3), reach(-3, 3), depth(-300, 300);
    std::uniform_int_distribution<int> row(0, tiny_height);
    int nothing = 0, something = 0;
    for (int i = 0; i < 200'000; ++i) {
        TriangleCorners c{};
        int x0 = x(random), y0 = y(random);
        for (int k = 0; k < 3; ++k) {
            c.p[k] = {static_cast<int16_t>(x0 + reach(random)), static_cast<int16_t>(y0 + reach(random))};
            c.z[k] = static_cast<int16_t>(depth(random));
        }
        int a = row(random), b = row(random);
        Band band = band_rows(std::min(a, b), std::max(a, b) + 1);
        bool claimed = flat_triangle_covers_no_pixel(c, band, {nullptr, nullptr, tiny_width, tiny_height});
        bool really = walk_draws_nothing(c, band);
        ASSERT_TRUE(!claimed || really) << "claimed empty but draws, case " << i;
        int rows = std::max({c.p[0].y, c.p[1].y, c.p[2].y}) - std::min({c.p[0].y, c.p[1].y, c.p[2].y});
        if (rows <= tiny_triangle_rows) ASSERT_EQ(claimed, really) << "case " << i;
        (claimed ? nothing : something) += 1;
    }
    EXPECT_GT(nothing, 10'000);
    EXPECT_GT(something, 10'000);
}

}  // namespace
}  // namespace veltrana::testing
