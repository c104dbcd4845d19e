/*
 * Draws one face, edge or vertex of the mesh into one tile. Each drawer gathers the element's
 * corners from the view-space arrays, works out colours or map coordinates, and hands them to a
 * rasterizer with a clip area. Several drawers first test rows, coverage or depth blocks, so that
 * hidden elements cost no lookups. Owned-pixel drawers need the nearest depths and owners laid
 * down beforehand, and layer shading needs fragments counted, inserted and ordered. What one pass
 * leaves for the next lies in the target's buffers, since the drawers keep no state of their own.
 */
#include "pipeline/element_drawers.h"

#include <algorithm>
#include <atomic>

#include "pipeline/primitives.h"
#include "pipeline/shadow_rays.h"
#include "geometry/vector_math.h"
#include "pipeline/vertex_inputs.h"

namespace veltrana {

namespace {

// Points and normals are pointers into the mesh's arrays, so they hold only while those arrays
// stay in place. The vertex index is kept too, because texture coordinates are looked up by it.
struct FaceCorners {
    const Float3* p[3];
    const Float3* n[3];
    uint32_t vertex[3];
};

// The order in which a face's corners reach the rasterizer; the spot-light drawer asks for the
// reversed one.
enum class CornerOrder : uint8_t { abc, cba };

// The order moves point, normal and vertex index together, so a colour worked out for corner k
// belongs to point k. For a face with vertices 7, 8, 9, `cba` gives 9, 8, 7.
FaceCorners face_corners(const Mesh& mesh, uint32_t face_index, CornerOrder order = CornerOrder::abc) {
    const Face& face = mesh.faces[face_index];
    const uint32_t abc[3] = {face.a, face.b, face.c};
    FaceCorners corners{};
    for (int k = 0; k < 3; ++k) {
        uint32_t v = abc[order == CornerOrder::abc ? k : 2 - k];
        corners.vertex[k] = v;
        corners.p[k] = &mesh.view_positions[v];
        corners.n[k] = &mesh.view_vertex_normals[v];
    }
    return corners;
}

// Corners with integer depths. The drawers that work on float depths take theirs from
// float_depth_triangle or straight from the view positions.
TriangleCorners triangle_corners(const FaceCorners& c) {
    TriangleCorners corners{};
    for (int k = 0; k < 3; ++k) {
        corners.p[k] = screen_point(*c.p[k]);
        corners.z[k] = integer_depth(*c.p[k]);
    }
    return corners;
}

// The low byte comes first, so the channels run blue, green, red: texel 0x00FF8040 gives 0x40,
// 0x80, 0xFF. The top byte is dropped.
VertexColour texel_colour(uint32_t texel) {
    return {static_cast<uint16_t>(texel & 0xFF), static_cast<uint16_t>((texel >> 8) & 0xFF),
            static_cast<uint16_t>((texel >> 16) & 0xFF)};
}

// Only the normal picks the texel, so vertices with equal normals get the same colour wherever
// they lie.
void light_map_colours(const BandInputs& inputs, const FaceCorners& c, VertexColour (&colours)[3]) {
    for (int k = 0; k < 3; ++k)
        colours[k] = texel_colour(map_texel(inputs.maps.light_map.data(), map_coord_from_normal(*c.n[k])));
}

// These coordinates come from the view normals alone, so the reflection shifts as the object turns
// and needs no texture coordinates.
void environment_coords(const FaceCorners& c, MapCoord (&coords)[3]) {
    for (int k = 0; k < 3; ++k) coords[k] = map_coord_from_normal(*c.n[k]);
}

// Texture coordinates are used as map coordinates bit for bit.
void texture_coords(const Mesh& mesh, const FaceCorners& c, MapCoord (&coords)[3]) {
    // u fills the low half and v the high half. Each goes through uint16_t first, or the sign bits
    // of a negative u would overwrite v: u = -1, v = 2 packs to 0x0002FFFF.
    for (int k = 0; k < 3; ++k) {
        const TexCoord& t = mesh.tex_coords[c.vertex[k]];
        coords[k] = static_cast<uint16_t>(t.u) | (static_cast<uint32_t>(static_cast<uint16_t>(t.v)) << 16);
    }
}

// Only the upper end is clamped, so 300 gives 255. The conversion follows the current SSE rounding
// mode, by default to nearest with ties to even: 2.5 gives 2 and 3.5 gives 4.
uint16_t rounded_channel(float value) {
    return static_cast<uint16_t>(_mm_cvtss_si32(_mm_set_ss(std::min(255.0f, value))));
}

// The spot light at a vertex: a diffuse term growing with N . L toward the light, a highlight
// of its 32nd power, from the first light's record (its groups in the order green, red, blue).
VertexColour spot_light_colour(const Lights& lights, const Float3& position, const Float3& normal) {
    // The direction is taken anew for each vertex from the light's position, so the light is a
    // point near the object and vertices with equal normals can still differ in colour.
    const float* spot = lights.positions[0];
    Float3 to_light{spot[0] - position.x, spot[1] - position.y, spot[2] - position.z};
    normalize_vector(to_light);
    // Without the clamp a vertex facing away would have a negative d, and the even power below
    // would turn that into a false highlight.
    float d = std::max(0.0f, dot_product(normal, to_light));
    float e = d;
    // Five squarings give d to the power 2^5 = 32, which keeps the highlight narrow: d = 1 stays
    // 1, while d = 0.9 falls to about 0.03.
    for (int i = 0; i < 5; ++i) e *= e;
    const LightRecord& r = lights.records[0];
    auto channel = [&](int group) {
        // The record's `ambient` value is the one scaled by d; its `diffuse` value is added whole.
        // A vertex turned away has d = 0 and e = 0 and so keeps exactly the `diffuse` value.
        return rounded_channel(static_cast<float>(r.specular[group]) * e + static_cast<float>(r.diffuse[group]) +
                               static_cast<float>(r.ambient[group]) * d);
    };
    // Reorders the record's green, red, blue groups into the blue, green, red order that
    // texel_colour also gives.
    return {channel(2), channel(0), channel(1)};
}

// The light-map texel of the mean of the three normals, top byte forced to 0xFF.
uint32_t flat_colour(const BandInputs& inputs, const FaceCorners& c) {
    // The normals are averaged before the lookup, so the face gets one texel of the map and not a
    // blend of three.
    Float3 mean = mean_plane_normal(*c.n[0], *c.n[1], *c.n[2]);
    return map_texel(inputs.maps.light_map.data(), map_coord_from_normal(mean)) | 0xFF000000u;
}

// The rows y_min .. y_max - 1 a triangle covers miss the tile: it would draw nothing there,
// so its colour need not be looked up.
bool misses_rows(ScreenPoint a, ScreenPoint b, ScreenPoint c, const Band& rows) {
    // The bottom row is not covered, hence the `<=`: for a tile starting at row 16, a triangle on
    // y 10 to 16 ends at row 15 and misses it.
    int top = std::min({a.y, b.y, c.y}), bottom = std::max({a.y, b.y, c.y});
    return top >= rows.row_end || bottom <= rows.row_start;
}

// False where the face misses the tile's rows, where `draws_nothing` (when given) finds the
// walk would draw no pixel there, or the tile's depth blocks, where it keeps them, show it
// hidden by `hidden`.
using HiddenTest = bool (*)(const TriangleCorners&, const PixelTarget&, DepthBlocks&);
// The tests run from cheap to dear, and the first that fails ends the search. True means only that
// the face was not ruled out; it may still draw nothing.
bool may_show_in_tile(const TriangleCorners& corners, const TileArea& area, const ViewTarget& target, HiddenTest hidden,
                      CoversNoPixel draws_nothing = nullptr) {
    if (misses_rows(corners.p[0], corners.p[1], corners.p[2], area.tile)) return false;
    if (draws_nothing != nullptr && draws_nothing(corners, area.tile, pixel_target(target))) return false;
    // A tile without depth blocks cannot rule a face out here, so the face goes on to the
    // rasterizer.
    return target.depth_blocks == nullptr || !hidden(corners, pixel_target(target), *target.depth_blocks);
}

// Through the tile's depth blocks where the tile keeps them: a face they hide is left out
// before its colours are worked out.
template <typename Colours>
void draw_gouraud_in_tile(const FaceCorners& c, const TileArea& area, const ViewTarget& target, Colours&& colours_of) {
    TriangleCorners corners = triangle_corners(c);
    if (!may_show_in_tile(corners, area, target, gouraud_triangle_hidden, gouraud_triangle_covers_no_pixel)) return;
    DepthBlocks* blocks = target.depth_blocks;
    VertexColour colours[3];
    // The callback runs only for a face that passed the tests, so light-map lookups or the spot
    // light's powers are spent on no other. It must fill all three colours, which are not
    // initialised here.
    colours_of(colours);
    // The rasterizer is handed the blocks themselves in this case, so no marking as stale follows
    // here as it does for the map members.
    if (blocks != nullptr)
        draw_gouraud_triangle(corners, colours, area.tile, pixel_target(target), *blocks);
    else
        draw_gouraud_triangle(corners, colours, area.tile, pixel_target(target));
}

// The map members through the tile's depth blocks where the tile keeps them: a face they
// hide is left out before its map coordinates are worked out, and one that draws marks the
// blocks it reaches stale. `draw` returns whether a pixel took the face's depth.
template <typename Draw>
void draw_map_in_tile(const FaceCorners& c, const TileArea& area, const ViewTarget& target, Draw&& draw) {
    TriangleCorners corners = triangle_corners(c);
    if (!may_show_in_tile(corners, area, target, map_triangle_hidden)) return;
    // `draw` stands first in the condition so that it runs whether or not the tile keeps blocks. A
    // face that changed no depth leaves the blocks as they were, so later faces can still be
    // tested against them.
    if (draw(corners) && target.depth_blocks != nullptr) forget_map_triangle_blocks(corners, *target.depth_blocks);
}

// The corners as a depth-only walk reads them: screen points and float depths.
FloatTriangle float_depth_triangle(const Mesh& mesh, uint32_t face_index) {
    // Normals and texture coordinates are left at zero, which is enough for the pass that only
    // settles depth and saves reading them for every face.
    const Face& face = mesh.faces[face_index];
    const uint32_t v[3] = {face.a, face.b, face.c};
    FloatTriangle triangle{};
    for (int k = 0; k < 3; ++k) {
        triangle.p[k] = screen_point(mesh.view_positions[v[k]]);
        triangle.z[k] = mesh.view_positions[v[k]].z;
    }
    return triangle;
}

// The corners of a face for the float generation: screen points, float depths, view
// normals and texture coordinates.
FloatTriangle float_triangle(const Mesh& mesh, uint32_t face_index) {
    // Built on the depth-only corners, so the depth pass and the shading pass start from the same
    // points and depths for a face. If the two differed, ownership and shading could disagree
    // about which pixels the face covers.
    FloatTriangle triangle = float_depth_triangle(mesh, face_index);
    const Face& face = mesh.faces[face_index];
    const uint32_t v[3] = {face.a, face.b, face.c};
    for (int k = 0; k < 3; ++k) {
        const Float3& n = mesh.view_vertex_normals[v[k]];
        const TexCoord& t = mesh.tex_coords[v[k]];
        triangle.normal[k][0] = n.x;
        triangle.normal[k][1] = n.y;
        triangle.normal[k][2] = n.z;
        // Packed as in texture_coords, u low and v high, with the same guard against sign bits.
        triangle.tex[k] = static_cast<uint16_t>(t.u) | (static_cast<uint32_t>(static_cast<uint16_t>(t.v)) << 16);
    }
    return triangle;
}

// The one colour of the untextured owned Phong drawer; its bilinear sibling passes the surface
// texture in this place.
constexpr uint32_t phong_base_colour = 0xAA3333;

// The peeling passes draw from row 1 on, in the tile's rows and the band's columns: the
// band's left clip fixes each pixel's values whatever tile draws it.
Band peeling_clip(const TileArea& area) {
    // Counting, inserting, ordering and shading share this clip. They must stay alike: a pixel
    // inserted into but not counted would have no room in its run. A tile of rows 0 to 15 gives
    // rows 1 to 15.
    return {std::max<uint16_t>(area.tile.row_start, 1), area.tile.row_end, area.band.col_start, area.band.col_end};
}

// Binds the target's general buffers to their peeling roles: `aux` holds each run's start and
// `shadow_mask` how many depths have been placed. During counting the list pointer may still be
// null, as storage is sized from the counts.
FragmentRuns fragment_runs(const ViewTarget& target) {
    return {target.layer_count, target.aux, target.fragment_lists, target.shadow_mask, target.width};
}

// Both upper limits are excluded, so a point that passes can index the frame directly.
bool inside_view(ScreenPoint p, int width, int height) { return p.x >= 0 && p.x < width && p.y >= 0 && p.y < height; }

// Half open, so a row on the border of two tiles belongs to just one of them.
bool inside_rows(int y, const Band& rows) { return y >= rows.row_start && y < rows.row_end; }

// A line draws on the rows of both its ends and those between.
bool line_misses_rows(int y0, int y1, const Band& rows) {
    // Unlike the triangle test, both end rows count as drawn: a level line on row 16 reaches a
    // tile that starts at row 16, where a triangle ending on that row would not.
    return std::max(y0, y1) < rows.row_start || std::min(y0, y1) >= rows.row_end;
}

// The light-map texel of the vertex's own normal as four floats: blue, green, red and 1.
GouraudLineEnd gouraud_line_end(const BandInputs& inputs, uint32_t vertex, ScreenPoint p) {
    // The point is passed in because the caller has already projected it for its view test.
    const Float3& normal = inputs.mesh.view_vertex_normals[vertex];
    uint32_t texel = map_texel(inputs.maps.light_map.data(), map_coord_from_normal(normal));
    return {p.x, p.y, {static_cast<float>(texel & 0xFF), static_cast<float>((texel >> 8) & 0xFF),
                       static_cast<float>((texel >> 16) & 0xFF), 1.0f}};
}

// Shared by both kinds of textured edge, so they differ only in where u and v come from.
TexturedLineEnd textured_line_end(const Float3& position, int16_t u, int16_t v) {
    ScreenPoint p = screen_point(position);
    return {p.x, p.y, integer_depth(position), u, v};
}

TexturedLineEnd environment_line_end(const Mesh& mesh, uint32_t vertex) {
    const Float3& normal = mesh.view_vertex_normals[vertex];
    // The coordinate's bits are carried in a signed 16-bit field, the type that texture
    // coordinates have, so one line rasterizer serves both maps.
    return textured_line_end(mesh.view_positions[vertex], static_cast<int16_t>(normal_map_coord(normal.x)),
                             static_cast<int16_t>(normal_map_coord(normal.y)));
}

// Takes the stored texture coordinates without conversion.
TexturedLineEnd texture_line_end(const Mesh& mesh, uint32_t vertex) {
    const TexCoord& coord = mesh.tex_coords[vertex];
    return textured_line_end(mesh.view_positions[vertex], coord.u, coord.v);
}

using TexturedEndMaker = TexturedLineEnd (*)(const Mesh& mesh, uint32_t vertex);

// Ends outside the view are handed on: the rasterizer itself draws nothing of such a line.
void draw_texel_edge(const BandInputs& inputs, const TileArea& area, uint32_t edge_index, const uint32_t* map,
                     TexturedEndMaker make_end, ViewTarget& target) {
    const Edge& edge = inputs.mesh.edges[edge_index];
    TexturedLineEnd a = make_end(inputs.mesh, edge.first), b = make_end(inputs.mesh, edge.second);
    // Tested after the ends are built, since the rows are known only once the positions are
    // projected.
    if (line_misses_rows(a.y, b.y, area.tile)) return;
    draw_textured_line(a, b, map, area.tile, pixel_target(target));
}

}  // namespace

// A face that would draw no pixel (on a finely divided mesh most faces fall between the
// pixels' rows or columns) and, through the tile's depth blocks where the tile keeps them, a
// face they hide are left out before the colour is worked out.
void draw_flat_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target) {
    // The corners carry the normals for the colour as well as the points, so the mesh is read once
    // for both.
    FaceCorners c = face_corners(inputs.mesh, face_index);
    TriangleCorners corners = triangle_corners(c);
    if (!may_show_in_tile(corners, area, target, flat_triangle_hidden, flat_triangle_covers_no_pixel)) return;
    // The costly part, an averaged normal and a map lookup, starts only here, after the face has
    // passed every test.
    uint32_t colour = flat_colour(inputs, c);
    // Without blocks the plain rasterizer is called with the corners taken apart; with them, the
    // overload that also receives the blocks.
    if (target.depth_blocks == nullptr) {
        const ScreenPoint* p = corners.p;
        draw_flat_triangle(p[0], p[1], p[2], corners.z[0], corners.z[1], corners.z[2], colour, area.tile,
                           pixel_target(target));
        return;
    }
    draw_flat_triangle(corners, colour, area.tile, pixel_target(target), *target.depth_blocks);
}

