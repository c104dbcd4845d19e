#include "pipeline/element_drawers.h"

#include <algorithm>

#include "pipeline/primitives.h"
#include "pipeline/vertex_inputs.h"

namespace veltrana {

namespace {

struct FaceCorners {
    const Float3* p[3];
    const Float3* n[3];
};

FaceCorners face_corners(const Mesh& mesh, uint32_t face_index) {
    const Face& face = mesh.faces[face_index];
    const uint32_t v[3] = {face.a, face.b, face.c};
    FaceCorners corners{};
    for (int k = 0; k < 3; ++k) {
        corners.p[k] = &mesh.view_positions[v[k]];
        corners.n[k] = &mesh.view_vertex_normals[v[k]];
    }
    return corners;
}

// The light-map texel of the mean of the three normals, top byte forced to 0xFF.
uint32_t flat_colour(const BandInputs& inputs, const FaceCorners& c) {
    long double x = (static_cast<long double>(c.n[0]->x) + c.n[1]->x + c.n[2]->x) / 3;
    long double y = (static_cast<long double>(c.n[0]->y) + c.n[1]->y + c.n[2]->y) / 3;
    Float3 mean{static_cast<float>(x), static_cast<float>(y), 0.0f};
    return map_texel(inputs.maps.light_map.data(), map_coord_from_normal(mean)) | 0xFF000000u;
}

// The rows y_min .. y_max - 1 a triangle covers miss the tile: it would draw nothing there,
// so its colour need not be looked up.
bool misses_rows(ScreenPoint a, ScreenPoint b, ScreenPoint c, const Band& rows) {
    int top = std::min({a.y, b.y, c.y}), bottom = std::max({a.y, b.y, c.y});
    return top >= rows.row_end || bottom <= rows.row_start;
}

// The corners of a face for the float generation: screen points, float depths, view
// normals and texture coordinates.
FloatTriangle float_triangle(const Mesh& mesh, uint32_t face_index) {
    const Face& face = mesh.faces[face_index];
    const uint32_t v[3] = {face.a, face.b, face.c};
    FloatTriangle triangle{};
    for (int k = 0; k < 3; ++k) {
        const Float3& p = mesh.view_positions[v[k]];
        const Float3& n = mesh.view_vertex_normals[v[k]];
        const TexCoord& t = mesh.tex_coords[v[k]];
        triangle.p[k] = screen_point(p);
        triangle.z[k] = p.z;
        triangle.normal[k][0] = n.x;
        triangle.normal[k][1] = n.y;
        triangle.normal[k][2] = n.z;
        triangle.tex[k] = static_cast<uint16_t>(t.u) | (static_cast<uint32_t>(static_cast<uint16_t>(t.v)) << 16);
    }
    return triangle;
}

constexpr uint32_t phong_base_colour = 0xAA3333;

bool inside_view(ScreenPoint p, int width, int height) { return p.x >= 0 && p.x < width && p.y >= 0 && p.y < height; }

bool inside_rows(int y, const Band& rows) { return y >= rows.row_start && y < rows.row_end; }

// A line draws on the rows of both its ends and those between.
bool line_misses_rows(int y0, int y1, const Band& rows) {
    return std::max(y0, y1) < rows.row_start || std::min(y0, y1) >= rows.row_end;
}

// The light-map texel of the vertex's own normal as four floats: blue, green, red and 1.
GouraudLineEnd gouraud_line_end(const BandInputs& inputs, uint32_t vertex, ScreenPoint p) {
    const Float3& normal = inputs.mesh.view_vertex_normals[vertex];
    uint32_t texel = map_texel(inputs.maps.light_map.data(), map_coord_from_normal(normal));
    return {p.x, p.y, {static_cast<float>(texel & 0xFF), static_cast<float>((texel >> 8) & 0xFF),
                       static_cast<float>((texel >> 16) & 0xFF), 1.0f}};
}

TexturedLineEnd textured_line_end(const Float3& position, int16_t u, int16_t v) {
    ScreenPoint p = screen_point(position);
    return {p.x, p.y, integer_depth(position), u, v};
}

TexturedLineEnd environment_line_end(const Mesh& mesh, uint32_t vertex) {
    const Float3& normal = mesh.view_vertex_normals[vertex];
    return textured_line_end(mesh.view_positions[vertex], static_cast<int16_t>(normal_map_coord(normal.x)),
                             static_cast<int16_t>(normal_map_coord(normal.y)));
}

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
    if (line_misses_rows(a.y, b.y, area.tile)) return;
    draw_textured_line(a, b, map, area.tile, pixel_target(target));
}

}  // namespace

void draw_flat_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target) {
    FaceCorners c = face_corners(inputs.mesh, face_index);
    ScreenPoint p0 = screen_point(*c.p[0]), p1 = screen_point(*c.p[1]), p2 = screen_point(*c.p[2]);
    if (misses_rows(p0, p1, p2, area.tile)) return;
    draw_flat_triangle(p0, p1, p2, integer_depth(*c.p[0]), integer_depth(*c.p[1]), integer_depth(*c.p[2]),
                       flat_colour(inputs, c), area.tile, pixel_target(target));
}

