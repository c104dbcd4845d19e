/*
 * Checks the Gouraud and Gouraud-textured triangle routines bit for bit, pixels and depth, against
 * slow reference painters. A reference sorts the corners by row, walks two edges down the triangle
 * and fills one span per row, taking pixel i straight from the span's start instead of adding a
 * step i times. The expect helpers draw one shape with the routine and with its reference on two
 * fresh surfaces and compare them whole. Shapes come from a fixed table, a seeded generator and a
 * list of long spans. Other tests compare row tiles with a whole band, or check literal colours
 * and depths without a reference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "raster/raster.h"
#include "tests/raster/integer_surface.h"

namespace veltrana::testing {
namespace {

// ---- pixel-by-pixel references, written straight from the rules, pixel i by multiplication ----

struct RefVertex {
    // c holds blue, green, red in that order, so channel k ends up in bits 8k to 8k + 7 of the
    // pixel.
    int x, y, z, u, v, c[3];
};

// Sorts the corners by y in place. Only the second swap asks for another pass, because only it can
// put a smaller y into v[1] and upset the first pair. The comparisons are strict, so corners on
// the same row keep their given order; that order decides which one starts the long edge.
void ref_sort(RefVertex (&v)[3]) {
    bool again = true;
    while (again) {
        again = false;
        if (v[0].y > v[1].y) std::swap(v[0], v[1]);
        if (v[1].y > v[2].y) std::swap(v[1], v[2]), again = true;
    }
}

int clamp255(int c) { return c < 0 ? 0 : (c > 255 ? 255 : c); }
// Wraps a corner difference to 16 bits. Depths of -32000 and 32000 differ by 64000, which becomes
// -1536, so the edge then slopes the other way; the references need this to reproduce the rule for
// deep triangles.
int16_t as_word(int d) { return static_cast<int16_t>(d); }

// Modes 0 and 2.
struct GouraudRef {
    IntegerSurface& s;
    Band band;
    struct Acc {
        int x, z, c[3];
    };
    struct Edge {
        Acc at, step;
    };
    // Start values and steps carry 8 fraction bits. The reciprocal r has 15, so the shift by 7
    // leaves 8: for dx = 10 and dy = 4, r is 8192 and the step is 81920 >> 7 = 640, or 2.5 * 256.
    // The reciprocal is cut to an integer first, so dy = 3 gives 853 from r = 10922, and negative
    // products floor.
    static Edge edge(const RefVertex& a, const RefVertex& b) {
        Edge e{{a.x << 8, a.z * 256, {a.c[0] << 8, a.c[1] << 8, a.c[2] << 8}}, {}};
        int dy = b.y - a.y;
        // A level edge keeps zero steps, which avoids dividing by 0. It covers no rows, so its
        // start value is not used for a span either.
        if (dy == 0) return e;
        int r = 32768 / dy;
        e.step.x = (as_word(b.x - a.x) * r) >> 7;
        e.step.z = (as_word(b.z - a.z) * r) >> 7;
        for (int k = 0; k < 3; ++k) e.step.c[k] = (as_word(b.c[k] - a.c[k]) * r) >> 7;
        return e;
    }
    static void step(Edge& e) {
        e.at.x += e.step.x, e.at.z += e.step.z;
        for (int k = 0; k < 3; ++k) e.at.c[k] += e.step.c[k];
    }
    // Fills the pixels from the smaller x up to but not including the larger; a and b may come in
    // either order.
    void span(int y, const Acc& a, const Acc& b) {
        if (y < band.row_start || y >= band.row_end) return;
        int xl = a.x >> 8, xr = b.x >> 8, zl = a.z, zr = b.z;
        int cl[3], cr[3];
        // Colours drop to whole levels before the gradient is taken, while depth keeps its 8
        // fraction bits.
        for (int k = 0; k < 3; ++k) cl[k] = a.c[k] >> 8, cr[k] = b.c[k] >> 8;
        if (xl > xr) {
            std::swap(xl, xr), std::swap(zl, zr);
            for (int k = 0; k < 3; ++k) std::swap(cl[k], cr[k]);
        }
        // An empty span has to leave before the division below. The right end is exclusive, so xr
        // <= 0 means nothing reaches column 0.
        if (xl == xr || xl >= s.width || xr <= 0) return;
        int r = 32768 / (xr - xl);
        // The depth difference already has 8 fraction bits, and times r it can exceed 32 bits,
        // hence the 64-bit product.
        int zs = static_cast<int>((int64_t{zr} - zl) * r >> 15);
        int cs[3];
        // Gives a colour step with 8 fraction bits: 0 to 255 over 10 pixels has r = 3276 and a
        // step of 835380 >> 7 = 6526, so the last pixel, i = 9, shows 58734 >> 8 = 229.
        for (int k = 0; k < 3; ++k) cs[k] = ((cr[k] - cl[k]) * r) >> 7;
        if (xl <= 0) {
            int k = -xl;
            zl += zs * k;
            // The skipped part of the ramp is floored to a whole level: a step of 100 over 5
            // clipped pixels adds 500 >> 8 = 1 and drops the rest. Depth above moves by the full
            // product. Computing the colour from the unclipped start would give different pixels.
            for (int c = 0; c < 3; ++c) cl[c] += (cs[c] * k) >> 8;
            xl = 0;
        }
        xr = std::min(xr, s.width);
        for (int i = 0; xl + i < xr; ++i) {
            int z = zl + i * zs;
            // The stored word is compared as signed because depths may be negative. Equal depth
            // fails, so the earlier pixel stays.
            if (z >= static_cast<int32_t>(s.depth_at(xl + i, y))) continue;
            s.depth_at(xl + i, y) = static_cast<uint32_t>(z);
            uint32_t pixel = 0;
            // The shift floors before the clamp. A fall from 1 to 0 over 300 pixels has r = 109
            // and a step of -109 >> 7 = -1; at i = 299 the sum is 256 - 299 = -43, which floors to
            // -1 and clamps to 0.
            for (int c = 0; c < 3; ++c) pixel |= static_cast<uint32_t>(clamp255((cl[c] * 256 + i * cs[c]) >> 8)) << (8 * c);
            s.pixel(xl + i, y) = pixel;
        }
    }
    // Edge b runs from the top corner to the bottom one. Its partner is edge a down to the middle
    // corner's row, then edge c. The bottom corner's own row is not drawn.
    void draw(RefVertex (&v)[3]) {
        ref_sort(v);
        if (v[2].y <= band.row_start || v[0].y >= band.row_end) return;
        Edge b = edge(v[0], v[2]), a = edge(v[0], v[1]);
        // Both edges step on rows outside the band too, where span returns at once. The values on
        // a row therefore do not depend on where the band starts.
        for (int y = v[0].y; y < v[1].y; ++y) span(y, b.at, a.at), step(b), step(a);
        // The lower edge starts afresh from the middle corner, discarding the rounding gathered
        // along a, while b carries on from where it stopped.
        Edge c = edge(v[1], v[2]);
        for (int y = v[1].y; y < v[2].y; ++y) span(y, b.at, c.at), step(b), step(c);
    }
};

// Mode 6.
struct GouraudTexturedRef {
    IntegerSurface& s;
    Band band;
    const std::vector<uint32_t>& texture;
    static constexpr int n = 7;  // x, u, v, z, blue, green, red
    struct Edge {
        int at[n], step[n];
    };
    static void values(const RefVertex& a, int (&out)[n]) {
        int in[n] = {a.x, a.u, a.v, a.z, a.c[0], a.c[1], a.c[2]};
        std::copy(in, in + n, out);
    }
    // Steps come from a direct integer division that truncates toward zero, not from a reciprocal
    // and a shift: -10 pixels over 3 rows is -2560 / 3 = -853, where flooring would give -854.
    static Edge edge(const RefVertex& a, const RefVertex& b) {
        int from[n], to[n];
        values(a, from), values(b, to);
        Edge e{};
        int dy = b.y - a.y;
        for (int i = 0; i < n; ++i) {
            // Entry 3 is depth, which has 7 fraction bits in this mode; the other entries have 8.
            int scale = i == 3 ? 128 : 256;
            e.at[i] = from[i] * scale;
            e.step[i] = dy == 0 ? 0 : as_word(to[i] - from[i]) * scale / dy;
        }
        return e;
    }
    static void step(Edge& e) {
        for (int i = 0; i < n; ++i) e.at[i] += e.step[i];
    }
    void span(int y, const int (&a)[n], const int (&b)[n]) {
        if (y < band.row_start || y >= band.row_end) return;
        int l[n], r[n];
        std::copy(a, a + n, l), std::copy(b, b + n, r);
        // Only x becomes whole here. Coordinates, depth and colours take their fractions into the
        // division, unlike in the untextured reference.
        l[0] >>= 8, r[0] >>= 8;
        if (l[0] > r[0]) std::swap(l, r);
        if (l[0] == r[0] || l[0] >= s.width || r[0] <= 0) return;
        int st[n];
        for (int i = 1; i < n; ++i) st[i] = (r[i] - l[i]) / (r[0] - l[0]);
        if (l[0] <= 0) {
            // Starts at 1 because l[0] is still needed as the clip distance; it becomes 0 only
            // after the loop. The full products are added, with no flooring of colours.
            for (int i = 1; i < n; ++i) l[i] += st[i] * -l[0];
            l[0] = 0;
        }
        int xr = std::min(r[0], s.width);
        for (int i = 0; l[0] + i < xr; ++i) {
            int x = l[0] + i;
            int z = l[3] + i * st[3];
            if (z >= static_cast<int32_t>(s.depth_at(x, y))) continue;
            int u = l[1] + i * st[1], v = l[2] + i * st[2];
            // Row and column form one index that wraps over the whole map, so a column past 511
            // runs into the next row. For (600, 530) it is 271960 - 262144 = 9816, which is row
            // 19, column 88. Adding 262144 before the second remainder makes negative indices
            // positive.
            int index = (((v >> 8) * 512 + (u >> 8)) % 262144 + 262144) % 262144;
            uint32_t texel = texture[index];
            s.depth_at(x, y) = static_cast<uint32_t>(z);
            uint32_t pixel = 0;
            for (int c = 0; c < 3; ++c) {
                int colour = clamp255((l[4 + c] + i * st[4 + c]) >> 8);
                // Dividing by 256 instead of 255 means a full texel channel darkens slightly: 255
                // * 200 >> 8 is 199. The top byte of the pixel stays 0.
                pixel |= ((((texel >> (8 * c)) & 0xFF) * static_cast<uint32_t>(colour)) >> 8) << (8 * c);
            }
            s.pixel(x, y) = pixel;
        }
    }
    void draw(RefVertex (&v)[3]) {
        ref_sort(v);
        if (v[2].y <= band.row_start || v[0].y >= band.row_end) return;
        Edge b = edge(v[0], v[2]), a = edge(v[0], v[1]);
        for (int y = v[0].y; y < v[1].y; ++y) span(y, b.at, a.at), step(b), step(a);
        Edge c = edge(v[1], v[2]);
        for (int y = v[1].y; y < v[2].y; ++y) span(y, b.at, c.at), step(b), step(c);
    }
};

// ---- inputs ----

// Colours at the extremes of the channels, so interpolation floors below 0 and the clamp shows.
constexpr VertexColour case_colours[3] = {{0, 255, 17}, {255, 0, 200}, {128, 255, 0}};
// Texture coordinates reaching past the map's last texel, so lookups wrap.
const MapCoord case_coords[3] = {coord(0, 5), coord(511, 40), coord(600, 530)};

TriangleCorners corners_of(const ShapeCase& c) { return {{c.p[0], c.p[1], c.p[2]}, {c.z[0], c.z[1], c.z[2]}}; }

void ref_vertices(const ShapeCase& c, const VertexColour (&colours)[3], const MapCoord (&coords)[3],
                  RefVertex (&v)[3]) {
    // Unpacks u from the low 16 bits of a coordinate and v from the high 16, the layout that
    // coord() packs.
    for (int k = 0; k < 3; ++k)
        v[k] = {c.p[k].x, c.p[k].y, c.z[k], static_cast<int>(coords[k] & 0xFFFF), static_cast<int>(coords[k] >> 16),
                {colours[k].blue, colours[k].green, colours[k].red}};
}

const std::vector<uint32_t>& test_texture() {
    static const std::vector<uint32_t> texture = random_texels(7);
    return texture;
}

// Upper half, lower half and whole view. A shape crossing the middle row thus has its edges walked
// through rows that lie outside the band.
const Band bands[] = {band_rows(0, view_height / 2), band_rows(view_height / 2, view_height),
                      band_rows(0, view_height)};


// The texture coordinates passed on here only fill the vertex; this reference does not read u or
// v.
void expect_gouraud_matches_rule(const ShapeCase& shape) {
    for (const Band& band : bands) {
        IntegerSurface drawn(view_width, view_height), expected(view_width, view_height);
        draw_gouraud_triangle(corners_of(shape), case_colours, band, drawn.target());
        RefVertex v[3];
        ref_vertices(shape, case_colours, case_coords, v);
        GouraudRef{expected, band}.draw(v);
        EXPECT_TRUE(drawn == expected) << "rows " << band.row_start << ".." << band.row_end;
        // Equality already covers the guard words, but this line tells a write outside the buffer
        // from a wrong pixel.
        EXPECT_TRUE(drawn.guards_intact());
    }
}

void expect_gouraud_textured_matches_rule(const ShapeCase& shape) {
    for (const Band& band : bands) {
        IntegerSurface drawn(view_width, view_height), expected(view_width, view_height);
        draw_gouraud_textured_triangle(corners_of(shape), case_colours, case_coords, test_texture().data(), band,
                                       drawn.target());
        RefVertex v[3];
        ref_vertices(shape, case_colours, case_coords, v);
        GouraudTexturedRef{expected, band, test_texture()}.draw(v);
        EXPECT_TRUE(drawn == expected) << "rows " << band.row_start << ".." << band.row_end;
        EXPECT_TRUE(drawn.guards_intact());
    }
}

class GouraudShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(GouraudShapes, GouraudMatchesThePixelByPixelRuleInEveryBand) { expect_gouraud_matches_rule(GetParam()); }

TEST_P(GouraudShapes, GouraudTexturedMatchesThePixelByPixelRuleInEveryBand) {
    expect_gouraud_textured_matches_rule(GetParam());
}

// Random depths span the full 16-bit range, so many corner differences wrap. The trace prints the
// corners because these shapes all share the name "random".
TEST(GouraudFamily, SeededRandomTrianglesMatchThePixelByPixelRules) {
    for (const ShapeCase& shape : random_shapes(2024, 300)) {
        SCOPED_TRACE(::testing::Message() << "corners (" << shape.p[0].x << ", " << shape.p[0].y << "), ("
                                          << shape.p[1].x << ", " << shape.p[1].y << "), (" << shape.p[2].x << ", "
                                          << shape.p[2].y << ")");
        expect_gouraud_matches_rule(shape);
        expect_gouraud_textured_matches_rule(shape);
    }
}

// Compares the routine with itself, once over the whole band and once over short tiles. A result
// that depended on the first row of the band would show here.
TEST_P(GouraudShapes, RowTilesOfABandDrawTheBandsBits) {
    TriangleCorners corners = corners_of(GetParam());
    for (const Band& band : bands) {
        expect_tiles_match_band([&](IntegerSurface& s, const Band& rows) {
            draw_gouraud_triangle(corners, case_colours, rows, s.target());
        }, band, "gouraud");
        expect_tiles_match_band([&](IntegerSurface& s, const Band& rows) {
            draw_gouraud_textured_triangle(corners, case_colours, case_coords, test_texture().data(), rows, s.target());
        }, band, "gouraud textured");
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, GouraudShapes, ::testing::ValuesIn(shape_cases()),
                         [](const auto& info) { return case_name(info.param); });

// ---- spans of many groups ----

// Wider than the case table's view and not a multiple of eight: spans of hundreds of pixels,
// left clips of thousands, ends meeting the row's end with less room than a group.
constexpr int long_width = 301, long_height = 40;

std::vector<ShapeCase> long_span_shapes() {
    // In far_left_clip the depth difference from 20000 to -20000 is -40000 and wraps to 25536. In
    // steep_colour_ramp the first two corners share row 0, so the first span is the full 301
    // pixels.
    return {
        {"long_rows", {{-5, 0}, {long_width + 20, 3}, {2, long_height - 1}}, {-300, 900, 40}},
        {"far_left_clip", {{-3000, 2}, {250, 10}, {-2500, 38}}, {20000, -20000, 5}},
        {"to_the_row_end", {{40, 1}, {long_width - 1, 20}, {long_width - 3, 39}}, {7, -7, 0}},
        {"past_the_row_end", {{100, 0}, {long_width + 700, 19}, {150, 39}}, {-100, 100, -100}},
        {"steep_colour_ramp", {{0, 0}, {long_width, 0}, {0, long_height}}, {0, 0, 0}},
    };
}

// Extreme channels, so long ramps floor below 0 and the clamps show in every group.
constexpr VertexColour ramp_colours[3] = {{255, 0, 255}, {0, 255, 1}, {3, 254, 128}};

class GouraudLongSpans : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(GouraudLongSpans, MatchThePixelByPixelRuleAtBothWidthsInRowTiles) {
    const std::vector<ShadingLanes> widths = widest_shading_lanes() == ShadingLanes::eight
                                                 ? std::vector{ShadingLanes::four, ShadingLanes::eight}
                                                 : std::vector{ShadingLanes::four};
    RefVertex v[3];
    // The reference is drawn once over all rows, and each lane count and tile height is held to
    // that one picture.
    ref_vertices(GetParam(), ramp_colours, case_coords, v);
    IntegerSurface expected(long_width, long_height);
    GouraudRef{expected, band_rows(0, long_height)}.draw(v);
    for (ShadingLanes width : widths)
        for (int tile_rows : {long_height, 7, 3, 1}) {
            IntegerSurface drawn(long_width, long_height);
            // The last tile is cut to the surface: with 7 rows per tile, the sixth covers rows 35
            // to 39.
            for (int y = 0; y < long_height; y += tile_rows)
                draw_gouraud_triangle(corners_of(GetParam()), ramp_colours,
                                      band_rows(y, std::min(y + tile_rows, long_height)), drawn.target(), width);
            EXPECT_TRUE(drawn == expected) << (width == ShadingLanes::eight ? "eight" : "four") << " lanes, tiles of "
                                           << tile_rows << " rows";
            EXPECT_TRUE(drawn.guards_intact());
        }
}

INSTANTIATE_TEST_SUITE_P(Shapes, GouraudLongSpans, ::testing::ValuesIn(long_span_shapes()),
                         [](const auto& info) { return case_name(info.param); });

// ---- what the pictures must show ----

const TriangleCorners wide{{{1, 1}, {22, 3}, {4, 18}}, {50, -20, 10}};

TEST(GouraudTriangle, OneColourAtEveryCornerFillsWithExactlyThatColour) {
    IntegerSurface s(view_width, view_height, 0);
    const VertexColour same{37, 201, 255};
    draw_gouraud_triangle(wide, {same, same, same}, band_rows(0, view_height), s.target());
    // Guards the loop below, which would pass on an empty picture because it skips pixels still at
    // far_depth.
    ASSERT_GT(s.drawn_pixels(), 100);
    for (int i = 0; i < view_width * view_height; ++i)
        if (s.depth()[i] != far_depth) {
            // The channels are 37 = 0x25 in the low byte, 201 = 0xC9 and 255 = 0xFF. With equal
            // corners the steps are 0, so no rounding can move them.
            EXPECT_EQ(s.pixels()[i], 0x00FFC925u) << i;
        }
}

TEST(GouraudTriangle, DepthIsStoredTimes256AndEqualDepthDoesNotDraw) {
    const TriangleCorners flat{{{0, 0}, {24, 0}, {0, 20}}, {9, 9, 9}};
    IntegerSurface s(view_width, view_height);
    draw_gouraud_triangle(flat, {{10, 10, 10}, {10, 10, 10}, {10, 10, 10}}, band_rows(0, view_height), s.target());
    EXPECT_EQ(s.depth_at(2, 2), 9u * 256);
    // The second triangle has the same depth at each pixel, so the first colour, 10 or 0x0A per
    // channel, must remain.
    draw_gouraud_triangle(flat, {{99, 99, 99}, {99, 99, 99}, {99, 99, 99}}, band_rows(0, view_height), s.target());
    EXPECT_EQ(s.pixel(2, 2), 0x000A0A0Au);
}

TEST(GouraudTexturedTriangle, WhiteTexelShowsTheColourScaledBy255Over256AndBlackCornersGiveBlack) {
    std::vector<uint32_t> white(512 * 512, 0xFFFFFFFFu);
    const VertexColour colour{200, 100, 255};
    IntegerSurface lit(view_width, view_height), dark(view_width, view_height);
    const MapCoord coords[3] = {coord(3, 4), coord(100, 9), coord(40, 300)};
    draw_gouraud_textured_triangle(wide, {colour, colour, colour}, coords, white.data(), band_rows(0, view_height),
                                   lit.target());
    draw_gouraud_textured_triangle(wide, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, coords, test_texture().data(),
                                   band_rows(0, view_height), dark.target());
    ASSERT_GT(lit.drawn_pixels(), 100);
    for (int i = 0; i < view_width * view_height; ++i) {
        if (lit.depth()[i] == far_depth) continue;
        // 200 * 255 >> 8 = 199, 100 * 255 >> 8 = 99 and 255 * 255 >> 8 = 254.
        EXPECT_EQ(lit.pixels()[i], (199u) | (99u << 8) | (254u << 16)) << i;
        EXPECT_EQ(dark.pixels()[i], 0u) << i;
        // Colour and texture take no part in the depth, so the two pictures must store the same
        // values.
        EXPECT_EQ(lit.depth()[i], dark.depth()[i]);
    }
}

TEST(GouraudTexturedTriangle, DepthIsStoredTimes128) {
    const TriangleCorners flat{{{0, 0}, {24, 0}, {0, 20}}, {-9, -9, -9}};
    IntegerSurface s(view_width, view_height);
    const MapCoord coords[3] = {coord(0, 0), coord(0, 0), coord(0, 0)};
    draw_gouraud_textured_triangle(flat, case_colours, coords, test_texture().data(), band_rows(0, view_height),
                                   s.target());
    // Depth words are unsigned in storage, so the cast is needed to read back -1152.
    EXPECT_EQ(static_cast<int32_t>(s.depth_at(2, 2)), -9 * 128);
}

}  // namespace
}  // namespace veltrana::testing
