// The flat, Gouraud and float-walk tests of whether a small triangle draws any pixel against
// what the member's walk really draws into a cleared view: the two agree on every triangle of a few
// rows, and taller ones are always handed to the walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "raster/float_walk.h"
#include "raster/raster.h"
#include "tests/raster/integer_surface.h"

namespace veltrana::testing {
namespace {

// Columns run 0 to 12 and rows 0 to 10 in every view here. The cases to the right of and below the
// view are built from these sides.
constexpr int tiny_width = 13, tiny_height = 11;

enum class Member { flat, gouraud, float_depths };

// Pairs a way of drawing with the emptiness test that belongs to it, so each test body below runs
// unchanged for all three.
struct MemberTest {
    Member member;
    CoversNoPixel covers_no_pixel;
};

const MemberTest members[] = {{Member::flat, flat_triangle_covers_no_pixel},
                              {Member::gouraud, gouraud_triangle_covers_no_pixel},
                              {Member::float_depths, float_triangle_covers_no_pixel}};

const char* member_name(Member member) {
    return member == Member::flat ? "flat" : (member == Member::gouraud ? "gouraud" : "float_depths");
}

// The float generation's bands lie inside the view: it writes wherever its band reaches.
Band member_band(Member member, const Band& rows) {
    // A band of rows 0 to 64 becomes 0 to 11 for the float member, while the other two keep 64 and
    // have to stop at the view themselves.
    uint16_t end = member == Member::float_depths ? std::min<uint16_t>(rows.row_end, tiny_height) : rows.row_end;
    return {rows.row_start, end, 0, tiny_width};
}

// The float generation's depth walk, which the two-pass modes draw every face with first.
bool depth_walk_draws_nothing(const TriangleCorners& c, const Band& rows) {
    // The fill lies beyond any corner depth, since an int16_t reaches 32767 at most, so the stored
    // depths hide no part of the face.
    std::vector<float> depth(tiny_width * tiny_height, 60000.1f);
    // Zero stands for a pixel no face has taken. The triangle is drawn as owner 7, and any other
    // nonzero number would do as well.
    std::vector<uint32_t> owners(depth.size(), 0);
    FloatTriangle triangle{};
    for (int k = 0; k < 3; ++k) {
        triangle.p[k] = c.p[k];
        triangle.z[k] = static_cast<float>(c.z[k]);
    }
    // No pixel buffer is passed, because the answer is read from the owners. The target's depth
    // pointer is typed uint32_t, hence the cast on the float array.
    keep_nearest_depths(triangle, rows, 7, {nullptr, reinterpret_cast<uint32_t*>(depth.data()), tiny_width, tiny_height},
                        owners.data());
    return std::all_of(owners.begin(), owners.end(), [](uint32_t owner) { return owner == 0; });
}

bool walk_draws_nothing(Member member, const TriangleCorners& c, const Band& band) {
    if (member == Member::float_depths) return depth_walk_draws_nothing(c, member_band(member, band));
    // A new surface for each call means nothing drawn earlier can hide the triangle or be counted
    // as its pixels.
    IntegerSurface surface(tiny_width, tiny_height);
    if (member == Member::flat) {
        draw_flat_triangle(c.p[0], c.p[1], c.p[2], c.z[0], c.z[1], c.z[2], 0xFF00FF00u, band, surface.target());
    } else {
        const VertexColour colours[3] = {{10, 20, 30}, {200, 100, 0}, {255, 255, 255}};
        draw_gouraud_triangle(c, colours, band, surface.target());
    }
    // A broken guard is reported against the test that called this helper, and the helper still
    // returns its answer.
    EXPECT_TRUE(surface.guards_intact());
    return surface.drawn_pixels() == 0;
}

bool claims_nothing(const MemberTest& m, const TriangleCorners& c, const Band& rows) {
    // Both buffer pointers are null, so the emptiness test must decide from the corners, the band
    // and the size of the view alone.
    return m.covers_no_pixel(c, member_band(m.member, rows), {nullptr, nullptr, tiny_width, tiny_height});
}

// The single expected answer holds for all three members, and for the walk as well as for the
// emptiness test.
struct TinyCase {
    const char* name;
    TriangleCorners corners;
    int row_start, row_end;
    bool draws_nothing;
};

void PrintTo(const TinyCase& c, std::ostream* os) { *os << c.name; }

std::string case_name(const ::testing::TestParamInfo<std::tuple<MemberTest, TinyCase>>& info) {
    return std::string(member_name(std::get<0>(info.param).member)) + "_" + std::get<1>(info.param).name;
}

class TinyTriangle : public ::testing::TestWithParam<std::tuple<MemberTest, TinyCase>> {};

TEST_P(TinyTriangle, AgreesWithTheWalk) {
    const auto& [member, c] = GetParam();
    Band band = band_rows(c.row_start, c.row_end);
    // The walk is held against the table first, which tells a wrong table entry apart from a wrong
    // emptiness test.
    EXPECT_EQ(walk_draws_nothing(member.member, c.corners, band), c.draws_nothing) << "the table's expectation";
    EXPECT_EQ(claims_nothing(member, c.corners, band), c.draws_nothing);
}

constexpr int16_t most = INT16_MAX, least = INT16_MIN;

// The cases pin which edges count. Corners on rows 4 and 5 draw nothing in a tile starting at row
// 5, because the lowest corner's row is left out; with the lowest corner on row 6, row 5 is drawn.
// Columns behave alike: a triangle ending at column 0 draws nothing in the view, and one ending at
// column 1 draws. The saturated corners differ by 65535 columns, more than an int16_t holds, yet
// lie on one row.
const TinyCase tiny_cases[] = {
    {"one_row", {{{2, 3}, {7, 3}, {4, 3}}, {5, 5, 5}}, 0, tiny_height, true},
    {"one_column", {{{4, 1}, {4, 3}, {4, 2}}, {5, 5, 5}}, 0, tiny_height, true},
    {"one_pixel_drawn", {{{0, 0}, {1, 0}, {0, 1}}, {5, 5, 5}}, 0, tiny_height, false},
    {"one_pixel_between_centres", {{{0, 0}, {1, 1}, {0, 1}}, {5, 5, 5}}, 0, tiny_height, true},
    {"last_row_above_the_tile", {{{2, 4}, {5, 4}, {3, 5}}, {5, 5, 5}}, 5, 8, true},
    {"first_row_in_the_tile", {{{2, 4}, {5, 4}, {3, 6}}, {5, 5, 5}}, 5, 8, false},
    {"starts_on_the_tile_end", {{{2, 8}, {5, 8}, {3, 9}}, {5, 5, 5}}, 5, 8, true},
    {"left_of_the_view", {{{-3, 2}, {0, 2}, {-1, 4}}, {5, 5, 5}}, 0, tiny_height, true},
    {"reaching_column_one", {{{-3, 2}, {1, 2}, {-1, 4}}, {5, 5, 5}}, 0, tiny_height, false},
    {"right_of_the_view", {{{tiny_width, 2}, {tiny_width + 3, 2}, {tiny_width + 1, 4}}, {5, 5, 5}}, 0, tiny_height, true},
    {"below_the_view", {{{2, tiny_height}, {6, tiny_height}, {3, tiny_height + 2}}, {5, 5, 5}}, 0, 64, true},
    {"saturated_corners", {{{most, most}, {least, most}, {most, most}}, {most, least, 0}}, 0, tiny_height, true},
};

INSTANTIATE_TEST_SUITE_P(Table, TinyTriangle,
                         ::testing::Combine(::testing::ValuesIn(members), ::testing::ValuesIn(tiny_cases)), case_name);

class TinyTriangleMember : public ::testing::TestWithParam<MemberTest> {};

TEST_P(TinyTriangleMember, LeavesTallerTrianglesToTheWalk) {
    // A single column draws nothing, but at nine rows it is too tall for the emptiness test, which
    // must answer false. False therefore means that the walk has to decide, not that a pixel is
    // drawn.
    TriangleCorners one_column{{{4, 0}, {4, 9}, {4, 5}}, {5, 5, 5}};
    Band band = band_rows(0, tiny_height);
    EXPECT_TRUE(walk_draws_nothing(GetParam().member, one_column, band));
    EXPECT_FALSE(claims_nothing(GetParam(), one_column, band));
}

TEST_P(TinyTriangleMember, AgreesWithTheWalkOnSeededSmallTriangles) {
    std::mt19937 random(1488980);
    // Corners lie up to three away from a random point, so a triangle spans at most six rows and
    // columns, and the point itself may be outside the view.
    std::uniform_int_distribution<int> x(-3, tiny_width + 3), y(-3, tiny_height + 3), reach(-3, 3), depth(-300, 300);
    std::uniform_int_distribution<int> row(0, tiny_height);
    int nothing = 0, something = 0;
    for (int i = 0; i < 100'000; ++i) {
        TriangleCorners c{};
        int x0 = x(random), y0 = y(random);
        for (int k = 0; k < 3; ++k) {
            c.p[k] = {static_cast<int16_t>(x0 + reach(random)), static_cast<int16_t>(y0 + reach(random))};
            c.z[k] = static_cast<int16_t>(depth(random));
        }
        int a = row(random), b = row(random);
        // Adding one to the larger row keeps the band from being empty when both draws are equal.
        Band band = band_rows(std::min(a, b), std::max(a, b) + 1);
        bool claimed = claims_nothing(GetParam(), c, band), really = walk_draws_nothing(GetParam().member, c, band);
        // This direction must hold at every height: a wrong claim would lose pixels, while a
        // missed claim costs no more than a walk.
        ASSERT_TRUE(!claimed || really) << "claimed empty but draws, case " << i;
        // The height is the difference of the outer rows, so corners on rows 4 and 6 count as two.
        int rows = std::max({c.p[0].y, c.p[1].y, c.p[2].y}) - std::min({c.p[0].y, c.p[1].y, c.p[2].y});
        if (rows <= tiny_triangle_rows) {
            ASSERT_EQ(claimed, really) << "case " << i;
        }
        (claimed ? nothing : something) += 1;
    }
    // Both answers must turn up often, or an emptiness test that gave one constant answer could
    // look right.
    EXPECT_GT(nothing, 5'000);
    EXPECT_GT(something, 5'000);
}

INSTANTIATE_TEST_SUITE_P(Members, TinyTriangleMember, ::testing::ValuesIn(members),
                         [](const ::testing::TestParamInfo<MemberTest>& info) { return member_name(info.param.member); });

}  // namespace
}  // namespace veltrana::testing