void draw_flat_face_float_depth(const BandInputs& inputs, const TileArea& area, uint32_t face_index,
                                ViewTarget& target) {
    // Takes each depth straight from the view position and reads the depth words as floats, so the
    // buffer must have been cleared with a float depth.
    FaceCorners c = face_corners(inputs.mesh, face_index);
    ScreenPoint p0 = screen_point(*c.p[0]), p1 = screen_point(*c.p[1]), p2 = screen_point(*c.p[2]);
    // Only the row test is made here; neither pixel coverage nor depth blocks are asked.
    if (misses_rows(p0, p1, p2, area.tile)) return;
    draw_flat_triangle_float_depth(p0, p1, p2, c.p[0]->z, c.p[1]->z, c.p[2]->z, flat_colour(inputs, c),
                                   static_cast<uint32_t>(target.width), static_cast<uint32_t>(target.height),
                                   target.frame, reinterpret_cast<float*>(target.depth), area.tile);
}

void draw_spot_light_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target) {
    // The corners are reversed for this drawer, and the loop below reads the points and normals
    // through the same reversed set, so each colour stays with its own corner.
    FaceCorners c = face_corners(inputs.mesh, face_index, CornerOrder::cba);
    draw_gouraud_in_tile(c, area, target, [&](VertexColour (&colours)[3]) {
        for (int k = 0; k < 3; ++k) colours[k] = spot_light_colour(inputs.lights, *c.p[k], *c.n[k]);
    });
}

