/*
 * Projects the mesh onto the shadow plane and darkens the result into a textured background, tile
 * by tile. project_shadow_points must have filled the points before faces are binned by
 * shadow_reach or drawn. On each tile start_planar_shadow_tile comes first, laying the background
 * and clearing the mask, and darken_face_shadow then runs once per face. The mask, one byte per
 * pixel, is shared by the faces of a tile and stops overlapping shadows from darkening a pixel
 * twice. Clearing and darkening work on full rows, so two tiles must not share a row.
 */
#include "pipeline/planar_shadow.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <emmintrin.h>

#include "geometry/vector_math.h"
#include "pipeline/vertex_inputs.h"

namespace veltrana {

namespace {

constexpr int slope_bits = 16;

// The point's projection through D, its unit direction from the light, onto the plane:
// rows plane_i x D with t = plane . (D, 1) added on the diagonal.
Float3 shadow_point(const Float3& p, const float* spot_light, const float* plane) {
    Float3 d{p.x - spot_light[0], p.y - spot_light[1], p.z - spot_light[2]};
    normalize_vector(d);
    // The constant plane[3] is added undivided, since D has unit length and a fourth component of
    // 1.
    float t = plane[0] * d.x + plane[1] * d.y + plane[2] * d.z + plane[3];
    const float direction[3] = {d.x, d.y, d.z};
    Matrix4Rows m{};
    // For the plane (0, 1, 0, 5) and D = (0, 1, 0), t is 6: the diagonal becomes 6, 7, 6 and
    // m.r[3][1] is 5. The fourth column stays zero from m{}.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) m.r[i][j] = plane[i] * direction[j] + (i == j ? t : 0.0f);
    Float3 q;
    transform_points4(m, 1, &p, &q);
    return q;
}

struct ShadowCorner {
    int32_t x, y;
};

// The points were projected before centring, so half the view size is added here; points centred
// earlier would be shifted twice.
ShadowCorner shadow_corner(const Float3& q, int view_width, int view_height) {
    ScreenPoint p = screen_point(q);
    return {p.x + view_width / 2, p.y + view_height / 2};
}

// The face's corners in walk order: sorted by y, equal rows not swapped.
void shadow_corners(const BandInputs& inputs, uint32_t face_index, ShadowCorner (&v)[3]) {
    const Face& face = inputs.mesh.faces[face_index];
    const uint32_t corners[3] = {face.a, face.b, face.c};
    for (int k = 0; k < 3; ++k)
        v[k] = shadow_corner(inputs.shadow_points[corners[k]], inputs.view_width, inputs.view_height);
    // Rows 30, 20, 10 become 20, 10, 30 in the first round and 10, 20, 30 in the second. Swapping
    // only on a strict difference lets equal rows end the loop.
    for (;;) {
        if (v[0].y > v[1].y) std::swap(v[0], v[1]);
        if (v[1].y <= v[2].y) break;
        std::swap(v[1], v[2]);
    }
}

struct DarkeningRows {
    uint32_t* frame;
    uint8_t* mask;
    int32_t width;
    int32_t row_start, row_end;  // the tile's rows, never row 0
};

// Each channel stops at 0 instead of borrowing from its neighbour, and the top byte comes out 0:
// 0x00C8B432 gives 0x00190500.
uint32_t darkened(uint32_t pixel) {
    uint32_t result = 0;
    for (int c = 0; c < 3; ++c) {
        uint32_t channel = (pixel >> (8 * c)) & 0xFF;
        result |= (channel > shadow_darkening ? channel - shadow_darkening : 0) << (8 * c);
    }
    return result;
}

// True when none of the four mask bytes is 0.
bool all_marked(const uint8_t* mask) {
    uint32_t word;
    std::memcpy(&word, mask, sizeof word);
    // A zero byte borrows and sets its top bit: 0x01010101 gives 0 and passes, while 0x01000101
    // leaves 0x80800000 and fails.
    return ((word - 0x01010101u) & ~word & 0x80808080u) == 0;
}

void darken_span(const DarkeningRows& rows, int32_t y, int32_t x_l, int32_t x_r) {
    // The edges may arrive in either order. The right end is excluded, so 10 to 14 covers pixels
    // 10 to 13 and equal ends cover none.
    if (x_l > x_r) std::swap(x_l, x_r);
    if (x_l == x_r || x_l >= rows.width || x_r <= 0) return;
    x_l = std::max(x_l, 0);
    x_r = std::min(x_r, rows.width);
    std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(rows.width) + static_cast<std::size_t>(x_l);
    const __m128i unmarked = _mm_setzero_si128();
    for (int32_t x = x_l; x < x_r;) {
        // Where shadows overlap most pixels are darkened already: marked ones are passed sixteen
        // or four at once.
        if (x_r - x >= 16 &&
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.mask + at)),
                                             unmarked)) == 0) {
            x += 16;
            at += 16;
            continue;
        }
        // Both wide tests first check that enough pixels remain, which keeps their reads inside
        // the span.
        if (x_r - x >= 4 && all_marked(rows.mask + at)) {
            x += 4;
            at += 4;
            continue;
        }
        // Marking goes with darkening: a second subtraction would take a channel of 200 from 25
        // down to 0.
        if (rows.mask[at] == 0) {
            rows.frame[at] = darkened(rows.frame[at]);
            rows.mask[at] = 1;
        }
        ++x;
        ++at;
    }
}

// x in 16.16 fixed point; 64 bits hold the product of any two corners' difference.
struct DarkeningEdge {
    int64_t x, step;
};

