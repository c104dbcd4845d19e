// The Gouraud, texture, environment and bump rasterizers over every face of the 30,000-face
// torus in a 1488 x 980 view, each face handed to both half-view bands as the two bands of
// modes 0 to 8 get it, and the shadow mode's pass before the object.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/generated_meshes.h"
#include "meshops/prepare_object.h"
#include "pipeline/planar_shadow.h"
#include "geometry/vector_math.h"
#include "pipeline/vertex_inputs.h"
#include "bench/bench_lanes.h"
#include "raster/depth_blocks.h"
#include "raster/raster.h"
#include "scene/lights.h"

namespace veltrana {
namespace {

// Times the triangle rasterizers on one shared torus scene whose constructor works out each face's
// corners, colours and packed map coordinates beforehand, so that the loops measure drawing and
// not set-up. draw_every_face hands each face to two half-view bands, while
// draw_through_depth_blocks sorts the faces into row tiles first and asks whether a face is hidden
// before drawing it. ShadowScene borrows the same scene for the shadow benchmarks and must leave
// its view positions as it found them. The buffers are shared as well, so the drawing loops refill
// the depth at the start of each iteration.
constexpr int view_width = 1488;
constexpr int view_height = 980;
constexpr uint32_t far_fixed = 327680000;

struct FaceInputs {
    TriangleCorners corners;
    VertexColour colours[3];
    // Packed coordinates: u in the low 16 bits and v in the high 16, so u = 5, v = 3 is
    // 0x00030005.
    MapCoord texture[3];
    MapCoord environment[3];
};

// The torus turned off its axes and scaled as the program's start-up zoom does (half the view
// height), with the per-corner inputs the drawers make: a colour and an environment
// coordinate from the normal, the texture coordinate.
struct TriangleScene {
    Mesh mesh;
    std::vector<FaceInputs> faces;
    std::vector<uint32_t> texture = std::vector<uint32_t>(512 * 512);
    std::vector<uint32_t> environment = std::vector<uint32_t>(512 * 512);
    std::vector<uint8_t> bump = std::vector<uint8_t>(512 * 512);
    std::vector<uint32_t> pixels = std::vector<uint32_t>(view_width * view_height);
    std::vector<uint32_t> depth = std::vector<uint32_t>(view_width * view_height);