void draw_gouraud_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target) {
    FaceCorners c = face_corners(inputs.mesh, face_index);
    // Gives the three light-map colours as the callback, so they are looked up only after the
    // tile's tests.
    draw_gouraud_in_tile(c, area, target, [&](VertexColour (&colours)[3]) { light_map_colours(inputs, c, colours); });
}

void draw_environment_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target) {
    FaceCorners c = face_corners(inputs.mesh, face_index);
    draw_map_in_tile(c, area, target, [&](const TriangleCorners& corners) {
        MapCoord environment[3];
        environment_coords(c, environment);
        // The result, whether a pixel took the face's depth, must be passed back, since
        // draw_map_in_tile marks the depth blocks by it.
        return draw_textured_triangle(corners, environment, inputs.maps.environment_map.data(), area.tile,
                                      pixel_target(target));
    });
}

// The members that read a surface map `map` by texture coordinates and the environment map
// by the normals: `draw` is their rasterizer.
template <typename Map, typename TwoMapTriangle>
void draw_two_map_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target,
                       const Map* map, TwoMapTriangle draw) {
    // The map's texel type is a template parameter, so the same steps serve bump_map and
    // surface_texture with whichever rasterizer the caller names.
    FaceCorners c = face_corners(inputs.mesh, face_index);
    draw_map_in_tile(c, area, target, [&](const TriangleCorners& corners) {
        MapCoord texture[3], environment[3];
        texture_coords(inputs.mesh, c, texture);
        environment_coords(c, environment);
        return draw(corners, texture, environment, map, inputs.maps.environment_map.data(), area.tile,
                    pixel_target(target));
    });
}