// From (10, 0) to (20, 4) the step is 2.5 pixels, so rows 0 to 3 get x = 10, 12, 15, 17 after the
// shift. Level corners get step 0, which also avoids dividing by zero; their part has no rows.
DarkeningEdge darkening_edge(const ShadowCorner& from, const ShadowCorner& to) {
    int64_t dy = to.y - from.y;
    int64_t start = int64_t{from.x} * (int64_t{1} << slope_bits);
    return {start, dy == 0 ? 0 : (int64_t{to.x} - from.x) * (int64_t{1} << slope_bits) / dy};
}

// Rows y_from .. y_to - 1 of the two edges; rows above the tile are stepped over at once,
// which gives the same x as stepping them one by one.
void darken_part(const DarkeningRows& rows, DarkeningEdge& long_edge, DarkeningEdge& short_edge, int32_t y_from,
                 int32_t y_to) {
    // With the tile starting at row 20, a part over rows 5 to 11 skips 7 rows. The clamp at the
    // part's end leaves the long edge exactly at row 12, where the second part takes it up.
    int32_t skipped = std::clamp(rows.row_start - y_from, 0, std::max(0, y_to - y_from));
    long_edge.x += long_edge.step * skipped;
    short_edge.x += short_edge.step * skipped;
    for (int32_t y = y_from + skipped; y < y_to && y < rows.row_end; ++y) {
        // The shift rounds down for negative x as well, so -0.5 becomes -1.
        darken_span(rows, y, static_cast<int32_t>(long_edge.x >> slope_bits),
                    static_cast<int32_t>(short_edge.x >> slope_bits));
        long_edge.x += long_edge.step;
        short_edge.x += short_edge.step;
    }
}

// u sits in the low 16 bits and v in the high ones: map_coord(1, 511) is 0x01FF0001.
MapCoord map_coord(uint32_t u, uint32_t v) { return u | (v << 16); }

// Two triangles over the view, the texture's u running down the screen and its v across.
void draw_background(const BandInputs& inputs, const Band& tile, ViewTarget& target) {
    auto w = static_cast<int16_t>(inputs.view_width), h = static_cast<int16_t>(inputs.view_height);
    const int16_t z = background_depth;
    // Both triangles give the corners (w, 1) and (1, h) the same texture coordinates, so the
    // picture runs on across their shared diagonal.
    const TriangleCorners upper{{{1, 1}, {w, 1}, {1, h}}, {z, z, z}};
    const TriangleCorners lower{{{w, 1}, {w, h}, {1, h}}, {z, z, z}};
    const MapCoord upper_coords[3] = {map_coord(1, 1), map_coord(1, 511), map_coord(511, 1)};
    const MapCoord lower_coords[3] = {map_coord(1, 511), map_coord(511, 511), map_coord(511, 1)};
    const uint32_t* texture = inputs.maps.surface_texture.data();
    draw_textured_triangle(upper, upper_coords, texture, tile, pixel_target(target));
    draw_textured_triangle(lower, lower_coords, texture, tile, pixel_target(target));
}

}  // namespace

// Calls with disjoint ranges write disjoint entries, so the vertices can be divided among workers.
void project_shadow_points(const Mesh& mesh, const float* spot_light, const float* shadow_plane, uint32_t first,
                           uint32_t end, Float3* points) {
    for (uint32_t v = first; v < end; ++v) points[v] = shadow_point(mesh.view_positions[v], spot_light, shadow_plane);
}

void start_planar_shadow_tile(const BandInputs& inputs, const TileArea& area, ViewTarget& target) {
    draw_background(inputs, area.tile, target);
    int32_t row_end = std::min<int32_t>(area.tile.row_end, target.height);
    // An empty row range would make the size below wrap to a huge number.
    if (area.tile.row_start >= row_end) return;
    auto width = static_cast<std::size_t>(target.width);
    std::memset(reinterpret_cast<uint8_t*>(target.shadow_mask) + area.tile.row_start * width, 0,
                static_cast<std::size_t>(row_end - area.tile.row_start) * width);
}

ElementReach shadow_reach(const BandInputs& inputs, uint32_t face_index) {
    // The last column lies before the first, so this reach is empty.
    if (inputs.shadow_points == nullptr) return {0, 0, 0, -1};
    ShadowCorner v[3];
    shadow_corners(inputs, face_index, v);
    return {v[0].y, v[2].y, std::min({v[0].x, v[1].x, v[2].x}), std::max({v[0].x, v[1].x, v[2].x})};
}

void darken_face_shadow(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target) {
    if (inputs.shadow_points == nullptr) return;
    ShadowCorner v[3];
    shadow_corners(inputs, face_index, v);
    // A shadow wholly left of or above the view is dropped before its edges are set up.
    if (v[0].x < 0 && v[1].x < 0 && v[2].x < 0) return;
    if (v[0].y < 0 && v[1].y < 0 && v[2].y < 0) return;
    // Row 0 is never darkened.
    DarkeningRows rows{target.frame, reinterpret_cast<uint8_t*>(target.shadow_mask), target.width,
                       std::max<int32_t>(area.tile.row_start, 1), std::min<int32_t>(area.tile.row_end, target.height)};
    // Row v[2].y itself is not darkened, so a shadow ending on the tile's first row has nothing to
    // draw here.
    if (v[0].y >= rows.row_end || v[2].y <= rows.row_start) return;
    // Spans the whole height and is carried through both parts; only the short edge is replaced at
    // the middle corner.
    DarkeningEdge long_edge = darkening_edge(v[0], v[2]);
    DarkeningEdge short_edge = darkening_edge(v[0], v[1]);
    darken_part(rows, long_edge, short_edge, v[0].y, v[1].y);
    short_edge = darkening_edge(v[1], v[2]);
    darken_part(rows, long_edge, short_edge, v[1].y, v[2].y);
}

}  // namespace veltrana
