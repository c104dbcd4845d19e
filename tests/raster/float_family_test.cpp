// The Phong, glass and weighted-transparency rasterizers against a plain one-value-at-a-time
// transcription of their arithmetic, bit for bit, plus the pictures their rules promise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "geometry/vector_math.h"
#include "raster/raster.h"
#include "scene/lights.h"
#include "tests/raster/float_edge_reference.h"

namespace veltrana {
namespace {

// The depth of a pixel nothing was drawn to. Smaller depths are nearer, and the triangles here
// stay between -40 and 100, so they all pass against it.
constexpr float far_float = 60000.1f;
constexpr int view_w = 40, view_h = 30;

// Selects the rasterizer and the matching branch of ref_pixel. The two Phong members test and
// replace the stored depth; the other three only read depth and add their colour to the picture.
enum class Member { phong, phong_bilinear, glass, glass_texture, weighted };

// The names become parts of test names, where only letters, digits and underscores are allowed.
const char* member_name(Member m) {
    switch (m) {
        case Member::phong: return "phong";
        case Member::phong_bilinear: return "phong_bilinear";
        case Member::glass: return "glass";
        case Member::glass_texture: return "glass_texture";
        case Member::weighted: return "weighted";
    }
    return "";
}

bool is_transparent(Member m) { return m == Member::glass || m == Member::glass_texture || m == Member::weighted; }

Lights start_up_lights() {
    Lights lights = make_initial_lights();
    normalise_lights(lights);
    return lights;
}

// ---- the plain transcription ----

using testing::attribute_count;
using testing::ref_edge;
using testing::ref_step;
using testing::RefEdge;
using testing::RefVertex;

// One view, stored row by row with view_w pixels a row. The rasterizers and the transcription each
// draw into their own frame, and the two are then compared whole.
struct RefFrame {
    std::vector<uint32_t> pixels;
    std::vector<float> depth;  // four per pixel in the weighted member
};

float ref_dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void ref_unit(const float* n, float* out) {
    // The approximate root has to be used here too: an exact 1 / sqrt would differ in the low
    // bits, and the comparison is of bits.
    float r = approximate_reciprocal_sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int c = 0; c < 3; ++c) out[c] = n[c] * r;
}

// Three squarings give the eighth power. The power is even, so a negative d gives the same
// positive value as d without its sign; a caller that wants no highlight from behind has to clamp
// d first.
float ref_pow8(float d) {
    float p = d * d;
    p = p * p;
    return p * p;
}

float ref_pow16(float d) {
    float p = ref_pow8(d);
    return p * p;
}

// nearbyint follows the current rounding mode, by default to the nearest integer with halves going
// to the even one: 2.5 gives 2 and 3.5 gives 4. A bare cast would cut the fraction off.
int ref_round(float v) { return static_cast<int>(std::nearbyint(v)); }
int ref_clamp_byte(int v) { return std::clamp(v, 0, 255); }
// Byte 0 is blue, 1 green, 2 red. Values must already lie in 0 to 255, or the shifts would spill
// them into the neighbouring channels.
uint32_t ref_pack(const int (&c)[4]) {
    return static_cast<uint32_t>(c[0]) | static_cast<uint32_t>(c[1]) << 8 | static_cast<uint32_t>(c[2]) << 16 |
           static_cast<uint32_t>(c[3]) << 24;
}

// Adds byte by byte with a limit of 255, so that 200 + 100 gives 255 and carries nothing into the
// next channel. Because of the limit, the order in which colours are added to a pixel doesn't
// change the result.
uint32_t ref_add(uint32_t pixel, uint32_t colour) {
    uint32_t sum = 0;
    for (int b = 0; b < 4; ++b) {
        uint32_t s = std::min(((pixel >> (8 * b)) & 0xFF) + ((colour >> (8 * b)) & 0xFF), 255u);
        sum |= s << (8 * b);
    }
    return sum;
}

void ref_bilinear(const uint32_t* texture, float u, float v, float (&out)[4]) {
    // The limit is 510 and not 511 because the texel to the right and the one below are read too.
    // A coordinate of 512 becomes 510 with fraction 0.
    u = std::min(std::max(u, 0.0f), 510.0f);
    v = std::min(std::max(v, 0.0f), 510.0f);
    int iu = static_cast<int>(u), iv = static_cast<int>(v);
    float fu = u - static_cast<float>(iu), fv = v - static_cast<float>(iv);
    uint32_t t00 = texture[iv * 512 + iu], t01 = texture[iv * 512 + iu + 1];
    uint32_t t10 = texture[(iv + 1) * 512 + iu], t11 = texture[(iv + 1) * 512 + iu + 1];
    for (int c = 0; c < 4; ++c) {
        auto ch = [c](uint32_t t) { return static_cast<float>((t >> (8 * c)) & 0xFF); };
        // For fractions 0.25 and 0.5 the four weights are 0.375, 0.125, 0.375 and 0.125. How the
        // products are grouped and in which order they are added belongs to the result, since
        // regrouping could change the last bit.
        out[c] = ch(t00) * ((1 - fu) * (1 - fv)) + ch(t01) * (fu * (1 - fv)) + ch(t10) * ((1 - fu) * fv) +
                 ch(t11) * (fu * fv);
    }
}

// Whether a stored depth s counts as this face's own. The window is open below and closed above:
// for z = 10 it takes depths over 8.9 and up to 11.1.
bool ref_front(float z, float s) { return z - 1.1f < s && s <= z + 1.1f; }

// What stays the same over a draw. Nothing is owned, so the lights and the texture must outlive
// the context. The texture may be null for the members that don't sample one, and base_colour
// matters only to phong.
struct RefContext {
    Member member;
    const LightTable* lights;
    const uint32_t* texture;
    uint32_t base_colour;
};

// One pixel of the member, given the interpolated attributes.
void ref_pixel(const RefContext& ctx, RefFrame& frame, std::size_t index, const float* a) {
    const LightTable& lights = *ctx.lights;
    float z = a[3], n[3];
    if (!is_transparent(ctx.member)) {
        // A strict comparison, so a face at the stored depth is rejected, and so is a depth that
        // isn't a number.
        if (!(z < frame.depth[index])) return;
        frame.depth[index] = z;
    }
    // Interpolating between corners changes a normal's length, so it is brought back to unit
    // length at each pixel.
    ref_unit(a, n);
    int out[4];
    switch (ctx.member) {
        case Member::phong: {
            // Starting from 0 makes 0 the floor: a light whose term is negative can't darken the
            // pixel. Across lights the largest term counts, not the sum.
            float result[4] = {0, 0, 0, 0};
            for (const LightVectors& L : lights) {
                float d = ref_dot3(L.direction, n);
                for (int c = 0; c < 4; ++c) {
                    float base = static_cast<float>((ctx.base_colour >> (8 * c)) & 0xFF);
                    float term = (d * L.diffuse[c] + L.ambient[c] + ref_pow8(d) * L.specular[c]) * base;
                    // The limit keeps the later shift by 8 within a byte. A light of 2000 on a
                    // base byte of 51 gives 102000, cut to 65535, and 65535 >> 8 is 255.
                    result[c] = std::max(result[c], std::min(term, 65535.0f));
                }
            }
            for (int c = 0; c < 4; ++c) out[c] = ref_clamp_byte(ref_round(result[c]) >> 8);
            frame.pixels[index] = ref_pack(out);
            return;
        }
        case Member::phong_bilinear: {
            float light[4] = {0, 0, 0, 0}, texel[4];
            for (const LightVectors& L : lights) {
                // Clamping d here takes away the highlight as well as the diffuse part for a light
                // behind the surface. With no ambient term in this member, such a light adds
                // nothing.
                float d = std::max(0.0f, ref_dot3(L.direction, n));
                for (int c = 0; c < 4; ++c) light[c] = std::max(light[c], d * L.diffuse[c] + ref_pow16(d) * L.specular[c]);
            }
            ref_bilinear(ctx.texture, a[4], a[5], texel);
            // Light and texel are both at most 255, so the product is at most 65025 and full white
            // comes out as 254.
            for (int c = 0; c < 4; ++c) out[c] = ref_clamp_byte(ref_round(std::min(light[c], 255.0f) * texel[c]) >> 8);
            frame.pixels[index] = ref_pack(out);
            return;
        }
        case Member::glass: {
            // Dropping the sign of z after normalising makes both sides of a pane shade alike,
            // whichever way its normal points.
            n[2] = std::fabs(n[2]);
            // The stored depth belongs to the nearest surface. Only a face within the front
            // distance of it gets a highlight, so panes further behind don't add theirs.
            bool front = ref_front(z, frame.depth[index]);
            float light[4] = {0, 0, 0, 0};
            for (const LightVectors& L : lights) {
                float d = ref_dot3(L.direction, n);
                for (int c = 0; c < 4; ++c) {
                    float term = d * L.diffuse[c] + L.ambient[c];
                    if (front) term += ref_pow8(d) * L.specular[c];
                    light[c] = std::max(light[c], std::min(term, 255.0f));
                }
            }
            // No base colour or texel is multiplied in, so the light is already on the 0 to 255
            // scale and needs no shift.
            for (int c = 0; c < 4; ++c) out[c] = ref_clamp_byte(ref_round(light[c]));
            frame.pixels[index] = ref_add(frame.pixels[index], ref_pack(out));
            return;
        }
        case Member::glass_texture:
        case Member::weighted: {
            // The two textured transparent members share their lighting; they differ in how the
            // highlight is decided and in the weight, which stays 1 for glass_texture.
            bool highlighted;
            float weight = 1.0f;
            if (ctx.member == Member::glass_texture) {
                highlighted = ref_front(z, frame.depth[index]);
            } else {
                // The rank is the index of the one slot that matches z. With slots 10, 20, 30, 40
                // a face at 30 has rank 2 and weight 0.3, while one at 50 matches nothing and gets
                // 0.1.
                int passing = 0, rank = 4;
                for (int k = 0; k < 4; ++k)
                    if (ref_front(z, frame.depth[4 * index + k])) ++passing, rank = k;
                // Two or more matching slots are ambiguous and count like none, which discards the
                // index that the loop left in rank.
                if (passing != 1) rank = 4;
                const float weights[5] = {0.8f, 0.5f, 0.3f, 0.2f, 0.1f};
                weight = weights[rank];
                highlighted = rank == 0;
            }
            float light[4] = {0, 0, 0, 0}, texel[4];
            for (const LightVectors& L : lights) {
                float d = ref_dot3(L.direction, n);
                for (int c = 0; c < 4; ++c) {
                    // Only the diffuse part is clamped; the highlight below takes d as it is, and
                    // its even power is positive for either sign.
                    float term = std::max(0.0f, d) * L.diffuse[c] + L.ambient[c];
                    if (highlighted) term += ref_pow16(d) * L.specular[c];
                    light[c] = std::max(light[c], term);
                }
            }
            ref_bilinear(ctx.texture, a[4], a[5], texel);
            for (int c = 0; c < 4; ++c) {
                // The limits and the weight are applied before rounding. For a light of 255, a
                // texel of 192 and weight 0.5 this is 24480, and 24480 >> 8 is 95.
                float colour = std::min(light[c], 255.0f) * texel[c];
                if (ctx.member == Member::weighted) colour = std::min(colour * weight, 65535.0f);
                out[c] = ref_clamp_byte(ref_round(colour) >> 8);
            }
            frame.pixels[index] = ref_add(frame.pixels[index], ref_pack(out));
            return;
        }
    }
}

void ref_span(const RefContext& ctx, RefFrame& frame, const Band& band, int y, int xl, const float* al, int xr,
              const float* ar) {
    // Rows outside the band draw nothing, but ref_draw still steps its edges over them. A band
    // further down therefore meets edge values with the same accumulated rounding as a draw of the
    // whole view.
    if (y < band.row_start || y >= band.row_end) return;
    float l[attribute_count], r[attribute_count], step[attribute_count];
    std::copy(al, al + attribute_count, l);
    std::copy(ar, ar + attribute_count, r);
    // The long edge may lie on either side of the short one, so the ends are put in order here,
    // together with their attributes.
    if (xl > xr) {
        std::swap(xl, xr);
        std::swap(l, r);
    }
    // A span covers xl up to but not including xr, so equal ends give no pixel and neighbouring
    // spans don't both draw the column they share.
    if (xl == xr || xl >= band.col_end || xr <= band.col_start) return;
    // The step comes from the full width, before any clipping. Taking it from the clipped width
    // would change the slope in each band.
    for (int i = 0; i < attribute_count; ++i) step[i] = (r[i] - l[i]) / static_cast<float>(xr - xl);
    if (xl < band.col_start) {
        // Columns left of the band are skipped with one multiplication, not by repeated addition:
        // from -12 to column 0 it adds step * 12. The two ways round differently, so this choice
        // is part of the expected bits.
        for (int i = 0; i < attribute_count; ++i) l[i] += step[i] * static_cast<float>(band.col_start - xl);
        xl = band.col_start;
    }
    if (xr >= band.col_end) xr = band.col_end;
    for (int x = xl; x < xr; ++x) {
        ref_pixel(ctx, frame, static_cast<std::size_t>(y) * view_w + x, l);
        for (int i = 0; i < attribute_count; ++i) l[i] += step[i];
    }
}

void ref_draw(const RefContext& ctx, RefFrame& frame, const FloatTriangle& t, const Band& band) {
    RefVertex v[3];
    for (int k = 0; k < 3; ++k) {
        // The attributes go in the order RefVertex expects: normal, z, then u from the low 16 bits
        // of the coordinate and v from the high 16.
        v[k] = {t.p[k].x, t.p[k].y,
                {t.normal[k][0], t.normal[k][1], t.normal[k][2], t.z[k], static_cast<float>(t.tex[k] & 0xFFFF),
                 static_cast<float>(t.tex[k] >> 16)}};
    }
    // Sorts the corners by y. After a swap of the lower two the loop runs again, because the new
    // middle corner may lie above the top one: 3, 2, 1 goes through 2, 3, 1 and 2, 1, 3 to 1, 2,
    // 3. Corners of equal y keep their order, which decides which edge is called long.
    for (;;) {
        if (v[0].y > v[1].y) std::swap(v[0], v[1]);
        if (v[1].y <= v[2].y) break;
        std::swap(v[1], v[2]);
    }
    // The bottom corner's row isn't drawn, so a triangle ending exactly at row_start has nothing
    // in the band.
    if (v[0].y >= band.row_end || v[2].y <= band.row_start) return;
    int x_min = std::min({v[0].x, v[1].x, v[2].x}), x_max = std::max({v[0].x, v[1].x, v[2].x});
    if (x_max < band.col_start || x_min >= band.col_end) return;
    // The long edge runs from top to bottom and keeps its accumulated values through both halves,
    // while the short edge is replaced at the middle corner.
    RefEdge long_edge = ref_edge(v[0], v[2]), short_edge = ref_edge(v[0], v[1]);
    // Positions have 10 fraction bits, and the shift rounds down for negative x too. With a flat
    // top this loop makes no pass and the lower half does all the drawing.
    for (int y = v[0].y; y < v[1].y; ++y, ref_step(long_edge), ref_step(short_edge))
        ref_span(ctx, frame, band, y, long_edge.x >> 10, long_edge.a, short_edge.x >> 10, short_edge.a);
    // The lower short edge starts from the corner's own values, not from where the upper one
    // arrived after its rounded steps.
    short_edge = ref_edge(v[1], v[2]);
    for (int y = v[1].y; y < v[2].y; ++y, ref_step(long_edge), ref_step(short_edge))
        ref_span(ctx, frame, band, y, long_edge.x >> 10, long_edge.a, short_edge.x >> 10, short_edge.a);
}

// ---- drawing through the rasterizers ----

void draw_member(Member m, const FloatTriangle& t, const Band& band, const LightTable& lights,
                 const uint32_t* texture, uint32_t base, RefFrame& frame,
                 ShadingLanes width = widest_shading_lanes()) {
    // The target takes depth as 32-bit words, so the frame's float storage is handed over as such.
    // Colour and depth are drawn straight into the frame.
    PixelTarget target{frame.pixels.data(), reinterpret_cast<uint32_t*>(frame.depth.data()), view_w, view_h};
    switch (m) {
        case Member::phong: draw_phong_triangle(t, band, base, lights, target); break;
        case Member::phong_bilinear: draw_phong_bilinear_triangle(t, band, texture, lights, target); break;
        case Member::glass: draw_glass_triangle(t, band, lights, target, width); break;
        case Member::glass_texture: draw_glass_texture_triangle(t, band, texture, lights, target, width); break;
        case Member::weighted: draw_weighted_transparency_triangle(t, band, texture, lights, target, width); break;
    }
}

// Four bands of 20 columns by 15 rows with half-open limits, so each pixel belongs to exactly one.
// An overlap would add transparent colours twice there.
std::vector<Band> quadrants() {
    const uint16_t w = view_w, h = view_h;
    return {{0, h / 2, 0, w / 2}, {0, h / 2, w / 2, w}, {h / 2, h, 0, w / 2}, {h / 2, h, w / 2, w}};
}

// A texture whose texels all differ, with every byte in use.
std::vector<uint32_t> varied_texture() {
    std::vector<uint32_t> texture(512 * 512);
    for (uint32_t i = 0; i < texture.size(); ++i) texture[i] = (i * 2654435761u) ^ (i >> 3);
    return texture;
}

// Packs u into the low half and v into the high half; both must fit in 16 bits.
MapCoord map_coord(int u, int v) { return static_cast<uint32_t>(u) | static_cast<uint32_t>(v) << 16; }

// The corners get fixed normals of different lengths, one of them with z of the opposite sign, so
// the normal turns over across the face. Texture coordinates reach 512, one past the last texel,
// so the clamp in the sampling is used as well.
FloatTriangle triangle(ScreenPoint a, ScreenPoint b, ScreenPoint c, float za, float zb, float zc) {
    FloatTriangle t{};
    t.p[0] = a, t.p[1] = b, t.p[2] = c;
    t.z[0] = za, t.z[1] = zb, t.z[2] = zc;
    const float normals[3][3] = {{0.3f, -0.4f, -0.9f}, {-0.7f, 0.2f, -0.5f}, {0.1f, 0.6f, 0.8f}};
    std::memcpy(t.normal, normals, sizeof normals);
    t.tex[0] = map_coord(3, 500), t.tex[1] = map_coord(512, 17), t.tex[2] = map_coord(260, 512);
    return t;
}

struct ShapeCase {
    const char* name;
    FloatTriangle t;
};

// The shapes cover the special paths of the walk: an empty upper or lower half, no rows at all,
// starts outside the view to the left and above, ends beyond it, very short spans, and rejection
// by the bounding limits.
const ShapeCase shapes[] = {
    {"AcrossAllQuadrants", triangle({2, 1}, {37, 6}, {15, 28}, 10.0f, -20.0f, 35.5f)},
    {"FlatTop", triangle({5, 3}, {30, 3}, {18, 25}, 1.0f, 2.0f, 3.0f)},
    {"FlatBottom", triangle({20, 2}, {3, 20}, {36, 20}, -5.0f, 7.25f, 0.5f)},
    {"StartsLeftAndAboveTheView", triangle({-12, -7}, {25, 4}, {8, 33}, 100.0f, -40.0f, 5.0f)},
    {"PastTheRightAndBottom", triangle({30, 10}, {55, 18}, {34, 45}, 3.0f, 3.5f, -1.0f)},
    {"OneRowHigh", triangle({4, 14}, {33, 14}, {12, 15}, 0.0f, 1.0f, 2.0f)},
    {"AllOnOneRow", triangle({4, 9}, {33, 9}, {12, 9}, 0.0f, 1.0f, 2.0f)},
    {"ThinSliver", triangle({19, 0}, {21, 29}, {20, 14}, 8.0f, -8.0f, 0.0f)},
    {"OutsideEveryQuadrant", triangle({-20, -20}, {-2, -5}, {-9, -1}, 1.0f, 1.0f, 1.0f)},
};

// The frame the member starts from, over a picture that already holds colour: depths spread
// around the triangles' depths, so both sides of the depth test and of the front test occur.
// For the Phong members whole runs of pixels lie behind what is stored, and the rows of one
// band in three are left far, so spans are hidden whole, in part and not at all.
RefFrame starting_frame(Member m) {
    RefFrame frame;
    frame.pixels.assign(view_w * view_h, 0);
    // The mask keeps every byte at 127 or less, which leaves room for transparent colours to add
    // up before they reach 255.
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = static_cast<uint32_t>(i * 0x01030507u) & 0x7F7F7F7Fu;
    std::size_t slots = m == Member::weighted ? 4 : 1;
    frame.depth.assign(frame.pixels.size() * slots, far_float);
    if (!is_transparent(m)) {
        for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
            std::size_t row = i / view_w;
            if (row % 3 == 0) continue;
            // Depth -30 lies in front of most of the shapes; the other value runs from -18.7 to
            // 18.7 along the row. The cast to int comes before the subtraction because the
            // unsigned remainder would wrap below 11.
            frame.depth[i] = row % 3 == 1 ? -30.0f : static_cast<float>(static_cast<int>(i % 23) - 11) * 1.7f;
        }
        return frame;
    }
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        float base = static_cast<float>(static_cast<int>(i % 23) - 11) * 1.7f;
        // Slots 2.3 apart are wider than the front window of 2.2, so at most one slot matches a
        // face and the ranks 0 to 3 as well as no rank occur.
        for (std::size_t k = 0; k < slots; ++k) frame.depth[i * slots + k] = base + 2.3f * static_cast<float>(k);
    }
    return frame;
}