void draw_bump_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target) {
    // The bump map is read by texture coordinates and the environment map by the normals.
    draw_two_map_face(inputs, area, face_index, target, inputs.maps.bump_map.data(), draw_bump_triangle);
}

void draw_texture_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target) {
    FaceCorners c = face_corners(inputs.mesh, face_index);
    draw_map_in_tile(c, area, target, [&](const TriangleCorners& corners) {
        MapCoord texture[3];
        texture_coords(inputs.mesh, c, texture);
        // The same rasterizer as for the environment face; just the coordinates and the map
        // differ.
        return draw_textured_triangle(corners, texture, inputs.maps.surface_texture.data(), area.tile,
                                      pixel_target(target));
    });
}

void draw_gouraud_texture_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index,
                               ViewTarget& target) {
    FaceCorners c = face_corners(inputs.mesh, face_index);
    TriangleCorners corners = triangle_corners(c);
    // Only the row test stands before the lookups here; the tile's depth blocks are not asked.
    if (misses_rows(corners.p[0], corners.p[1], corners.p[2], area.tile)) return;
    VertexColour colours[3];
    MapCoord texture[3];
    light_map_colours(inputs, c, colours);
    texture_coords(inputs.mesh, c, texture);
    draw_gouraud_textured_triangle(corners, colours, texture, inputs.maps.surface_texture.data(), area.tile,
                                   pixel_target(target));
}