    TriangleScene() {
        make_torus(mesh, 150, 100);
        if (!prepare_object(mesh, TexProjection::xy, false, {})) std::abort();
        Matrix3 rotation = rotation_from_steps(20, 45, 7);
        Matrix3 placed = rotation;
        scale_matrix3(placed, view_height / 2.0f);
        const Float3 centre{view_width / 2.0f, view_height / 2.0f, 0.0f};
        for (uint32_t v = 0; v < mesh.vertex_count; ++v) {
            Float3 p = transform_point3(placed, mesh.positions[v]);
            // Positions are stored already moved to the view's centre, so the object's origin
            // lands on pixel 744, 490; ShadowScene has to take this off again.
            mesh.view_positions[v] = {p.x + centre.x, p.y + centre.y, p.z};
            mesh.view_vertex_normals[v] = transform_point3(rotation, mesh.vertex_normals[v]);
        }
        for (uint32_t i = 0; i < texture.size(); ++i) {
            texture[i] = i * 2654435761u;
            environment[i] = (i * 40503u) ^ 0x00808080u;
            bump[i] = static_cast<uint8_t>((i * 7) ^ (i >> 9));
        }
        // This comes last because face_inputs reads the view positions, the view normals and the
        // environment map filled above.
        for (uint32_t f = 0; f < mesh.face_count; ++f) faces.push_back(face_inputs(mesh.faces[f]));
    }
    FaceInputs face_inputs(const Face& face) const {
        FaceInputs in{};
        const uint32_t corner[3] = {face.a, face.b, face.c};
        for (int k = 0; k < 3; ++k) {
            const Float3& p = mesh.view_positions[corner[k]];
            const Float3& n = mesh.view_vertex_normals[corner[k]];
            in.corners.p[k] = screen_point(p);
            in.corners.z[k] = integer_depth(p);
            in.environment[k] = map_coord_from_normal(n);
            // Shifts bind tighter than the or: the row is taken from the high half, multiplied by
            // 512 and joined with the column, so 0x00030005 reads texel 3 * 512 + 5 = 1541. The
            // corner colour is thus the environment's texel at that corner.
            uint32_t shade = environment[in.environment[k] >> 16 << 9 | (in.environment[k] & 0xFFFF)];
            in.colours[k] = {static_cast<uint16_t>(shade & 0xFF), static_cast<uint16_t>((shade >> 8) & 0xFF),
                             static_cast<uint16_t>((shade >> 16) & 0xFF)};
            const TexCoord& t = mesh.tex_coords[corner[k]];
            in.texture[k] = static_cast<uint16_t>(t.u) | (static_cast<uint32_t>(static_cast<uint16_t>(t.v)) << 16);
        }
        return in;
    }
    PixelTarget target() { return {pixels.data(), depth.data(), view_width, view_height}; }
};

TriangleScene& scene() {
    static TriangleScene shared;
    return shared;
}

const Band bands[] = {{0, view_height / 2, 0, 0}, {view_height / 2, view_height, 0, 0}};

template <typename Draw>
void draw_every_face(benchmark::State& state, Draw&& draw) {
    TriangleScene& s = scene();
    PixelTarget target = s.target();
    for (auto _ : state) {
        std::fill(s.depth.begin(), s.depth.end(), far_fixed);
        // The bands are drawn one after the other and no face is left out beforehand, so a face
        // entirely in the lower half still costs a call in the upper band.
        for (const Band& band : bands)
            for (const FaceInputs& face : s.faces) draw(s, face, band, target);
        benchmark::ClobberMemory();
    }
    state.counters["faces"] = static_cast<double>(s.faces.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.faces.size()));
}

void bench_draw_gouraud_triangle(benchmark::State& state) {
    // Where eight lanes are asked for and missing, the run is marked as skipped here and the timed
    // loop then makes no iteration.
    ShadingLanes lanes = benchmark_lanes(state);
    draw_every_face(state, [lanes](TriangleScene&, const FaceInputs& f, const Band& band, const PixelTarget& target) {
        draw_gouraud_triangle(f.corners, f.colours, band, target, lanes);
    });
}
BENCHMARK(bench_draw_gouraud_triangle)->Apply(at_both_widths)->Unit(benchmark::kMillisecond);

// The same faces in row tiles of 30 (as the frame cuts them at four threads), each tile
// with the faces that reach its rows, keeping its depth blocks: faces they hide are left out
// before their walk.
template <typename Hidden, typename Draw>
void draw_through_depth_blocks(benchmark::State& state, Hidden&& hidden, Draw&& draw) {
    TriangleScene& s = scene();
    PixelTarget target = s.target();
    constexpr int tile_rows = 30;
    // Rounded up: (980 + 29) / 30 gives 33 tiles, the last with 20 rows.
    std::vector<std::vector<const FaceInputs*>> tile_faces((view_height + tile_rows - 1) / tile_rows);
    // The sorting is done before the timed loop, so its cost is not in the figures. The lists hold
    // pointers into s.faces, which must not grow meanwhile, and keep the faces' order within a
    // tile.
    for (const FaceInputs& f : s.faces) {
        auto [top, bottom] = std::minmax({f.corners.p[0].y, f.corners.p[1].y, f.corners.p[2].y});
        // bottom is taken as exclusive: a face from row 25 to 65 goes to tiles 0, 1 and 2, one
        // from 25 to 60 only to 0 and 1. The lower bound keeps a face that starts above the view
        // from indexing before tile 0.
        for (int t = std::max(0, top / tile_rows); t < static_cast<int>(tile_faces.size()) && t * tile_rows < bottom; ++t)
            tile_faces[static_cast<std::size_t>(t)].push_back(&f);
    }
    DepthBlocks blocks;
    for (auto _ : state) {
        std::fill(s.depth.begin(), s.depth.end(), far_fixed);
        for (std::size_t t = 0; t < tile_faces.size(); ++t) {
            int row = static_cast<int>(t) * tile_rows;
            Band tile{static_cast<uint16_t>(row), static_cast<uint16_t>(std::min(row + tile_rows, view_height)), 0, 0};
            // One DepthBlocks serves the tiles in turn, so it is started afresh for each before
            // the first hidden test; what it held for the tile above would not fit these rows.
            start_depth_blocks(blocks, tile, view_width);
            for (const FaceInputs* f : tile_faces[t])
                if (!hidden(*f, target, blocks)) draw(s, *f, tile, target, blocks);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.faces.size()));
}

void bench_draw_gouraud_triangle_through_depth_blocks(benchmark::State& state) {
    ShadingLanes lanes = benchmark_lanes(state);
    draw_through_depth_blocks(
        state,
        [](const FaceInputs& f, const PixelTarget& target, DepthBlocks& blocks) {
            return gouraud_triangle_hidden(f.corners, target, blocks);
        },
        [lanes](TriangleScene&, const FaceInputs& f, const Band& tile, const PixelTarget& target, DepthBlocks& blocks) {
            draw_gouraud_triangle(f.corners, f.colours, tile, target, blocks, lanes);
        });
}
BENCHMARK(bench_draw_gouraud_triangle_through_depth_blocks)->Apply(at_both_widths)->Unit(benchmark::kMillisecond);

void bench_draw_environment_triangle_through_depth_blocks(benchmark::State& state) {
    draw_through_depth_blocks(
        state,
        [](const FaceInputs& f, const PixelTarget& target, DepthBlocks& blocks) {
            return map_triangle_hidden(f.corners, target, blocks);
        },
        [](TriangleScene& s, const FaceInputs& f, const Band& tile, const PixelTarget& target, DepthBlocks& blocks) {
            // This drawer is not handed the blocks, unlike the Gouraud one above, so when its
            // result is true the face's blocks are forgotten in a separate call; otherwise later
            // hidden tests could rely on depths from before this face.
            if (draw_textured_triangle(f.corners, f.environment, s.environment.data(), tile, target))
                forget_map_triangle_blocks(f.corners, blocks);
        });
}
BENCHMARK(bench_draw_environment_triangle_through_depth_blocks)->Unit(benchmark::kMillisecond);

void bench_draw_gouraud_textured_triangle(benchmark::State& state) {
    draw_every_face(state, [](TriangleScene& s, const FaceInputs& f, const Band& band, const PixelTarget& target) {
        draw_gouraud_textured_triangle(f.corners, f.colours, f.texture, s.texture.data(), band, target);
    });
}
BENCHMARK(bench_draw_gouraud_textured_triangle)->Unit(benchmark::kMillisecond);

// Argument 0: four lanes; 1: the widest the processor has.
ShadingLanes lanes_of_argument(const benchmark::State& state) {
    // Unlike benchmark_lanes this skips nothing: on a processor limited to four lanes both
    // arguments time the same width.
    return state.range(0) == 0 ? ShadingLanes::four : widest_shading_lanes();
}

void bench_draw_textured_triangle(benchmark::State& state) {
    ShadingLanes lanes = lanes_of_argument(state);
    draw_every_face(state, [lanes](TriangleScene& s, const FaceInputs& f, const Band& band, const PixelTarget& target) {
        draw_textured_triangle(f.corners, f.texture, s.texture.data(), band, target, lanes);
    });
}
BENCHMARK(bench_draw_textured_triangle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void bench_draw_environment_triangle(benchmark::State& state) {
    ShadingLanes lanes = lanes_of_argument(state);
    draw_every_face(state, [lanes](TriangleScene& s, const FaceInputs& f, const Band& band, const PixelTarget& target) {
        draw_textured_triangle(f.corners, f.environment, s.environment.data(), band, target, lanes);
    });
}
BENCHMARK(bench_draw_environment_triangle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void bench_draw_bump_triangle(benchmark::State& state) {
    draw_every_face(state, [](TriangleScene& s, const FaceInputs& f, const Band& band, const PixelTarget& target) {
        draw_bump_triangle(f.corners, f.texture, f.environment, s.bump.data(), s.environment.data(), band, target);
    });
}
BENCHMARK(bench_draw_bump_triangle)->Unit(benchmark::kMillisecond);

void bench_draw_double_texture_triangle(benchmark::State& state) {
    draw_every_face(state, [](TriangleScene& s, const FaceInputs& f, const Band& band, const PixelTarget& target) {
        draw_double_texture_triangle(f.corners, f.texture, f.environment, s.texture.data(), s.environment.data(),
                                     band, target);
    });
}
BENCHMARK(bench_draw_double_texture_triangle)->Unit(benchmark::kMillisecond);

void bench_draw_bump_texture_triangle(benchmark::State& state) {
    draw_every_face(state, [](TriangleScene& s, const FaceInputs& f, const Band& band, const PixelTarget& target) {
        // The texture coordinates are passed twice: the drawer takes one set for each of its three
        // maps, in the order bump, environment, texture.
        draw_bump_texture_triangle(f.corners, f.texture, f.environment, f.texture, s.bump.data(),
                                   s.environment.data(), s.texture.data(), band, target);
    });
}
BENCHMARK(bench_draw_bump_texture_triangle)->Unit(benchmark::kMillisecond);

// The shadow mode's pass on one thread over the whole view: the textured background, the
// mask cleared, and every face's shadow darkened; the projection of the points on its own.
struct ShadowScene {
    // s must stay ahead of points, which takes its size from s.mesh: members are initialised in
    // the order they are declared.
    TriangleScene& s = scene();
    Lights lights = make_initial_lights();
    SurfaceMaps maps{};
    std::vector<Float3> points = std::vector<Float3>(s.mesh.vertex_count);
    // 364561 words: room for one byte for each of the 1458240 pixels, and one word over.
    std::vector<uint32_t> mask = std::vector<uint32_t>(view_width * view_height / 4 + 1);
    const float plane[4] = {0.408f, 0.408f, 0.816f, 0.0f};

    ShadowScene() {
        maps.surface_texture = s.texture;
        // The projection works on the object before centring.
        std::vector<Float3> centred(s.mesh.view_positions.data(), s.mesh.view_positions.data() + s.mesh.vertex_count);
        // Takes the 744 and 490 of the view's centre off again, so a vertex at pixel 744, 490 is
        // projected from 0, 0.
        for (uint32_t v = 0; v < s.mesh.vertex_count; ++v)
            s.mesh.view_positions[v] = {centred[v].x - view_width / 2.0f, centred[v].y - view_height / 2.0f, centred[v].z};
        project_shadow_points(s.mesh, lights.positions[0], plane, 0, s.mesh.vertex_count, points.data());
        // The saved copy is put back because the scene is shared. Without this the next
        // ShadowScene, built at each call of a shadow benchmark, would take the centre off twice;
        // copying also restores the exact floats, which adding the centre again might not.
        std::copy(centred.begin(), centred.end(), s.mesh.view_positions.data());
    }
    BandInputs inputs() const {
        return {s.mesh, maps, lights, plane, false, view_width, view_height, points.data()};
    }
    ViewTarget target() {
        return {s.pixels.data(), s.depth.data(), nullptr, mask.data(), nullptr, view_width, view_height};
    }
};

void bench_planar_shadow_pass(benchmark::State& state) {
    ShadowScene shadow;
    BandInputs inputs = shadow.inputs();
    ViewTarget target = shadow.target();
    const Band whole{0, view_height, 0, view_width};
    for (auto _ : state) {
        std::fill(shadow.s.depth.begin(), shadow.s.depth.end(), far_fixed);
        // Must come before the faces in each iteration: it lays the background that they darken
        // and clears the mask, which would otherwise still hold the shadows of the iteration
        // before.
        start_planar_shadow_tile(inputs, {whole, whole}, target);
        for (uint32_t f = 0; f < shadow.s.mesh.face_count; ++f) darken_face_shadow(inputs, {whole, whole}, f, target);
        benchmark::ClobberMemory();
    }
    state.counters["faces"] = static_cast<double>(shadow.s.mesh.face_count);
}
BENCHMARK(bench_planar_shadow_pass)->Unit(benchmark::kMillisecond);

void bench_project_shadow_points(benchmark::State& state) {
    ShadowScene shadow;
    const Mesh& mesh = shadow.s.mesh;
    for (auto _ : state) {
        // The whole vertex range goes in one call on this thread, and each iteration overwrites
        // the same points, so nothing has to be reset in between.
        project_shadow_points(mesh, shadow.lights.positions[0], shadow.plane, 0, mesh.vertex_count, shadow.points.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mesh.vertex_count));
}
BENCHMARK(bench_project_shadow_points)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace veltrana
