/*
 * Checks the map-drawing triangle members of the rasterizer against a slow integer reference that
 * walks edges row by row and computes each pixel of a span separately. A table pairs each drawing
 * call with its rounding rules, its pixel formula and its coordinate layout; the comparison draws
 * a shape through both into fresh surfaces and requires equal results and intact guards. Shapes
 * come from a fixed table, from seeded generators and from extreme cases built here. Further tests
 * compare lane widths with each other, or work out by hand what a picture must contain.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "raster/raster.h"
#include "tests/raster/integer_surface.h"

namespace veltrana::testing {
namespace {

// ---- a pixel-by-pixel reference of the map members, pixel i by multiplication ----

constexpr int max_values = 8;  // x, z, then (u, v) pairs

// Keeps the low 16 bits as a signed word, so a corner difference outside the word range wraps:
// 32767 stays, 32768 becomes -32768 and 65535 becomes -1. The edge rules depend on this wrap for
// corners that lie far apart.
int16_t as_word(int d) { return static_cast<int16_t>(d); }
// Follows the current rounding mode, by default ties to even: 2.5 gives 2 and 3.5 gives 4. Adding
// a half and truncating would differ on such ties.
int nearest(float f) { return static_cast<int>(std::nearbyint(f)); }
// The remainder takes the sign of the dividend, so the size is added and the remainder taken
// again: -1 gives 262143, the last texel of a 512 by 512 map.
int wrapped(int index) { return ((index % 262144) + 262144) % 262144; }
// Coordinates carry eight fraction bits; the shifts floor them. The wrap applies to the combined
// index, not to u and v separately, so u = 512 in row 0 reads texel 0 of row 1.
int texel_at(int u, int v) { return wrapped((v >> 8) * 512 + (u >> 8)); }

// The arithmetic in which the members differ; MapRef supplies the walk they share. Slot i is 0 for
// x, 1 for z, then the coordinates.
struct MapRule {
    int values;
    // Receives the corner difference in whole units and returns the change per row in 1/256 units.
    std::function<int(int i, int difference, int dy)> edge_step;
    // Receives a difference already in 1/256 units and the unclipped span length in pixels, which
    // is never zero.
    std::function<int(int i, int difference, int length)> span_step;
    // Must not read value[0]: the span loop leaves x unset there.
    std::function<uint32_t(const int* value)> pixel;
};

// Integer division truncates toward zero: a difference of -10 over 3 rows gives -2560 / 3 = -853,
// not -854.
int truncated_edge(int, int d, int dy) { return as_word(d) * 256 / dy; }
int truncated_span(int, int d, int length) { return d / length; }
// x and z step as in truncated_edge, while coordinates are scaled by 255 and multiplied by a
// rounded reciprocal. The product is rounded separately from the reciprocal, so replacing it with
// a single division could change the last bit. For d = 10 and dy = 4 it is 2550 * 0.25 = 637.5,
// which rounds to 638, where the truncated rule gives 640.
int reciprocal_edge(int i, int d, int dy) {
    return i < 2 ? as_word(d) * 256 / dy : nearest(static_cast<float>(as_word(d) * 255) * (1.0f / static_cast<float>(dy)));
}
// Depth truncates and coordinates round: a difference of 7 over 4 pixels steps depth by 1 but a
// coordinate by 2.
int coordinate_span(int i, int d, int length) {
    return i < 2 ? d / length : nearest(static_cast<float>(d) / static_cast<float>(length));
}
// Here x and z are scaled by 255 too, so the outline itself shifts: an edge moving 10 columns in
// 10 rows steps 255 per row, and after one row it is still in column 0 rather than 1.
int scaled_edge(int, int d, int dy) { return nearest(static_cast<float>(as_word(d) * 255) / static_cast<float>(dy)); }
int rounded_span(int, int d, int length) { return nearest(static_cast<float>(d) / static_cast<float>(length)); }

// Holds references to the surface and the rule, so both must outlive it.
struct MapRef {
    IntegerSurface& s;
    Band band;
    const MapRule& rule;
    struct Vertex {
        int y;
        int value[max_values];
    };
    // Current values and their change per row, both in 1/256 units.
    struct Edge {
        int at[max_values], step[max_values];
    };
    // An edge without height gets zero steps, which avoids dividing by zero; draw never walks such
    // an edge.
    Edge edge(const Vertex& a, const Vertex& b) const {
        Edge e{};
        int dy = b.y - a.y;
        for (int i = 0; i < rule.values; ++i) {
            e.at[i] = a.value[i] * 256;
            e.step[i] = dy == 0 ? 0 : rule.edge_step(i, b.value[i] - a.value[i], dy);
        }
        return e;
    }
    void step(Edge& e) const {
        for (int i = 0; i < rule.values; ++i) e.at[i] += e.step[i];
    }
    // Covers columns from the left edge up to but not including the right one.
    void span(int y, const Edge& a, const Edge& b) {
        // Only the drawing is skipped outside the band. The caller still steps the edges, so a row
        // gets the same values whichever band contains it.
        if (y < band.row_start || y >= band.row_end) return;
        const Edge *l = &a, *r = &b;
        // Compares whole columns, as the edges may arrive in either order.
        if ((l->at[0] >> 8) > (r->at[0] >> 8)) std::swap(l, r);
        int xl = l->at[0] >> 8, xr = r->at[0] >> 8;
        // Equal columns mean an empty span, and leaving here also keeps the length passed to
        // span_step above zero.
        if (xl == xr || xl >= s.width || xr <= 0) return;
        int start[max_values], st[max_values];
        for (int i = 1; i < rule.values; ++i) {
            st[i] = rule.span_step(i, r->at[i] - l->at[i], xr - xl);
            // A span starting left of the view advances its values to column 0: with xl = -3,
            // three steps are added.
            start[i] = l->at[i] + (xl < 0 ? st[i] * -xl : 0);
        }
        // Clipping has to follow the loop above, which needs the original left column and the full
        // length.
        xl = std::max(xl, 0);
        xr = std::min(xr, s.width);
        for (int i = 0; xl + i < xr; ++i) {
            int value[max_values];
            for (int k = 1; k < rule.values; ++k) value[k] = start[k] + i * st[k];
            // The depth test is signed and strict, so at equal depth the earlier pixel stays.
            if (value[1] >= static_cast<int32_t>(s.depth_at(xl + i, y))) continue;
            // Depth is stored before the colour is worked out, whatever colour results, including
            // the zero of a lookup off the map.
            s.depth_at(xl + i, y) = static_cast<uint32_t>(value[1]);
            s.pixel(xl + i, y) = rule.pixel(value);
        }
    }
    // Sorts the caller's corners in place by row; equal rows are not swapped. Another pass is
    // needed only when the second swap may have brought a smaller row to the middle: rows 3, 2, 1
    // become 2, 1, 3 and then 1, 2, 3.
    void draw(Vertex (&v)[3]) {
        bool again = true;
        while (again) {
            again = false;
            if (v[0].y > v[1].y) std::swap(v[0], v[1]);
            if (v[1].y > v[2].y) std::swap(v[1], v[2]), again = true;
        }
        // The bottom corner's row is itself not drawn, hence <= on the first test.
        if (v[2].y <= band.row_start || v[0].y >= band.row_end) return;
        Edge b = edge(v[0], v[2]), a = edge(v[0], v[1]);
        // Walking starts at the top corner even when the band begins lower, because the values are
        // sums of rounded steps.
        for (int y = v[0].y; y < v[1].y; ++y) span(y, b, a), step(b), step(a);
        // The long edge b carries its accumulated value on into the lower half, while the short
        // edge restarts exactly at the middle corner.
        Edge c = edge(v[1], v[2]);
        for (int y = v[1].y; y < v[2].y; ++y) span(y, b, c), step(b), step(c);
    }
};

// Multiplies the low three bytes and drops eight bits, so 255 times 255 gives 254. The top byte of
// the result is zero.
uint32_t product(uint32_t a, uint32_t b) {
    uint32_t p = 0;
    for (int c = 0; c < 3; ++c) p |= ((((a >> (8 * c)) & 255) * ((b >> (8 * c)) & 255)) >> 8) << (8 * c);
    return p;
}

// The environment texel displaced by the bump slopes at the bump coordinate (values bu, bu + 1);
// rows from the environment u (values eu), columns from its v.
bool displaced(const int* value, int bu, int eu, const std::vector<uint8_t>& bump,
               const std::vector<uint32_t>& environment, uint32_t& texel) {
    // Neighbours are found by offsetting the flat index, so the left neighbour of a row's first
    // texel is the last texel of the row before.
    int b = (value[bu + 1] >> 8) * 512 + (value[bu] >> 8);
    auto h = [&](int i) { return static_cast<int>(bump[wrapped(i)]); };
    // A slope is the height before minus the height after: heights falling to the right move the
    // column up, rising ones move it down.
    int column = (value[eu + 1] >> 8) + h(b - 1) - h(b + 1);
    int row = (value[eu] >> 8) + h(b - 512) - h(b + 512);
    // Unlike the bump index, the displaced position does not wrap. On failure texel is left as it
    // was, so callers must choose the colour themselves.
    if (column < 0 || column > 511 || row < 0 || row > 511) return false;
    texel = environment[row * 512 + column];
    return true;
}

// ---- inputs ----

// Coordinates up to the map's last texel; the bump member's slopes push some lookups off it.
const MapCoord texture_coords[3] = {coord(0, 511), coord(511, 0), coord(250, 260)};
const MapCoord environment_coords[3] = {coord(3, 500), coord(511, 8), coord(255, 255)};

TriangleCorners corners_of(const ShapeCase& c) { return {{c.p[0], c.p[1], c.p[2]}, {c.z[0], c.z[1], c.z[2]}}; }

// One row of the comparison. The slots filled by corner_coords must agree with the indices the
// rule's pixel function reads and with the order of coordinates passed in draw.
struct Member {
    const char* name;
    MapRule rule;
    std::function<void(const TriangleCorners&, const Band&, IntegerSurface&)> draw;
    std::function<void(const ShapeCase&, int k, int (&value)[max_values])> corner_coords;
};

// Fills from slot 2, after x and z, with u from the low half and v from the high half of each
// coordinate. The array has room for at most three pairs.
void put_pairs(int (&value)[max_values], std::initializer_list<MapCoord> coords) {
    int i = 2;
    for (MapCoord c : coords) value[i++] = static_cast<int>(c & 0xFFFF), value[i++] = static_cast<int>(c >> 16);
}

// The static table keeps each rule alive for the MapRef that refers to it. The textured entry must
// stay first, since the deep triangle test takes its rule by index 0.
const std::vector<Member>& members() {
    static const std::vector<Member> all = {
        {"textured",
         {4, truncated_edge, truncated_span, [](const int* v) { return maps().texture[texel_at(v[2], v[3])]; }},
         [](const TriangleCorners& t, const Band& band, IntegerSurface& s) {
             draw_textured_triangle(t, texture_coords, maps().texture.data(), band, s.target());
         },
         [](const ShapeCase&, int k, int (&value)[max_values]) { put_pairs(value, {texture_coords[k]}); }},
        {"textured_four_lanes",
         {4, truncated_edge, truncated_span, [](const int* v) { return maps().texture[texel_at(v[2], v[3])]; }},
         [](const TriangleCorners& t, const Band& band, IntegerSurface& s) {
             draw_textured_triangle(t, texture_coords, maps().texture.data(), band, s.target(), ShadingLanes::four);
         },
         [](const ShapeCase&, int k, int (&value)[max_values]) { put_pairs(value, {texture_coords[k]}); }},
        {"bump",
         {6, reciprocal_edge, coordinate_span,
          [](const int* v) {
              // A displaced texel keeps its own top byte; a lookup off the map paints zero.
              uint32_t texel = 0;
              return displaced(v, 2, 4, maps().bump, maps().environment, texel) ? texel : 0u;
          }},
         [](const TriangleCorners& t, const Band& band, IntegerSurface& s) {
             draw_bump_triangle(t, texture_coords, environment_coords, maps().bump.data(), maps().environment.data(),
                                band, s.target());
         },
         [](const ShapeCase&, int k, int (&value)[max_values]) {
             put_pairs(value, {texture_coords[k], environment_coords[k]});
         }},
        {"double_texture",
         {6, reciprocal_edge, coordinate_span,
          [](const int* v) {
              // The product leaves the top byte clear, so it is set here.
              return product(maps().environment[texel_at(v[4], v[5])], maps().texture[texel_at(v[2], v[3])]) |
                     0xFF000000u;
          }},
         [](const TriangleCorners& t, const Band& band, IntegerSurface& s) {
             draw_double_texture_triangle(t, texture_coords, environment_coords, maps().texture.data(),
                                          maps().environment.data(), band, s.target());
         },
         [](const ShapeCase&, int k, int (&value)[max_values]) {
             put_pairs(value, {texture_coords[k], environment_coords[k]});
         }},
        {"bump_texture",
         {8, scaled_edge, rounded_span,
          [](const int* v) {
              uint32_t texel = 0;
              if (!displaced(v, 2, 4, maps().bump, maps().environment, texel)) return 0u;
              return product(texel, maps().texture[texel_at(v[6], v[7])]);
          }},
         [](const TriangleCorners& t, const Band& band, IntegerSurface& s) {
             draw_bump_texture_triangle(t, texture_coords, environment_coords, texture_coords, maps().bump.data(),
                                        maps().environment.data(), maps().texture.data(), band, s.target());
         },
         [](const ShapeCase&, int k, int (&value)[max_values]) {
             // The texture coordinates appear twice: slots 2 and 3 address the bump map, slots 6
             // and 7 the texture.
             put_pairs(value, {texture_coords[k], environment_coords[k], texture_coords[k]});
         }},
    };
    return all;
}

// Two halves and the whole view; a triangle crossing the middle shows whether the lower half
// starts with correctly advanced edges.
const Band bands[] = {band_rows(0, view_height / 2), band_rows(view_height / 2, view_height),
                      band_rows(0, view_height)};

void expect_members_match_rules(const ShapeCase& shape) {
    for (const Member& member : members()) {
        for (const Band& band : bands) {
            IntegerSurface drawn(view_width, view_height), expected(view_width, view_height);
            member.draw(corners_of(shape), band, drawn);
            // Rebuilt for every band, because the reference sorts its corners in place.
            MapRef::Vertex v[3];
            for (int k = 0; k < 3; ++k) {
                v[k] = {shape.p[k].y, {shape.p[k].x, shape.z[k]}};
                // Must follow the assignment above, which zeroes the slots from 2 on.
                member.corner_coords(shape, k, v[k].value);
            }
            MapRef{expected, band, member.rule}.draw(v);
            EXPECT_TRUE(drawn == expected) << member.name << " rows " << band.row_start << ".." << band.row_end;
            EXPECT_TRUE(drawn.guards_intact()) << member.name;
        }
    }
}

class MapShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(MapShapes, EveryMemberMatchesThePixelByPixelRuleInEveryBand) { expect_members_match_rules(GetParam()); }

TEST(MapFamily, SeededRandomTrianglesMatchThePixelByPixelRules) {
    for (const ShapeCase& shape : random_shapes(811, 300)) {
        // The expectations inside name only the member and rows, so the trace adds the corners of
        // the failing triangle.
        SCOPED_TRACE(::testing::Message() << "corners (" << shape.p[0].x << ", " << shape.p[0].y << "), ("
                                          << shape.p[1].x << ", " << shape.p[1].y << "), (" << shape.p[2].x << ", "
                                          << shape.p[2].y << ")");
        expect_members_match_rules(shape);
    }
}

TEST_P(MapShapes, RowTilesOfABandDrawTheBandsBits) {
    TriangleCorners corners = corners_of(GetParam());
    for (const Member& member : members())
        for (const Band& band : bands)
            expect_tiles_match_band([&](IntegerSurface& s, const Band& rows) { member.draw(corners, rows, s); }, band,
                                    member.name);
}

INSTANTIATE_TEST_SUITE_P(Shapes, MapShapes, ::testing::ValuesIn(shape_cases()),
                         [](const auto& info) { return case_name(info.param); });

// Coordinates at the map's edges and beside them, and anywhere on it.
MapCoord random_map_coord(std::mt19937& random) {
    // Picks 0 to 7 choose an edge value and 8 to 11 any texel, so about two thirds of the
    // components lie at or beside a listed edge.
    const int edges[] = {0, 1, 2, 255, 256, 509, 510, 511};
    std::uniform_int_distribution<int> pick(0, 11), any(0, 511);
    auto component = [&] {
        int k = pick(random);
        return k < 8 ? edges[k] : any(random);
    };
    // Drawn in its own statement because the evaluation order of function arguments is
    // unspecified; two calls inside coord could swap u and v between compilers.
    int u = component();
    return coord(u, component());
}

// Both widths over views whose rows end inside a group of eight and past it, on the shape
// table and on seeded triangles with coordinates at the map's edges (where truncated steps
// can carry an index past the map, to wrap) and anywhere.
TEST(TexturedTriangle, FourAndEightLanesGiveTheSameBits) {
    if (widest_shading_lanes() != ShadingLanes::eight) GTEST_SKIP() << "this processor has no AVX2";
    std::mt19937 random(97);
    std::vector<ShapeCase> shapes = shape_cases();
    for (const ShapeCase& shape : random_shapes(905, 600)) shapes.push_back(shape);
    for (const ShapeCase& shape : shapes)
        for (auto [width, height] : {std::pair{view_width, view_height}, {13, 20}, {61, 9}}) {
            MapCoord coords[3];
            for (MapCoord& c : coords) c = random_map_coord(random);
            for (const Band& band : {band_rows(0, height), band_rows(height / 2, height)}) {
                IntegerSurface four(width, height), eight(width, height);
                draw_textured_triangle(corners_of(shape), coords, maps().texture.data(), band, four.target(),
                                       ShadingLanes::four);
                draw_textured_triangle(corners_of(shape), coords, maps().texture.data(), band, eight.target(),
                                       ShadingLanes::eight);
                EXPECT_TRUE(four == eight) << shape.name << " in a view " << width << " wide, rows from "
                                           << band.row_start;
                EXPECT_TRUE(eight.guards_intact()) << shape.name;
            }
        }
}

// Corner depths up to 32767 apart and beyond (where the span ends' depth differences may wrap
// past 2^24), spans across a wide view and edges over tens of thousands of rows beyond it, at
// both widths against the pixel-by-pixel rule.
TEST(TexturedTriangle, DeepAndLongTrianglesMatchThePixelByPixelRule) {
    // The wide view gives long spans, and its few rows keep the pixel-by-pixel reference
    // affordable.
    const int width = 1500, height = 24;
    std::vector<ShapeCase> shapes;
    for (int depth_range : {32766, 32767, 32768, 65535})
        for (int16_t far_row : {int16_t{23}, int16_t{30000}})
            shapes.push_back({"deep", {{-20, -30000}, {1510, 12}, {700, far_row}},
                              {-32768, static_cast<int16_t>(-32768 + depth_range), 0}});
    // whose spans' depth differences reach past 2^24, where single precision would round them
    shapes.push_back({"past_single_precision", {{803, -15036}, {1379, -29}, {1333, 12581}}, {-32722, 32760, 23920}});
    shapes.push_back({"past_single_precision", {{-1, -8604}, {1149, 5}, {342, 9970}}, {32726, -32743, -11943}});
    std::mt19937 random(4242);
    std::uniform_int_distribution<int> x(-100, width + 100), y(-20000, 20000), z(-32768, 32767);
    for (int i = 0; i < 60; ++i) {
        ShapeCase c{"random", {}, {}};
        for (int k = 0; k < 3; ++k) {
            // The remainder puts corner 1 within 29 rows of the top of the view, so many triangles
            // change edges near the visible rows while the other corners lie far away.
            c.p[k] = {static_cast<int16_t>(x(random)), static_cast<int16_t>(k == 1 ? y(random) % 30 : y(random))};
            c.z[k] = static_cast<int16_t>(z(random));
        }
        shapes.push_back(c);
    }
    const Band band = band_rows(0, height);
    // Where the widest width is four, the second round repeats the first.
    for (const ShapeCase& shape : shapes)
        for (ShadingLanes lanes : {ShadingLanes::four, widest_shading_lanes()}) {
            IntegerSurface drawn(width, height), expected(width, height);
            draw_textured_triangle(corners_of(shape), texture_coords, maps().texture.data(), band, drawn.target(),
                                   lanes);
            MapRef::Vertex v[3];
            for (int k = 0; k < 3; ++k) {
                v[k] = {shape.p[k].y, {shape.p[k].x, shape.z[k]}};
                put_pairs(v[k].value, {texture_coords[k]});
            }
            MapRef{expected, band, members()[0].rule}.draw(v);
            EXPECT_TRUE(drawn == expected) << shape.name << " depths " << shape.z[0] << ", " << shape.z[1] << ", "
                                           << shape.z[2] << " rows " << shape.p[0].y << ", " << shape.p[1].y << ", "
                                           << shape.p[2].y;
        }
}

// ---- what the pictures must show ----

const TriangleCorners wide{{{1, 1}, {22, 3}, {4, 18}}, {50, -20, 10}};
const Band whole_view = band_rows(0, view_height);

TEST(TexturedTriangle, ACoordinateOf512DrawsNothingAnd511Draws) {
    for (int border : {511, 512}) {
        // Six cases: corner / 2 selects the vertex and corner % 2 selects u or v, so case 3
        // changes v of vertex 1. The other component keeps its value.
        for (int corner = 0; corner < 6; ++corner) {
            MapCoord coords[3] = {coord(10, 10), coord(20, 10), coord(10, 20)};
            int u = static_cast<int>(coords[corner / 2] & 0xFFFF), v = static_cast<int>(coords[corner / 2] >> 16);
            coords[corner / 2] = corner % 2 == 0 ? coord(border, v) : coord(u, border);
            IntegerSurface s(view_width, view_height);
            draw_textured_triangle(wide, coords, maps().texture.data(), whole_view, s.target());
            EXPECT_EQ(s.drawn_pixels() > 0, border == 511) << "coordinate " << corner << " at " << border;
        }
    }
    const MapCoord negative[3] = {coord(10, 10), coord(-1, 10), coord(10, 20)};
    IntegerSurface s(view_width, view_height);
    draw_textured_triangle(wide, negative, maps().texture.data(), whole_view, s.target());
    EXPECT_EQ(s.drawn_pixels(), 0) << "a coordinate with its top bit set is out of the map";
}

// With all corners at one environment coordinate the lookups are exact, so the pictures compare bit for bit.
TEST(BumpTriangle, AFlatBumpMapShowsTheEnvironmentTransposedAndModeEightMultipliesIt) {
    // Equal heights make both slopes zero, so the varying bump coordinates have no effect on the
    // lookup.
    std::vector<uint8_t> flat(512 * 512, 90);
    const MapCoord at[3] = {coord(40, 300), coord(40, 300), coord(40, 300)};
    // The bump member takes its row from u, the textured one from v; swapping the pair makes both
    // read row 40, column 300.
    const MapCoord transposed[3] = {coord(300, 40), coord(300, 40), coord(300, 40)};
    IntegerSurface bump(view_width, view_height), environment(view_width, view_height),
        bump_texture(view_width, view_height);
    draw_bump_triangle(wide, texture_coords, at, flat.data(), maps().environment.data(), whole_view, bump.target());
    draw_textured_triangle(wide, transposed, maps().environment.data(), whole_view, environment.target());
    const MapCoord plain[3] = {coord(7, 9), coord(7, 9), coord(7, 9)};
    draw_bump_texture_triangle(wide, plain, at, plain, flat.data(), maps().environment.data(), maps().texture.data(),
                               whole_view, bump_texture.target());
    // Without this, two empty pictures would also compare equal.
    ASSERT_GT(bump.drawn_pixels(), 100);
    EXPECT_TRUE(bump == environment);
    uint32_t expected = product(maps().environment[40 * 512 + 300], maps().texture[9 * 512 + 7]);
    for (int i = 0; i < view_width * view_height; ++i)
        if (bump_texture.depth()[i] != far_depth) {
            EXPECT_EQ(bump_texture.pixels()[i], expected) << i;
        }
}

TEST(BumpTriangle, DisplacementOffTheMapGivesBlackAndStillStoresTheDepth) {
    std::vector<uint8_t> slope(512 * 512);
    for (int i = 0; i < 512 * 512; ++i) slope[i] = static_cast<uint8_t>((i % 512) / 2);  // rises to the right: gx = -1
    const MapCoord edge_of_map[3] = {coord(200, 0), coord(200, 0), coord(200, 0)};
    // Stays away from columns 0 and 511, where the neighbour index crosses into another row and
    // the slope would no longer be -1.
    const MapCoord inside[3] = {coord(10, 10), coord(60, 12), coord(20, 70)};
    // Neither the texels nor the background are zero, so a zero pixel can only come from a lookup
    // off the map.
    std::vector<uint32_t> lit(512 * 512, 0x00FFFFFFu);
    IntegerSurface s(view_width, view_height, 0x00ABCDEFu);
    draw_bump_triangle(wide, inside, edge_of_map, slope.data(), lit.data(), whole_view, s.target());
    ASSERT_GT(s.drawn_pixels(), 100);
    for (int i = 0; i < view_width * view_height; ++i) {
        if (s.depth()[i] == far_depth) continue;
        EXPECT_EQ(s.pixels()[i], 0u) << "column v = 0 plus a falling slope is off the map, pixel " << i;
    }
}

TEST(DoubleTextureTriangle, AWhiteTexelDarkensTheOtherBy255Over256) {
    std::vector<uint32_t> white(512 * 512, 0xFFFFFFFFu);
    IntegerSurface s(view_width, view_height);
    const MapCoord at[3] = {coord(5, 6), coord(5, 6), coord(5, 6)};
    draw_double_texture_triangle(wide, texture_coords, at, white.data(), maps().environment.data(), whole_view,
                                 s.target());
    // Here the row comes from v, without the exchange the bump members make: (5, 6) is row 6,
    // column 5.
    uint32_t e = maps().environment[6 * 512 + 5];
    uint32_t expected = 0xFF000000u;
    // Each channel becomes c * 255 >> 8, so 255 gives 254, 128 gives 127 and 1 gives 0.
    for (int c = 0; c < 3; ++c) expected |= ((((e >> (8 * c)) & 255) * 255) >> 8) << (8 * c);
    ASSERT_GT(s.drawn_pixels(), 100);
    for (int i = 0; i < view_width * view_height; ++i)
        if (s.depth()[i] != far_depth) {
            EXPECT_EQ(s.pixels()[i], expected) << i;
        }
}

}  // namespace
}  // namespace veltrana::testing