void draw_double_texture_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index,
                              ViewTarget& target) {
    // Takes the same path as the bump face, with the surface texture in place of the bump map.
    draw_two_map_face(inputs, area, face_index, target, inputs.maps.surface_texture.data(),
                      draw_double_texture_triangle);
}

void draw_bump_texture_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index,
                            ViewTarget& target) {
    FaceCorners c = face_corners(inputs.mesh, face_index);
    draw_map_in_tile(c, area, target, [&](const TriangleCorners& corners) {
        MapCoord texture[3], environment[3];
        texture_coords(inputs.mesh, c, texture);
        environment_coords(c, environment);
        // The three sets of coordinates stand in the order of the three maps. `texture` is passed
        // twice because the bump map and the surface texture share one set.
        return draw_bump_texture_triangle(corners, texture, environment, texture, inputs.maps.bump_map.data(),
                                          inputs.maps.environment_map.data(), inputs.maps.surface_texture.data(),
                                          area.tile, pixel_target(target));
    });
}

// First half of the two-pass modes. It must have run for all of the tile's faces before any is
// shaded, since a later face may still take a pixel over. `target.owner` must hold the face's
// place in the list, and both passes must number the list alike.
void keep_nearest_face_depths(const BandInputs& inputs, const TileArea& area, uint32_t face_index,
                              ViewTarget& target) {
    keep_nearest_depths(float_depth_triangle(inputs.mesh, face_index), area.tile, target.owner, pixel_target(target),
                        pixel_owners(target));
}