struct MemberShape {
    Member member;
    ShapeCase shape;
};

class AgainstTranscription : public ::testing::TestWithParam<MemberShape> {};

TEST_P(AgainstTranscription, EveryQuadrantGivesTheSameBits) {
    const Member m = GetParam().member;
    const FloatTriangle& t = GetParam().shape.t;
    Lights lights = start_up_lights();
    std::vector<uint32_t> texture = varied_texture();
    RefFrame drawn = starting_frame(m), expected = starting_frame(m);
    RefContext ctx{m, &lights.table, texture.data(), 0xAA3333};
    // Both sides draw the same bands in the same order into frames that started equal. The
    // rasterizers run here at the widest lane width the processor has.
    for (const Band& band : quadrants()) {
        draw_member(m, t, band, lights.table, texture.data(), 0xAA3333, drawn);
        ref_draw(ctx, expected, t, band);
    }
    EXPECT_EQ(drawn.pixels, expected.pixels);
    // Compares bytes and not floats, since 0.0 and -0.0 would compare equal and a value that isn't
    // a number would differ from itself.
    EXPECT_EQ(0, std::memcmp(drawn.depth.data(), expected.depth.data(), drawn.depth.size() * sizeof(float)));
}

// Five members by nine shapes make 45 cases.
std::vector<MemberShape> every_member_and_shape() {
    std::vector<MemberShape> cases;
    for (Member m : {Member::phong, Member::phong_bilinear, Member::glass, Member::glass_texture, Member::weighted})
        for (const ShapeCase& s : shapes) cases.push_back({m, s});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Shapes, AgainstTranscription, ::testing::ValuesIn(every_member_and_shape()),
                         [](const ::testing::TestParamInfo<MemberShape>& info) {
                             return std::string(member_name(info.param.member)) + "_" + info.param.shape.name;
                         });

