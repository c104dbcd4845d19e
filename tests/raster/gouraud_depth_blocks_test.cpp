// Gouraud faces drawn through a tile's depth blocks (each face tested against the blocks and
// left out where they hide it, the blocks it draws on forgotten) against every face drawn
// plainly in order: the same frame and depth bits, on faces that cross, coincide, repeat
// and tie exactly, over depths that are far in places and the faces' own in others.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "raster/depth_blocks.h"
#include "raster/raster.h"
#include "tests/raster/extreme_pixels.h"
#include "tests/raster/integer_surface.h"

namespace veltrana::testing {
namespace {

// Not a multiple of the block width, so the last block of a row is narrower.
constexpr int scene_width = 45, scene_height = 30;

struct GouraudFace {
    TriangleCorners corners;
    VertexColour colours[3];
};

struct Scene {
    std::vector<GouraudFace> faces;
    std::vector<uint32_t> start_depth;
    int width = scene_width, height = scene_height;
};

IntegerSurface start_surface(const Scene& scene) {
    IntegerSurface s(scene.width, scene.height);
    std::copy(scene.start_depth.begin(), scene.start_depth.end(), s.depth());
    return s;
}

IntegerSurface drawn_plainly(const Scene& scene, const std::vector<Band>& tiles) {
    IntegerSurface s = start_surface(scene);
    for (const Band& tile : tiles)
        for (const GouraudFace& f : scene.faces) draw_gouraud_triangle(f.corners, f.colours, tile, s.target());
    return s;
}

IntegerSurface drawn_through_blocks(const Scene& scene, const std::vector<Band>& tiles) {
    IntegerSurface s = start_surface(scene);
    for (const Band& tile : tiles) {
        DepthBlocks blocks;
        start_depth_blocks(blocks, tile, scene.width);
        for (const GouraudFace& f : scene.faces)
            if (!gouraud_triangle_hidden(f.corners, s.target(), blocks))
                draw_gouraud_triangle(f.corners, f.colours, tile, s.target(), blocks);
    }
    return s;
}

// Row tiles of `rows` rows, starting at row 0 (so blocks straddle nothing) or at row 3.
std::vector<Band> row_tiles(int rows, int first) {
    std::vector<Band> tiles;
    if (first > 0) tiles.push_back(band_rows(0, first));
    for (int y = first; y < scene_height; y += rows) tiles.push_back(band_rows(y, std::min(y + rows, scene_height)));
    return tiles;
}

GouraudFace random_face(std::mt19937& random) {
    std::uniform_int_distribution<int> x(-15, scene_width + 15), y(-10, scene_height + 10), channel(0, 255);
    // few depths, so that faces coincide and cross at whole pixels; one pair passes 16 bits
    const int16_t depths[] = {-30000, -3, 0, 2, 2, 7, 11, 30000};
    std::uniform_int_distribution<int> depth(0, 7);
    GouraudFace f{};
    for (int k = 0; k < 3; ++k) {
        f.corners.p[k] = {static_cast<int16_t>(x(random)), static_cast<int16_t>(y(random))};
        f.corners.z[k] = depths[depth(random)];
        f.colours[k] = {static_cast<uint16_t>(channel(random)), static_cast<uint16_t>(channel(random)),
                        static_cast<uint16_t>(channel(random))};
    }
    return f;
}

// Random faces, some repeated later with other colours (the same depths at the same pixels,
// so the earlier must keep them), over depths far in places and near the faces' in others.
Scene random_scene(uint32_t seed) {
    std::mt19937 random(seed);
    Scene scene;
    std::uniform_int_distribution<int> chance(0, 3);
    for (int i = 0; i < 40; ++i) {
        GouraudFace face = random_face(random);
        if (!scene.faces.empty() && chance(random) == 0) {
            GouraudFace twin = scene.faces[std::uniform_int_distribution<std::size_t>(0, scene.faces.size() - 1)(random)];
            std::copy(face.colours, face.colours + 3, twin.colours);
            face = twin;
        }
        scene.faces.push_back(face);
    }
    const uint32_t stored[] = {far_depth, far_depth, 2 * 256, 5 * 256, static_cast<uint32_t>(-256)};
    scene.start_depth.resize(std::size_t(scene_width) * scene_height);
    for (std::size_t i = 0; i < scene.start_depth.size(); ++i) scene.start_depth[i] = stored[(i / 7 + i * 3) % 5];
    return scene;
}

TEST(GouraudDepthBlocks, GiveTheFrameAndDepthOfDrawingEveryFace) {
    for (uint32_t seed = 1; seed <= 80; ++seed) {
        Scene scene = random_scene(seed);
        for (auto [rows, first] : {std::pair{30, 0}, {8, 0}, {5, 3}, {1, 0}}) {
            std::vector<Band> tiles = row_tiles(rows, first);
            EXPECT_TRUE(drawn_through_blocks(scene, tiles) == drawn_plainly(scene, tiles))
                << "seed " << seed << ", tiles of " << rows << " rows from row " << first;
        }
    }
}

// Two faces on the same corners and depths: the first drawn keeps every pixel.
TEST(GouraudDepthBlocks, OfEqualDepthsTheFirstFaceWins) {
    GouraudFace first{{{{-1, -1}, {2 * scene_width, -1}, {-1, 2 * scene_height}}, {1, 2, 3}},
                      {{200, 10, 10}, {200, 10, 10}, {200, 10, 10}}};
    GouraudFace second = first;
    std::fill(second.colours, second.colours + 3, VertexColour{10, 200, 10});
    Scene scene{{first}, std::vector<uint32_t>(std::size_t(scene_width) * scene_height, far_depth)};
    std::vector<Band> tiles = row_tiles(8, 0);
    IntegerSurface alone = drawn_plainly(scene, tiles);
    scene.faces = {first, second};
    EXPECT_TRUE(drawn_through_blocks(scene, tiles) == alone);
    scene.faces = {second, first};
    EXPECT_FALSE(drawn_through_blocks(scene, tiles) == alone);
}

// A tall face whose depths hardly change: its floored depth steps fall furthest below the
// corners' depths.
GouraudFace nearly_level_face(std::mt19937& random, int width, int height) {
    std::uniform_int_distribution<int> x(-20, width + 20), y(-20, height + 20), depth(-3000, 3000), nudge(-3, 3);
    GouraudFace f{};
    for (auto& p : f.corners.p) p = {static_cast<int16_t>(x(random)), static_cast<int16_t>(y(random))};
    int base = depth(random);
    for (auto& z : f.corners.z) z = static_cast<int16_t>(base + nudge(random));
    return f;
}

// A tall face a pixel or two wide, slanted left or right: its floored edge steps end its
// rows furthest left of the corners' columns.
GouraudFace thin_slanted_face(std::mt19937& random, int width, int height) {
    std::uniform_int_distribution<int> x(0, width), tall(height / 2, height - 10), slant(-60, 60), thickness(0, 2),
        depth(-3000, 3000), nudge(-3, 3), flip(0, 1);
    int x_top = x(random), rows = tall(random), x_bottom = x_top + slant(random), y_top = (height - rows) / 2;
    int y_bottom = y_top + rows;
    if (flip(random) == 1) std::swap(y_top, y_bottom);
    GouraudFace f{};
    f.corners.p[0] = {static_cast<int16_t>(x_top), static_cast<int16_t>(y_top)};
    f.corners.p[1] = {static_cast<int16_t>(x_bottom), static_cast<int16_t>(y_bottom)};
    f.corners.p[2] = {static_cast<int16_t>(x_bottom + 1 + thickness(random)), static_cast<int16_t>(y_bottom)};
    int base = depth(random);
    for (auto& z : f.corners.z) z = static_cast<int16_t>(base + nudge(random));
    return f;
}

// A short face across most of the view whose depths differ by a unit or none: its floored
// span steps fall up to a unit a pixel below the exact depths.
GouraudFace wide_flat_face(std::mt19937& random, int width, int height) {
    std::uniform_int_distribution<int> left(-5, 10), right(width - 15, width + 5), y(0, height - 10), tall(1, 8),
        depth(-3000, 3000), nudge(-1, 1);
    int y_top = y(random), y_bottom = y_top + tall(random);
    GouraudFace f{};
    f.corners.p[0] = {static_cast<int16_t>(left(random)), static_cast<int16_t>(y_top)};
    f.corners.p[1] = {static_cast<int16_t>(right(random)), static_cast<int16_t>(y_top + tall(random) / 2)};
    f.corners.p[2] = {static_cast<int16_t>(left(random)), static_cast<int16_t>(y_bottom)};
    int base = depth(random);
    for (auto& z : f.corners.z) z = static_cast<int16_t>(base + nudge(random));
    return f;
}

// Each extreme pixel of a face over a stored depth one unit behind its own, every other
// pixel in front of the face: the face still draws that pixel. What the blocks take as its
// reach and least depth never falls short of what its walk draws.
TEST(GouraudDepthBlocks, AFaceIsHiddenOnlyWhereItDrawsNoPixel) {
    std::mt19937 random(5);
    const int width = 70, height = 600;
    const Band whole = band_rows(0, height);
    const uint32_t in_front = static_cast<uint32_t>(INT32_MIN / 2);
    for (auto [shape, make_face] : {std::pair{"nearly level", &nearly_level_face}, {"thin slanted", &thin_slanted_face},
                                     {"wide flat", &wide_flat_face}})
        for (int i = 0; i < 300; ++i) {
            GouraudFace f = make_face(random, width, height);
            Scene scene{{f}, std::vector<uint32_t>(std::size_t(width) * height, far_depth), width, height};
            IntegerSurface once = drawn_plainly(scene, {whole});
            for (const DrawnPixel& p : extreme_pixels(once)) {
                std::fill(scene.start_depth.begin(), scene.start_depth.end(), in_front);
                scene.start_depth[std::size_t(p.y) * width + p.x] = static_cast<uint32_t>(p.depth + 1);
                IntegerSurface blocked = drawn_through_blocks(scene, {whole});
                EXPECT_TRUE(blocked == drawn_plainly(scene, {whole})) << shape << " face " << i;
                EXPECT_EQ(blocked.depth_at(p.x, p.y), static_cast<uint32_t>(p.depth))
                    << shape << " face " << i << " at " << p.x << ", " << p.y;
            }
        }
}

}  // namespace
}  // namespace veltrana::testing