void draw_owned_phong_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target) {
    // The owner plane and this face's own number go in together, so that shading can be kept to
    // the pixels the face won in the depth pass. Hidden fragments then cost no lighting.
    draw_owned_phong_triangle(float_triangle(inputs.mesh, face_index), area.tile, phong_base_colour,
                              inputs.lights.table, pixel_target(target), pixel_owners(target), target.owner);
}

void draw_owned_phong_bilinear_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index,
                                    ViewTarget& target) {
    // Relies on the same depth pass as draw_owned_phong_face, with the base colour read from the
    // surface texture.
    draw_owned_phong_bilinear_triangle(float_triangle(inputs.mesh, face_index), area.tile,
                                       inputs.maps.surface_texture.data(), inputs.lights.table, pixel_target(target),
                                       pixel_owners(target), target.owner);
}

namespace {

// Gathers the separate arrays of the callback into the segment type that both searches take.
Segment shadow_segment(const float (&origin)[3], const float (&direction)[3], float length) {
    return {{origin[0], origin[1], origin[2]}, {direction[0], direction[1], direction[2]}, length};
}

// The context must be the BandInputs that draw_shadow_ray_face stored, and its hierarchy must be
// present, as it is dereferenced without a test here.
uint32_t blocker_in_hierarchy(const void* context, const float (&origin)[3], const float (&direction)[3],
                              float length, uint32_t face, uint32_t hint) {
    const auto& inputs = *static_cast<const BandInputs*>(context);
    return blocking_face(*inputs.shadow_faces, view_faces(inputs.mesh), shadow_segment(origin, direction, length),
                         face, hint);
}

// Every face in index order, stopping at the first that blocks.
uint32_t first_blocker(const void* context, const float (&origin)[3], const float (&direction)[3], float length,
                       uint32_t face, uint32_t) {
    // The last parameter, the hint, goes unused. It is kept so that both searches have the same
    // signature and either can be stored in ShadowRays.
    const auto& inputs = *static_cast<const BandInputs*>(context);
    return first_blocking_face(view_faces(inputs.mesh), shadow_segment(origin, direction, length), face);
}

}  // namespace

