#include "pipeline/mode_table.h"

#include <algorithm>
#include <array>

#include "app/program_state.h"
#include "pipeline/band_dispatch.h"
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
uint32_t flat_colour(const ProgramState& state, const FaceCorners& c) {
    long double x = (static_cast<long double>(c.n[0]->x) + c.n[1]->x + c.n[2]->x) / 3;
    long double y = (static_cast<long double>(c.n[0]->y) + c.n[1]->y + c.n[2]->y) / 3;
    Float3 mean{static_cast<float>(x), static_cast<float>(y), 0.0f};
    return map_texel(state.maps.light_map.data(), map_coord_from_normal(mean)) | 0xFF000000u;
}

// The rows y_min .. y_max - 1 a triangle covers miss the band: it would draw nothing there,
// so its colour need not be looked up.
bool misses_band_rows(ScreenPoint a, ScreenPoint b, ScreenPoint c, const Band& band) {
    int top = std::min({a.y, b.y, c.y}), bottom = std::max({a.y, b.y, c.y});
    return top >= band.row_end || bottom <= band.row_start;
}

void draw_flat_face(const ProgramState& state, const Band& band, uint32_t face_index) {
    FaceCorners c = face_corners(state.mesh, face_index);
    ScreenPoint p0 = screen_point(*c.p[0]), p1 = screen_point(*c.p[1]), p2 = screen_point(*c.p[2]);
    if (misses_band_rows(p0, p1, p2, band)) return;
    PixelTarget target{state.view.frame.data(), state.view.depth.data(), state.view.width, state.view.height};
    draw_flat_triangle(p0, p1, p2, integer_depth(*c.p[0]), integer_depth(*c.p[1]), integer_depth(*c.p[2]),
                       flat_colour(state, c), band, target);
}

void draw_flat_face_float_depth(const ProgramState& state, const Band&, uint32_t face_index) {
    FaceCorners c = face_corners(state.mesh, face_index);
    draw_flat_triangle_float_depth(screen_point(*c.p[0]), screen_point(*c.p[1]), screen_point(*c.p[2]), c.p[0]->z,
                                   c.p[1]->z, c.p[2]->z, flat_colour(state, c), state.view.width,
                                   state.view.height, state.view.frame.data(),
                                   reinterpret_cast<float*>(state.view.depth.data()));
}

constexpr RenderModeEntry mode(const char (&name)[37], BandKind band, DepthFormat depth, WalkKind walk,
                               ElementDrawer draw) {
    RenderModeEntry entry{};
    for (int i = 0; i < 37; ++i) entry.name[i] = name[i];
    entry.band_kind = band;
    entry.depth_format = depth;
    entry.walk = walk;
    entry.draw = draw;
    return entry;
}

using B = BandKind;
using D = DepthFormat;
using K = WalkKind;

// Each name is padded to exactly 36 characters so a shorter one covers a longer one.
const std::array<RenderModeEntry, mode_name_rows> mode_table = {{
    mode("Shadow + spot light                 ", B::half, D::fixed, K::faces, nullptr),
    mode("Flat Shading                        ", B::half, D::fixed, K::faces, draw_flat_face),
    mode("Gouraud Shading                     ", B::half, D::fixed, K::faces, nullptr),
    mode("Spherical Environment Mapping       ", B::half, D::fixed, K::faces, nullptr),
    mode("Bump Mapping                        ", B::half, D::fixed, K::faces, nullptr),
    mode("Texture Maping                      ", B::half, D::fixed, K::faces, nullptr),
    mode("Gouraud Shading and Texture Mapping ", B::half, D::fixed, K::faces, nullptr),
    mode("Double Texture Mapping              ", B::half, D::fixed, K::faces, nullptr),
    mode("Bump and Texture Mapping Pararell   ", B::half, D::fixed, K::faces, nullptr),
    mode("Gouraud Shaded Line                 ", B::whole_view, D::float_depth, K::edges, nullptr),
    mode("Flat Shading with Float zBuffer     ", B::unbanded, D::float_depth, K::faces, draw_flat_face_float_depth),
    mode("Textured Line - Env. Mapping        ", B::whole_view, D::fixed, K::edges, nullptr),
    mode("Textured Line                       ", B::whole_view, D::fixed, K::edges, nullptr),
    mode("Simple line without z coord. interp.", B::whole_view, D::float_depth, K::edges, draw_plain_edge),
    mode("Nodes of object                     ", B::unbanded, D::float_depth, K::vertices, draw_node),
    mode("Real Phongs Shading                 ", B::quadrant, D::float_depth, K::faces, nullptr),
    mode("Tex. with bilinear filtering + Phong", B::quadrant, D::float_depth, K::faces, nullptr),
    mode("Glass like rendering                ", B::quadrant, D::float_depth, K::faces, nullptr),
    mode("Glass + texture mapping rendering   ", B::quadrant, D::float_depth, K::faces, nullptr),
    mode("Weighted transparency               ", B::quadrant, D::float_depth, K::faces, nullptr),
    mode("Depth peeling transparency          ", B::quadrant, D::float_depth, K::peeling, nullptr),
    mode("Fur rendering                       ", B::quadrant, D::float_depth, K::faces, nullptr),
    mode("Ray casted shadows                  ", B::quadrant, D::float_depth, K::faces, nullptr),
}};

const RenderModeEntry ray_cast_entry =
    mode("                                    ", B::quadrant, D::float_depth, K::faces, nullptr);

}  // namespace

const RenderModeEntry& render_mode_entry(uint32_t mode_number) {
    if (mode_number < mode_name_rows) return mode_table[mode_number];
    return ray_cast_entry;
}

}  // namespace veltrana