void draw_flat_face_float_depth(const BandInputs& inputs, const TileArea& area, uint32_t face_index,
                                ViewTarget& target) {
    FaceCorners c = face_corners(inputs.mesh, face_index);
    ScreenPoint p0 = screen_point(*c.p[0]), p1 = screen_point(*c.p[1]), p2 = screen_point(*c.p[2]);
    if (misses_rows(p0, p1, p2, area.tile)) return;
    draw_flat_triangle_float_depth(p0, p1, p2, c.p[0]->z, c.p[1]->z, c.p[2]->z, flat_colour(inputs, c),
                                   static_cast<uint32_t>(target.width), static_cast<uint32_t>(target.height),
                                   target.frame, reinterpret_cast<float*>(target.depth), area.tile);
}

void keep_nearest_face_depths(const BandInputs& inputs, const TileArea& area, uint32_t face_index,
                              ViewTarget& target) {
    keep_nearest_depths(float_triangle(inputs.mesh, face_index), area.tile, face_index, pixel_target(target),
                        pixel_owners(target));
}

void draw_owned_phong_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target) {
    draw_owned_phong_triangle(float_triangle(inputs.mesh, face_index), area.tile, phong_base_colour,
                              inputs.lights.table, pixel_target(target), pixel_owners(target), face_index);
}

void draw_owned_phong_bilinear_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index,
                                    ViewTarget& target) {
    draw_owned_phong_bilinear_triangle(float_triangle(inputs.mesh, face_index), area.tile,
                                       inputs.maps.surface_texture.data(), inputs.lights.table, pixel_target(target),
                                       pixel_owners(target), face_index);
}

void draw_glass_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index, ViewTarget& target) {
    draw_glass_triangle(float_triangle(inputs.mesh, face_index), area.tile, inputs.lights.table, pixel_target(target));
}

void draw_glass_texture_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index,
                             ViewTarget& target) {
    draw_glass_texture_triangle(float_triangle(inputs.mesh, face_index), area.tile,
                                inputs.maps.surface_texture.data(), inputs.lights.table, pixel_target(target));
}

void draw_weighted_transparency_face(const BandInputs& inputs, const TileArea& area, uint32_t face_index,
                                     ViewTarget& target) {
    draw_weighted_transparency_triangle(float_triangle(inputs.mesh, face_index), area.tile,
                                        inputs.maps.surface_texture.data(), inputs.lights.table,
                                        pixel_target(target));
}

void draw_plain_edge(const BandInputs& inputs, const TileArea& area, uint32_t edge_index, ViewTarget& target) {
    const Edge& edge = inputs.mesh.edges[edge_index];
    ScreenPoint p = screen_point(inputs.mesh.view_positions[edge.first]);
    ScreenPoint q = screen_point(inputs.mesh.view_positions[edge.second]);
    int w = inputs.view_width, h = inputs.view_height;
    if (!inside_view(p, w, h) || !inside_view(q, w, h)) return;
    Canvas canvas{target.frame, w, h, area.tile.row_start, area.tile.row_end};
    draw_line(p.x, p.y, q.x, q.y, 0x00FF00, canvas, 0, 0, w, h);
}

void draw_gouraud_edge(const BandInputs& inputs, const TileArea& area, uint32_t edge_index, ViewTarget& target) {
    const Edge& edge = inputs.mesh.edges[edge_index];
    ScreenPoint p = screen_point(inputs.mesh.view_positions[edge.first]);
    ScreenPoint q = screen_point(inputs.mesh.view_positions[edge.second]);
    int w = inputs.view_width, h = inputs.view_height;
    if (!inside_view(p, w, h) || !inside_view(q, w, h) || line_misses_rows(p.y, q.y, area.tile)) return;
    draw_gouraud_line(gouraud_line_end(inputs, edge.first, p), gouraud_line_end(inputs, edge.second, q), area.tile,
                      pixel_target(target));
}

void draw_environment_edge(const BandInputs& inputs, const TileArea& area, uint32_t edge_index, ViewTarget& target) {
    draw_texel_edge(inputs, area, edge_index, inputs.maps.environment_map.data(), environment_line_end, target);
}

void draw_texture_edge(const BandInputs& inputs, const TileArea& area, uint32_t edge_index, ViewTarget& target) {
    draw_texel_edge(inputs, area, edge_index, inputs.maps.surface_texture.data(), texture_line_end, target);
}

void draw_node(const BandInputs& inputs, const TileArea& area, uint32_t vertex_index, ViewTarget& target) {
    ScreenPoint p = screen_point(inputs.mesh.view_positions[vertex_index]);
    if (!inside_view(p, inputs.view_width, inputs.view_height) || !inside_rows(p.y, area.tile)) return;
    target.frame[static_cast<std::size_t>(p.y) * target.width + p.x] = 0x00FFFFFF;
}

}  // namespace veltrana