void draw_shadow_ray_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target) {
    // The search is chosen once per face and not per ray. `rays` holds only the address of
    // `inputs`, so it must not outlive this call.
    const ShadowRays rays{inputs.shadow_faces != nullptr ? blocker_in_hierarchy : first_blocker, &inputs};
    draw_shadow_ray_triangle(float_triangle(inputs.mesh, face_index), area.tile, face_index, inputs.lights.table,
                             inputs.lights.positions, rays, pixel_target(target));
}

void draw_glass_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target) {
    // Expects the nearest depths from the depth pre-pass to be in the buffer already, as floats.
    draw_glass_triangle(float_triangle(inputs.mesh, face_index), area.tile, inputs.lights.table, pixel_target(target));
}

void draw_glass_texture_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index,
                             ViewTarget& target) {
    // As the plain glass face, with the surface texture added to the inputs.
    draw_glass_texture_triangle(float_triangle(inputs.mesh, face_index), area.tile,
                                inputs.maps.surface_texture.data(), inputs.lights.table, pixel_target(target));
}

void draw_weighted_transparency_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index,
                                     ViewTarget& target) {
    // Reads a depth buffer laid out with four words per pixel, sorted nearest first by
    // kbuffer_prepass_face, which must have gone over every face before.
    draw_weighted_transparency_triangle(float_triangle(inputs.mesh, face_index), area.tile,
                                        inputs.maps.surface_texture.data(), inputs.lights.table,
                                        pixel_target(target));
}

void draw_fur_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target) {
    draw_fur_triangle(float_triangle(inputs.mesh, face_index), area.band, inputs.maps.fur_layers.data(),
                      inputs.lights.table, pixel_target(target));
}

void count_face_layers(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target) {
    // Runs before the fragment storage exists: the totals left in the layer counts decide how much
    // is requested.
    count_peel_triangle(float_triangle(inputs.mesh, face_index), peeling_clip(area), fragment_runs(target));
}