// A quadrant drawn as row tiles of several heights holds the bits of the quadrant drawn whole.
class RowTiles : public ::testing::TestWithParam<Member> {};

TEST_P(RowTiles, GiveTheBitsOfTheWholeQuadrant) {
    const Member m = GetParam();
    Lights lights = start_up_lights();
    std::vector<uint32_t> texture = varied_texture();
    for (const Band& quadrant : quadrants()) {
        // A quadrant is 15 rows high, so 4 and 7 don't divide it: tiles of 7 rows end with one of
        // a single row.
        for (int tile_rows : {1, 4, 7}) {
            RefFrame whole = starting_frame(m), tiled = starting_frame(m);
            for (const ShapeCase& s : shapes) {
                draw_member(m, s.t, quadrant, lights.table, texture.data(), 0xAA3333, whole);
                // A tile may begin part way down a triangle. Its edges must then have the values
                // that the walk from the top corner reaches, rounding included, or the colours and
                // depths would differ from the whole draw.
                for (int row = quadrant.row_start; row < quadrant.row_end; row += tile_rows) {
                    Band tile = quadrant;
                    tile.row_start = static_cast<uint16_t>(row);
                    tile.row_end = static_cast<uint16_t>(std::min<int>(row + tile_rows, quadrant.row_end));
                    draw_member(m, s.t, tile, lights.table, texture.data(), 0xAA3333, tiled);
                }
            }
            EXPECT_EQ(whole.pixels, tiled.pixels) << tile_rows;
            EXPECT_EQ(0, std::memcmp(whole.depth.data(), tiled.depth.data(), whole.depth.size() * sizeof(float)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Members, RowTiles,
                         ::testing::Values(Member::phong, Member::phong_bilinear, Member::glass, Member::glass_texture,
                                           Member::weighted),
                         [](const ::testing::TestParamInfo<Member>& info) { return member_name(info.param); });

// ---- four lanes against eight ----

// Random triangles over and around the view: corners up to a view beyond every border, depths
// spread over the starting frame's, normals of any direction and length (a few of length 0),
// texture coordinates over the whole map and past its last texel.
std::vector<FloatTriangle> random_triangles(uint32_t seed, int count) {
    std::mt19937 random(seed);
    // Both ends are included, so pick(0, 512) can give 512, past the last texel.
    auto pick = [&random](int lo, int hi) { return lo + static_cast<int>(random() % static_cast<uint32_t>(hi - lo + 1)); };
    auto fraction = [&random](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(random() % 65536) / 65536.0f; };
    std::vector<FloatTriangle> triangles;
    for (int i = 0; i < count; ++i) {
        FloatTriangle t{};
        // Decided once per triangle: about one in 16 has a zero normal at all three corners, so
        // its length is 0 at every pixel.
        bool flat_normal = random() % 16 == 0;
        for (int k = 0; k < 3; ++k) {
            t.p[k] = {static_cast<int16_t>(pick(-view_w, 2 * view_w)), static_cast<int16_t>(pick(-view_h, 2 * view_h))};
            t.z[k] = fraction(-25.0f, 25.0f);
            for (float& n : t.normal[k]) n = flat_normal ? 0.0f : fraction(-2.0f, 2.0f);
            t.tex[k] = map_coord(pick(0, 512), pick(0, 512));
        }
        triangles.push_back(t);
    }
    return triangles;
}

// Shading eight pixels at a time gives the bits of shading four at a time.
class ShadingWidths : public ::testing::TestWithParam<Member> {};

TEST_P(ShadingWidths, GiveTheSameBitsOnRandomTriangles) {
    // Without eight lanes there is nothing to compare, so the test is reported as skipped, not
    // passed.
    if (widest_shading_lanes() != ShadingLanes::eight) GTEST_SKIP() << "this processor has no AVX2";
    const Member m = GetParam();
    Lights start_up = start_up_lights(), lit_fourth = start_up;  // the second lights the fourth byte too
    // An ambient term in one light and a diffuse term in another light up byte 3, so differences
    // there would show as well.
    lit_fourth.table[1].ambient[3] = 40.0f;
    lit_fourth.table[2].diffuse[3] = 90.0f;
    std::vector<uint32_t> texture = varied_texture();
    for (const Lights* lights : {&start_up, &lit_fourth}) {
        for (uint32_t seed : {1u, 2u, 3u}) {
            // New frames for each seed, so a difference is traced to one set of 300 triangles.
            // Within a seed the colours pile up, and later triangles land on pixels already drawn.
            RefFrame four = starting_frame(m), eight = starting_frame(m);
            for (const FloatTriangle& t : random_triangles(seed, 300)) {
                for (const Band& band : quadrants()) {
                    draw_member(m, t, band, lights->table, texture.data(), 0xAA3333, four, ShadingLanes::four);
                    draw_member(m, t, band, lights->table, texture.data(), 0xAA3333, eight, ShadingLanes::eight);
                }
            }
            EXPECT_EQ(four.pixels, eight.pixels) << "seed " << seed << (lights == &start_up ? "" : ", fourth lit");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Members, ShadingWidths, ::testing::Values(Member::glass, Member::glass_texture, Member::weighted),
                         [](const ::testing::TestParamInfo<Member>& info) { return member_name(info.param); });

// Small random triangles, a few pixels across, all over the view and across the quadrants'
// borders: their spans end in groups of one to four pixels, which the eight-lane shading
// puts two to a group.
std::vector<FloatTriangle> small_random_triangles(uint32_t seed, int count) {
    // Depths, normals and texture coordinates are kept from the large triangles; only the corners
    // are replaced.
    std::vector<FloatTriangle> triangles = random_triangles(seed, count);
    std::mt19937 random(seed + 100);
    for (FloatTriangle& t : triangles) {
        int x = static_cast<int>(random() % (view_w + 8)) - 4, y = static_cast<int>(random() % (view_h + 8)) - 4;
        // Corners lie 0 to reach - 1 pixels from a common point. A reach of 1 puts all three on
        // one spot, a triangle that covers nothing.
        int reach = 1 + static_cast<int>(random() % 12);
        for (ScreenPoint& p : t.p) {
            p = {static_cast<int16_t>(x + static_cast<int>(random() % static_cast<uint32_t>(reach))),
                 static_cast<int16_t>(y + static_cast<int>(random() % static_cast<uint32_t>(reach)))};
        }
    }
    return triangles;
}

TEST_P(ShadingWidths, GiveTheSameBitsOnSmallTrianglesWhoseSpanEndsShareGroups) {
    if (widest_shading_lanes() != ShadingLanes::eight) GTEST_SKIP() << "this processor has no AVX2";
    const Member m = GetParam();
    Lights lights = start_up_lights();
    std::vector<uint32_t> texture = varied_texture();
    // A pixel at 255 in both frames could hide a difference, which is why each of the 20 seeds
    // starts from new frames and draws only 100 small triangles.
    for (uint32_t seed = 4; seed < 24; ++seed) {  // few enough triangles that most pixels stay below 255
        RefFrame four = starting_frame(m), eight = starting_frame(m);
        for (const FloatTriangle& t : small_random_triangles(seed, 100)) {
            for (const Band& band : quadrants()) {
                draw_member(m, t, band, lights.table, texture.data(), 0xAA3333, four, ShadingLanes::four);
                draw_member(m, t, band, lights.table, texture.data(), 0xAA3333, eight, ShadingLanes::eight);
            }
        }
        ASSERT_EQ(four.pixels, eight.pixels) << "seed " << seed;
    }
}

// ---- what the shading rules promise ----

// One triangle over the whole view, every corner with the same normal and depth.
FloatTriangle covering(float nx, float ny, float nz, float z, MapCoord tex = map_coord(100, 100)) {
    // The corners are (-1, -1), (82, -1) and (-1, 62). The view's far pixel (39, 29) lies inside
    // the slanted side, as 40 / 83 + 30 / 63 is about 0.96. Equal values at the corners make every
    // step 0, so all pixels get the same attributes.
    FloatTriangle t = triangle({-1, -1}, {2 * view_w + 2, -1}, {-1, 2 * view_h + 2}, z, z, z);
    for (auto& n : t.normal) n[0] = nx, n[1] = ny, n[2] = nz;
    for (auto& c : t.tex) c = tex;
    return t;
}

// Draws all four quadrants and returns the pixel at column 10, row 10. The frame isn't cleared, so
// calls on the same frame stack their faces.
uint32_t draw_one(Member m, const FloatTriangle& t, const LightTable& lights, const std::vector<uint32_t>& texture,
                  RefFrame& frame) {
    for (const Band& band : quadrants()) draw_member(m, t, band, lights, texture.data(), 0xAA3333, frame);
    return frame.pixels[10 * view_w + 10];
}

RefFrame black_frame(std::size_t slots, float depth = far_float) {
    return {std::vector<uint32_t>(view_w * view_h, 0), std::vector<float>(view_w * view_h * slots, depth)};
}

TEST(PhongShading, FacingNormalWithTheStartUpLightsIsBlue66Green68Red52) {
    Lights lights = start_up_lights();
    RefFrame frame = black_frame(1);
    uint32_t pixel = draw_one(Member::phong, covering(0, 0, -1, 5.0f), lights.table, {}, frame);
    EXPECT_EQ(pixel & 0xFFFFFF, (52u << 16) | (68u << 8) | 66u);
    // An exact comparison works because the depth step across this face is 0.
    EXPECT_EQ(frame.depth[10 * view_w + 10], 5.0f);
}

TEST(PhongShading, EqualDepthIsNotDrawnAgain) {
    Lights lights = start_up_lights();
    RefFrame frame = black_frame(1, 5.0f);
    EXPECT_EQ(draw_one(Member::phong, covering(0, 0, -1, 5.0f), lights.table, {}, frame), 0u);
}

TEST(PhongBilinear, BackFacingNormalIsBlack) {
    Lights lights = start_up_lights();
    std::vector<uint32_t> white(512 * 512, 0x00FFFFFF);
    RefFrame frame = black_frame(1);
    EXPECT_EQ(draw_one(Member::phong_bilinear, covering(0, 0, 1, 5.0f), lights.table, white, frame), 0u);
}

TEST(PhongBilinear, CoordinatesOf512SampleTheLastTexelsWithoutReadingPastTheMap) {
    Lights lights = start_up_lights();
    std::vector<uint32_t> texture(512 * 512, 0);
    texture[510 * 512 + 510] = 0x00FFFFFF;  // weight 1 at 510 + fraction 0
    // If any weight leaked to this neighbour, the result would fall below 254.
    texture[511 * 512 + 511] = 0x00808080;  // weight 0
    RefFrame frame = black_frame(1);
    uint32_t pixel = draw_one(Member::phong_bilinear, covering(0, 0, -1, 5.0f, map_coord(512, 512)), lights.table,
                              texture, frame);
    EXPECT_EQ(pixel & 0xFF, 254u);  // blue light 255 on the facing normal: 255 * 255 >> 8
}

// Two lights that each saturate give the brighter one's value, not a sum.
TEST(PhongBilinear, SaturatingLightsDoNotAdd) {
    std::vector<uint32_t> white(512 * 512, 0x00FFFFFF);
    LightTable one{}, two{};
    // The groups are direction, diffuse, ambient and specular. The direction equals the face's
    // normal, so d is 1 and the light is 200.
    LightVectors bright{{0, 0, -1, 0}, {200, 200, 200, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    one[0] = bright;
    two[0] = bright;
    two[1] = bright;
    RefFrame a = black_frame(1), b = black_frame(1);
    uint32_t single = draw_one(Member::phong_bilinear, covering(0, 0, -1, 5.0f), one, white, a);
    uint32_t both = draw_one(Member::phong_bilinear, covering(0, 0, -1, 5.0f), two, white, b);
    EXPECT_EQ(single & 0xFF, 199u);  // 200 * 255 >> 8
    // Added together, the two lights would make 400, limited to 255, and the pixel would be 254
    // instead of 199.
    EXPECT_EQ(both, single);
}

TEST(PhongShading, SaturatingLightsDoNotAdd) {
    LightTable one{}, two{};
    // Diffuse 2000 takes even the smallest base byte, 51, past the limit of 65535.
    LightVectors bright{{0, 0, -1, 0}, {2000, 2000, 2000, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    one[0] = bright;
    two[1] = bright;
    two[2] = bright;
    RefFrame a = black_frame(1), b = black_frame(1);
    uint32_t single = draw_one(Member::phong, covering(0, 0, -1, 5.0f), one, {}, a);
    EXPECT_EQ(single & 0xFFFFFF, 0xFFFFFFu);  // every channel limited to 65535 >> 8
    EXPECT_EQ(draw_one(Member::phong, covering(0, 0, -1, 5.0f), two, {}, b), single);
}

// The shaded colour of one glass fragment, from the transcription.
uint32_t glass_colour(const FloatTriangle& t, float stored, const LightTable& lights) {
    // The stored depth decides the highlight: with 4 stored, a face at 4 is in front and a face at
    // 30 isn't.
    RefFrame frame = black_frame(1, stored);
    RefContext ctx{Member::glass, &lights, nullptr, 0};
    for (const Band& band : quadrants()) ref_draw(ctx, frame, t, band);
    return frame.pixels[10 * view_w + 10];
}

// One light of ambient (150, 60, 20) and a highlight of 100: the front face shows
// (250, 160, 120), a face behind it (150, 60, 20).
TEST(GlassShading, OverlappingFacesGiveTheSaturatedSumWithOneHighlight) {
    LightTable lights{};
    lights[0] = {{0, 0, -1, 0}, {0, 0, 0, 0}, {150, 60, 20, 0}, {100, 100, 100, 0}};
    FloatTriangle near_face = covering(0, 0, -1, 4.0f), far_face = covering(0, 0, -1, 30.0f);
    uint32_t near_lit = glass_colour(near_face, 4.0f, lights), far_unlit = glass_colour(far_face, 4.0f, lights);
    // From the high byte down: red 20 + 100 = 120, green 60 + 100 = 160, blue 150 + 100 = 250.
    EXPECT_EQ(near_lit, 0x0078A0FAu);
    EXPECT_EQ(far_unlit, 0x00143C96u);
    RefFrame frame = black_frame(1, 4.0f);  // the pre-pass left the near depth
    draw_one(Member::glass, far_face, lights, {}, frame);
    uint32_t pixel = draw_one(Member::glass, near_face, lights, {}, frame);
    // Blue 150 + 250 is cut to 255, green is 60 + 160 = 220 and red 20 + 120 = 140.
    EXPECT_EQ(pixel, 0x008CDCFFu);  // blue saturated, green and red summed
    // Glass must leave the depths alone, or a later face would be judged against the wrong front.
    EXPECT_TRUE(std::all_of(frame.depth.begin(), frame.depth.end(), [](float d) { return d == 4.0f; }));
}

TEST(GlassShading, TurnedAwayFaceIsLitLikeAFacingOne) {
    Lights lights = start_up_lights();
    RefFrame a = black_frame(1, 5.0f), b = black_frame(1, 5.0f);
    EXPECT_EQ(draw_one(Member::glass, covering(0.2f, 0.1f, 1, 5.0f), lights.table, {}, a),
              draw_one(Member::glass, covering(0.2f, 0.1f, -1, 5.0f), lights.table, {}, b));
}

// Five faces stacked at one pixel, the pre-pass having kept the four nearest depths.
TEST(WeightedTransparency, RankWeightsAreEightTenthsHalfAndATenthBeyondTheFourNearest) {
    Lights lights = start_up_lights();
    std::vector<uint32_t> grey(512 * 512, 0x00C0C0C0);
    // The depths are 10 apart and the front distance is 1.1, so each of the first four faces
    // matches its own slot and the fifth matches none.
    const float depths[5] = {10, 20, 30, 40, 50};
    uint32_t contribution[5];
    for (int face = 0; face < 5; ++face) {
        // A new black frame for each face, so the pixel holds that face's contribution alone.
        RefFrame frame = black_frame(4);
        for (std::size_t p = 0; p < frame.pixels.size(); ++p) std::copy(depths, depths + 4, &frame.depth[4 * p]);
        contribution[face] = draw_one(Member::weighted, covering(0, 0, -1, depths[face]), lights.table, grey, frame);
    }
    // The light of the facing normal without highlight: blue, green, red = diffuse + ambient of light 0.
    auto expected = [&](float light, float weight) {
        // Repeats the rounding, shift and clamp of the transcription for a texel of 0xC0 = 192.
        return ref_clamp_byte(ref_round(std::min(light * 192.0f * weight, 65535.0f)) >> 8);
    };
    // The expected reds come from light 0 alone. They hold as long as no other start-up light
    // gives this normal a brighter red, since the brightest light counts.
    const LightVectors& l0 = lights.table[0];
    EXPECT_EQ(contribution[1] >> 16 & 0xFF, expected(l0.diffuse[2] + l0.ambient[2], 0.5f));
    EXPECT_EQ(contribution[4] >> 16 & 0xFF, expected(l0.diffuse[2] + l0.ambient[2], 0.1f));
    float highlighted_red = std::min(l0.diffuse[2] + l0.ambient[2] + l0.specular[2], 255.0f);
    EXPECT_EQ(contribution[0] >> 16 & 0xFF, expected(highlighted_red, 0.8f));
    // Face 0 has both the larger weight and the highlight, so its blue must exceed that of face 1.
    EXPECT_GT(contribution[0] & 0xFF, contribution[1] & 0xFF);
    EXPECT_GT(contribution[3] & 0xFF, contribution[4] & 0xFF);
}

TEST(WeightedTransparency, TwoSlotsWithinTheFrontDistanceCountAsNoRank) {
    Lights lights = start_up_lights();
    std::vector<uint32_t> grey(512 * 512, 0x00C0C0C0);
    RefFrame close = black_frame(4), apart = black_frame(4);
    for (std::size_t p = 0; p < close.pixels.size(); ++p) {
        // A face at 10.25 is within 1.1 of both 10.0 and 10.5 in the first frame. In the second
        // the slots aren't sorted: the rank is the slot's index, not its place by depth.
        const float close_depths[4] = {10.0f, 10.5f, 30.0f, 40.0f}, apart_depths[4] = {0.0f, 20.0f, 30.0f, 10.25f};
        std::copy(close_depths, close_depths + 4, &close.depth[4 * p]);
        std::copy(apart_depths, apart_depths + 4, &apart.depth[4 * p]);
    }
    // 10.25 matches only slot 3 of the second frame: rank 3, weight 0.2, against no rank's 0.1.
    uint32_t none = draw_one(Member::weighted, covering(0, 0, -1, 10.25f), lights.table, grey, close);
    uint32_t fourth = draw_one(Member::weighted, covering(0, 0, -1, 10.25f), lights.table, grey, apart);
    EXPECT_LT(none & 0xFF, fourth & 0xFF);
    // Neither face is highlighted and the light is the same, so weights 0.1 and 0.2 give half the
    // colour. The tolerance of 1 allows for the fraction that each shift drops.
    EXPECT_NEAR(static_cast<double>(none & 0xFF), (fourth & 0xFF) / 2.0, 1.0);
}

}  // namespace
}  // namespace veltrana
