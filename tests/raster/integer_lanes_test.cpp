// The flat (fixed and float depth) and Gouraud walks eight pixels at a time against four, bit
// for bit, and flat faces drawn through a tile's depth blocks against every face drawn
// plainly in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "raster/depth_blocks.h"
#include "raster/raster.h"
#include "tests/raster/integer_surface.h"

namespace veltrana::testing {
namespace {

enum class Member { flat, gouraud };

std::string member_name(const ::testing::TestParamInfo<Member>& info) {
    return info.param == Member::flat ? "flat" : "gouraud";
}

// Not a multiple of eight columns, so spans meet the row's end with less room than a group.
constexpr int wide_width = 45, wide_height = 30;

// The Gouraud draw uses the three colours; the flat draw uses only the parts that flat_colour_of
// picks.
struct Face {
    TriangleCorners corners;
    VertexColour colours[3];
};

// Takes blue from corner 0 and green from corner 1 and leaves red at 0. The channels must stay
// within 0 to 255, as face_of makes them, or they would spill into each other's bits.
uint32_t flat_colour_of(const Face& f) { return 0xFF000000u | f.colours[0].blue | (f.colours[1].green << 8); }

// Draws through the plain entry points, without depth blocks, at the lane count asked for.
void draw_face(Member member, const Face& f, const Band& band, IntegerSurface& s, ShadingLanes width) {
    const TriangleCorners& c = f.corners;
    if (member == Member::flat)
        draw_flat_triangle(c.p[0], c.p[1], c.p[2], c.z[0], c.z[1], c.z[2], flat_colour_of(f), band, s.target(), width);
    else
        draw_gouraud_triangle(c, f.colours, band, s.target(), width);
}

// Corners and depths come from the shape and colours from the seed alone, so the seed printed on a
// failure is enough to rebuild the face.
Face face_of(const ShapeCase& shape, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> channel(0, 255);
    Face f{};
    for (int k = 0; k < 3; ++k) {
        f.corners.p[k] = shape.p[k];
        f.corners.z[k] = shape.z[k];
        f.colours[k] = {static_cast<uint16_t>(channel(random)), static_cast<uint16_t>(channel(random)),
                        static_cast<uint16_t>(channel(random))};
    }
    return f;
}

// Small and special triangles the shared table lacks: a pixel, a line, spans of exactly one
// group and one pixel more, and triangles ending at the row's end.
std::vector<ShapeCase> edge_shapes() {
    // With half-open spans, the top row of eight_wide covers columns 4 to 11 and that of nine_wide
    // columns 4 to 12. The depths of wide_and_deep differ by 64000, more than 16 bits can hold.
    return {
        {"one_pixel", {{5, 5}, {6, 5}, {5, 6}}, {1, 1, 1}},
        {"collinear", {{1, 1}, {10, 10}, {20, 20}}, {0, 10, 20}},
        {"all_corners_equal", {{7, 7}, {7, 7}, {7, 7}}, {3, 3, 3}},
        {"eight_wide", {{4, 2}, {12, 2}, {4, 12}}, {-50, 50, 0}},
        {"nine_wide", {{4, 2}, {13, 2}, {13, 12}}, {60, -60, 0}},
        {"to_the_row_end", {{wide_width - 6, 0}, {wide_width + 9, 14}, {wide_width - 3, 29}}, {5, -5, 9}},
        {"whole_rows", {{-1, -1}, {3 * wide_width, -1}, {-1, 3 * wide_height}}, {100, -100, 40}},
        {"wide_and_deep", {{-40, 3}, {90, 17}, {2, 28}}, {-32000, 32000, 12000}},
    };
}

// Stored depths far in places and near in others, so that groups draw some lanes only.
IntegerSurface patterned_surface(int width, int height) {
    IntegerSurface s(width, height);
    const uint32_t stored[] = {far_depth, far_depth, 0, 5 * 1024, static_cast<uint32_t>(-3000 * 256)};
    // Multiplying by 3 modulo 5 visits all five entries within each run of five cells, and i / 5
    // shifts the order from run to run. Cells 0 to 4 take entries 0, 3, 1, 4, 2 and cells 5 to 9
    // take 1, 4, 2, 0, 3, so eight neighbours always mix far and near depths.
    for (std::size_t i = 0; i < std::size_t(width) * height; ++i) s.depth()[i] = stored[(i / 5 + i * 3) % 5];
    return s;
}

// The shape drawn in one band and in row tiles crossing its rows.
void expect_widths_agree(Member member, const ShapeCase& shape, uint32_t seed, int width, int height) {
    Face f = face_of(shape, seed);
    for (int tile_rows : {height, 7, 3, 1}) {
        // Both surfaces must start from the same pattern, since the comparison covers the
        // untouched cells as well.
        IntegerSurface four = patterned_surface(width, height), eight = patterned_surface(width, height);
        for (int y = 0; y < height; y += tile_rows) {
            // The last tile is cut at the surface's height: 20 rows in tiles of 7 end with rows 14
            // to 19.
            Band tile = band_rows(y, std::min(y + tile_rows, height));
            draw_face(member, f, tile, four, ShadingLanes::four);
            draw_face(member, f, tile, eight, ShadingLanes::eight);
        }
        EXPECT_TRUE(eight == four) << shape.name << " in tiles of " << tile_rows << " rows, seed " << seed;
        // Checking one surface is enough: if the two are equal, the guards of the four-lane one
        // match too.
        EXPECT_TRUE(eight.guards_intact()) << shape.name;
    }
}

class IntegerLanes : public ::testing::TestWithParam<Member> {
protected:
    void SetUp() override {
        // A skip raised in SetUp also keeps the test body from running, so eight lanes are not
        // requested on a processor that lacks them.
        if (widest_shading_lanes() != ShadingLanes::eight) GTEST_SKIP() << "this processor has no AVX2";
    }
};

TEST_P(IntegerLanes, EightLanesGiveTheBitsOfFourOnTheCaseTable) {
    // The seed rises with each shape, giving each one its own colours and its own number in a
    // failure message.
    uint32_t seed = 1;
    for (const ShapeCase& shape : shape_cases()) expect_widths_agree(GetParam(), shape, seed++, view_width, view_height);
    for (const ShapeCase& shape : edge_shapes()) expect_widths_agree(GetParam(), shape, seed++, wide_width, wide_height);
}

TEST_P(IntegerLanes, EightLanesGiveTheBitsOfFourOnRandomTriangles) {
    uint32_t seed = 100;
    for (const ShapeCase& shape : random_shapes(7, 150)) expect_widths_agree(GetParam(), shape, seed++, view_width, view_height);
    // The same check at 45 columns, where the last group of a full row has only five pixels left.
    // The seeds carry on from 250.
    for (const ShapeCase& shape : random_shapes(11, 150, wide_width, wide_height))
        expect_widths_agree(GetParam(), shape, seed++, wide_width, wide_height);
}

INSTANTIATE_TEST_SUITE_P(Members, IntegerLanes, ::testing::Values(Member::flat, Member::gouraud), member_name);

// ---- flat faces at float depth, whose lanes step by float sums ----

struct FloatSurface {
    std::vector<uint32_t> cells;
    std::vector<float> depth;
    // Depths are compared by their bytes. The usual float comparison would accept 0.0 against -0.0
    // and reject a NaN against an identical NaN.
    bool operator==(const FloatSurface& other) const {
        return cells == other.cells &&
               std::equal(depth.begin(), depth.end(), other.depth.begin(), other.depth.end(),
                          [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; });
    }
};

FloatSurface float_surface_drawn(const ShapeCase& shape, int width, int height, int tile_rows, ShadingLanes lanes) {
    std::size_t size = std::size_t(width) * height;
    FloatSurface s{std::vector<uint32_t>(size, 0x102030u), std::vector<float>(size)};
    const float stored[] = {60000.1f, 60000.1f, 0.0f, 3.3f, -700.25f};
    // The same mixing of near and far cells as in patterned_surface, here with float values.
    for (std::size_t i = 0; i < size; ++i) s.depth[i] = stored[(i / 5 + i * 3) % 5];
    float z[3];
    // The factor gives the corner depths fractions that floats must round, and keeps them within
    // about 1212.4 of 0. They therefore fall on both sides of the stored 3.3, 0 and -700.25, and
    // below 60000.1.
    for (int k = 0; k < 3; ++k) z[k] = static_cast<float>(shape.z[k]) * 0.037f;
    for (int y = 0; y < height; y += tile_rows)
        draw_flat_triangle_float_depth(shape.p[0], shape.p[1], shape.p[2], z[0], z[1], z[2], 0xFF00AA55u,
                                       static_cast<uint32_t>(width), static_cast<uint32_t>(height), s.cells.data(),
                                       s.depth.data(), band_rows(y, std::min(y + tile_rows, height)), lanes);
    return s;
}

TEST(FloatFlatLanes, EightLanesGiveTheBitsOfFour) {
    if (widest_shading_lanes() != ShadingLanes::eight) GTEST_SKIP() << "this processor has no AVX2";
    // Float addition rounds at each step, so summing in another order can change the last bits.
    // Comparing whole surfaces by bits catches that even where the pictures look alike.
    auto expect_agree = [](const ShapeCase& shape, int width, int height) {
        for (int tile_rows : {height, 7, 1})
            EXPECT_TRUE(float_surface_drawn(shape, width, height, tile_rows, ShadingLanes::eight) ==
                        float_surface_drawn(shape, width, height, tile_rows, ShadingLanes::four))
                << shape.name << " in tiles of " << tile_rows << " rows";
    };
    for (const ShapeCase& shape : shape_cases()) expect_agree(shape, view_width, view_height);
    for (const ShapeCase& shape : edge_shapes()) expect_agree(shape, wide_width, wide_height);
    for (const ShapeCase& shape : random_shapes(13, 200, wide_width, wide_height)) expect_agree(shape, wide_width, wide_height);
}

// ---- flat faces through the depth blocks ----

IntegerSurface flat_drawn(const std::vector<Face>& faces, const std::vector<Band>& tiles, bool through_blocks,
                          ShadingLanes width) {
    IntegerSurface s = patterned_surface(wide_width, wide_height);
    for (const Band& tile : tiles) {
        DepthBlocks blocks;
        // The blocks belong to one tile and are started once, before its first face. Later faces
        // are tested against the same blocks after earlier faces have changed the depth buffer,
        // which is what the comparison with plain drawing exercises.
        start_depth_blocks(blocks, tile, wide_width);
        for (const Face& f : faces) {
            const TriangleCorners& c = f.corners;
            if (!through_blocks)
                draw_flat_triangle(c.p[0], c.p[1], c.p[2], c.z[0], c.z[1], c.z[2], flat_colour_of(f), tile, s.target(),
                                   width);
            else if (!flat_triangle_hidden(c, s.target(), blocks))
                draw_flat_triangle(c, flat_colour_of(f), tile, s.target(), blocks, width);
        }
    }
    return s;
}

// Random faces, repeated with another colour now and then (equal depths: the earlier keeps
// its pixels), and tall slivers whose edge steps drift furthest from the exact lines.
std::vector<Face> random_flat_faces(uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<Face> faces;
    for (const ShapeCase& shape : random_shapes(seed, 30, wide_width, wide_height)) faces.push_back(face_of(shape, seed));
    // pick covers only the 30 random shapes pushed first, so a twin never copies a sliver or
    // another twin.
    std::uniform_int_distribution<int> x(-30, wide_width + 30), depth(-3000, 3000), nudge(-3, 3), pick(0, 29);
    for (int i = 0; i < 10; ++i) {
        int column = x(random), base = depth(random);
        // A sliver runs from row -40 to row 70, far beyond the 30 visible rows, but is only a few
        // pixels wide. Its corner depths differ by 3 at most from the base.
        ShapeCase sliver{"sliver",
                         {{static_cast<int16_t>(column), -40},
                          {static_cast<int16_t>(column + nudge(random)), static_cast<int16_t>(wide_height + 40)},
                          {static_cast<int16_t>(column + 1 + nudge(random)), 5}},
                         {static_cast<int16_t>(base), static_cast<int16_t>(base + nudge(random)),
                          static_cast<int16_t>(base + nudge(random))}};
        faces.push_back(face_of(sliver, seed + i));
        Face twin = faces[static_cast<std::size_t>(pick(random))];
        // Blue of corner 0 is part of the flat colour, so the twin is sure to look different, and
        // the XOR keeps it within 0 to 255. The twin comes later in the list at the same depths,
        // so it must lose to the original wherever that one drew.
        twin.colours[0].blue ^= 0x55;
        faces.push_back(twin);
    }
    return faces;
}

TEST(FlatDepthBlocks, GiveTheFrameAndDepthOfDrawingEveryFace) {
    // Where four lanes are the widest, both passes use the same width.
    for (ShadingLanes width : {ShadingLanes::four, widest_shading_lanes()})
        for (uint32_t seed = 1; seed <= 60; ++seed) {
            std::vector<Face> faces = random_flat_faces(seed);
            for (int rows : {wide_height, 8, 5, 1}) {
                std::vector<Band> tiles;
                // Cuts the 30 rows into consecutive tiles; with 8 rows each they are 0-7, 8-15,
                // 16-23 and 24-29.
                for (int y = 0; y < wide_height; y += rows) tiles.push_back(band_rows(y, std::min(y + rows, wide_height)));
                EXPECT_TRUE(flat_drawn(faces, tiles, true, width) == flat_drawn(faces, tiles, false, width))
                    << "seed " << seed << ", tiles of " << rows << " rows";
            }
        }
}

// A face behind every stored depth it could reach is hidden; one pixel nearer, it is not.
TEST(FlatDepthBlocks, AFaceIsHiddenOnlyWhereItDrawsNothing) {
    IntegerSurface s(wide_width, wide_height);
    // Every cell gets a depth nearer than the face, so no pixel of it could pass the depth test.
    std::fill(s.depth(), s.depth() + wide_width * wide_height, 8 * 1024);
    TriangleCorners behind{{{3, 3}, {20, 4}, {9, 20}}, {10, 11, 12}};
    DepthBlocks blocks;
    start_depth_blocks(blocks, band_rows(0, wide_height), wide_width);
    EXPECT_TRUE(flat_triangle_hidden(behind, s.target(), blocks));
    // Pixel (10, 10) lies inside the triangle, whose edges cross row 10 near columns 5 and 16.
    // Opening this single cell must be enough to make the face visible.
    s.depth_at(10, 10) = far_depth;
    // The depth was changed directly, not by a draw that was given the blocks, so they are started
    // again before the next question.
    start_depth_blocks(blocks, band_rows(0, wide_height), wide_width);
    EXPECT_FALSE(flat_triangle_hidden(behind, s.target(), blocks));
}

}  // namespace
}  // namespace veltrana::testing