void insert_face_fragments(const BandInputs& inputs, const TileArea& area, uint32_t face_index,
                           ViewTarget& target) {
    // Needs open_runs to have set each run's start, filled it with far depths and zeroed its
    // placed count.
    insert_peel_triangle(float_triangle(inputs.mesh, face_index), peeling_clip(area), fragment_runs(target));
}

void order_tile_fragment_runs(const TileArea& area, ViewTarget& target) {
    // Called once per tile between the last insertion and the first shading, over the same clip as
    // both.
    order_fragment_runs(peeling_clip(area), fragment_runs(target));
}

void shade_face_layers(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target) {
    // Given the frame and the runs but no pixel target: visibility comes from the layer a depth
    // has in its run and not from a depth test.
    shade_peel_triangle(float_triangle(inputs.mesh, face_index), peeling_clip(area),
                        inputs.maps.surface_texture.data(), inputs.lights.table, fragment_runs(target), target.frame);
}

void draw_plain_edge(const BandInputs& inputs, const TileArea& area, uint32_t edge_index, ViewTarget& target) {
    const Edge& edge = inputs.mesh.edges[edge_index];
    ScreenPoint p = screen_point(inputs.mesh.view_positions[edge.first]);
    ScreenPoint q = screen_point(inputs.mesh.view_positions[edge.second]);
    int w = inputs.view_width, h = inputs.view_height;
    // An edge with one end outside the view is dropped whole, not clipped, so wires vanish at the
    // view's border.
    if (!inside_view(p, w, h) || !inside_view(q, w, h)) return;
    // The canvas carries the tile's rows, which keeps the line to this tile; that is why no row
    // test is made above.
    Canvas canvas{target.frame, w, h, area.tile.row_start, area.tile.row_end};
    draw_line(p.x, p.y, q.x, q.y, 0x00FF00, canvas, 0, 0, w, h);
}

void draw_gouraud_edge(const BandInputs& inputs, const TileArea& area, uint32_t edge_index, ViewTarget& target) {
    const Edge& edge = inputs.mesh.edges[edge_index];
    ScreenPoint p = screen_point(inputs.mesh.view_positions[edge.first]);
    ScreenPoint q = screen_point(inputs.mesh.view_positions[edge.second]);
    int w = inputs.view_width, h = inputs.view_height;
    // The row test comes before the line ends are made, which saves two light-map lookups in tiles
    // the edge does not reach.
    if (!inside_view(p, w, h) || !inside_view(q, w, h) || line_misses_rows(p.y, q.y, area.tile)) return;
    draw_gouraud_line(gouraud_line_end(inputs, edge.first, p), gouraud_line_end(inputs, edge.second, q), area.tile,
                      pixel_target(target));
}

void draw_environment_edge(const BandInputs& inputs, const TileArea& area, uint32_t edge_index, ViewTarget& target) {
    // Map and end maker must be changed together: normals give the coordinates for the environment
    // map.
    draw_texel_edge(inputs, area, edge_index, inputs.maps.environment_map.data(), environment_line_end, target);
}

void draw_texture_edge(const BandInputs& inputs, const TileArea& area, uint32_t edge_index, ViewTarget& target) {
    // Here the stored texture coordinates go with the surface texture.
    draw_texel_edge(inputs, area, edge_index, inputs.maps.surface_texture.data(), texture_line_end, target);
}

void draw_node(const BandInputs& inputs, const TileArea& area, uint32_t vertex_index, ViewTarget& target) {
    ScreenPoint p = screen_point(inputs.mesh.view_positions[vertex_index]);
    // The view test must come before the write, as it is what keeps the index below inside the
    // frame. The row test leaves the vertex to the tile that holds its row.
    if (!inside_view(p, inputs.view_width, inputs.view_height) || !inside_rows(p.y, area.tile)) return;
    // Threads may write the same pixel at once, always the same word, so any order is the picture.
    std::atomic_ref(target.frame[static_cast<std::size_t>(p.y) * target.width + p.x])
        .store(0x00FFFFFFu, std::memory_order_relaxed);
}

}  // namespace veltrana
