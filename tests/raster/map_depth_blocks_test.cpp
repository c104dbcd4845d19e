// Map faces drawn through a tile's depth blocks (each face tested against the
// blocks and left out where they hide it, the blocks of one that drew
// forgotten) against every face drawn plainly in order: the same frame and
// depth bits for every map member, on faces that cross, coincide and repeat,
// and on faces whose steps stray furthest from their corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "raster/depth_blocks.h"
#include "raster/raster.h"
#include "tests/raster/extreme_pixels.h"
#include "tests/raster/integer_surface.h"

namespace veltrana::testing {
namespace {

struct MapFace {
    TriangleCorners corners;
    MapCoord first[3], second[3];
};

using DrawMember = std::function<bool(const MapFace&, const Band&, const PixelTarget&)>;

struct Member {
    const char* name;
    DrawMember draw;
};

void PrintTo(const Member& m, std::ostream* out) { *out << m.name; }

const std::vector<Member>& members() {
    static const std::vector<Member> all = {
        {"textured",
         [](const MapFace& f, const Band& band, const PixelTarget& target) {
             return draw_textured_triangle(f.corners, f.first, maps().texture.data(), band, target);
         }},
        {"bump",
         [](const MapFace& f, const Band& band, const PixelTarget& target) {
             return draw_bump_triangle(f.corners, f.first, f.second, maps().bump.data(), maps().environment.data(),
                                       band, target);
         }},
        {"double_texture",
         [](const MapFace& f, const Band& band, const PixelTarget& target) {
             return draw_double_texture_triangle(f.corners, f.first, f.second, maps().texture.data(),
                                                 maps().environment.data(), band, target);
         }},
        {"bump_texture",
         [](const MapFace& f, const Band& band, const PixelTarget& target) {
             return draw_bump_texture_triangle(f.corners, f.first, f.second, f.first, maps().bump.data(),
                                               maps().environment.data(), maps().texture.data(), band, target);
         }},
    };
    return all;
}

struct Scene {
    std::vector<MapFace> faces;
    std::vector<uint32_t> start_depth;
    int width, height;
};

IntegerSurface start_surface(const Scene& scene) {
    IntegerSurface s(scene.width, scene.height);
    std::copy(scene.start_depth.begin(), scene.start_depth.end(), s.depth());
    return s;
}

IntegerSurface drawn_plainly(const Member& member, const Scene& scene, const std::vector<Band>& tiles) {
    IntegerSurface s = start_surface(scene);
    for (const Band& tile : tiles)
        for (const MapFace& f : scene.faces) member.draw(f, tile, s.target());
    return s;
}

IntegerSurface drawn_through_blocks(const Member& member, const Scene& scene, const std::vector<Band>& tiles) {
    IntegerSurface s = start_surface(scene);
    for (const Band& tile : tiles) {
        DepthBlocks blocks;
        start_depth_blocks(blocks, tile, scene.width);
        for (const MapFace& f : scene.faces) {
            if (map_triangle_hidden(f.corners, s.target(), blocks)) continue;
            if (member.draw(f, tile, s.target())) forget_map_triangle_blocks(f.corners, blocks);
        }
    }
    return s;
}

std::vector<Band> row_tiles(int height, int rows, int first) {
    std::vector<Band> tiles;
    if (first > 0) tiles.push_back(band_rows(0, first));
    for (int y = first; y < height; y += rows) tiles.push_back(band_rows(y, std::min(y + rows, height)));
    return tiles;
}

MapCoord random_coord(std::mt19937& random) {
    std::uniform_int_distribution<int> any(0, 511);
    int u = any(random);
    return coord(u, any(random));
}

// Not a multiple of the block width, so the last block of a row is narrower.
constexpr int scene_width = 45, scene_height = 30;

// Random faces, some repeated later with other coordinates, over depths far in
// places and near the faces' in others; few depths, so that faces coincide and
// cross at whole pixels, and one pair passes 16 bits.
Scene random_scene(uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> x(-15, scene_width + 15), y(-10, scene_height + 10), depth(0, 7), chance(0, 3);
    const int16_t depths[] = {-30000, -3, 0, 2, 2, 7, 11, 30000};
    Scene scene{{}, std::vector<uint32_t>(std::size_t(scene_width) * scene_height), scene_width, scene_height};
    for (int i = 0; i < 40; ++i) {
        MapFace f{};
        for (int k = 0; k < 3; ++k) {
            f.corners.p[k] = {static_cast<int16_t>(x(random)), static_cast<int16_t>(y(random))};
            f.corners.z[k] = depths[depth(random)];
            f.first[k] = random_coord(random);
            f.second[k] = random_coord(random);
        }
        if (!scene.faces.empty() && chance(random) == 0)
            f.corners =
                scene.faces[std::uniform_int_distribution<std::size_t>(0, scene.faces.size() - 1)(random)].corners;
        scene.faces.push_back(f);
    }
    const uint32_t stored[] = {far_depth, far_depth, 2 * 256, 5 * 256, static_cast<uint32_t>(-256)};
    for (std::size_t i = 0; i < scene.start_depth.size(); ++i) scene.start_depth[i] = stored[(i / 7 + i * 3) % 5];
    return scene;
}

class MapDepthBlocks : public ::testing::TestWithParam<Member> {};

TEST_P(MapDepthBlocks, GiveTheFrameAndDepthOfDrawingEveryFace) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        Scene scene = random_scene(seed);
        for (auto [rows, first] : {std::pair{30, 0}, {8, 0}, {5, 3}, {1, 0}}) {
            std::vector<Band> tiles = row_tiles(scene_height, rows, first);
            EXPECT_TRUE(drawn_through_blocks(GetParam(), scene, tiles) == drawn_plainly(GetParam(), scene, tiles))
                << "seed " << seed << ", tiles of " << rows << " rows from row " << first;
        }
    }
}

// Tall thin slanted faces, nearly level ones and short wide ones, whose steps
// carry their rows and depths furthest from the corners'.
MapFace straying_face(std::mt19937& random, int width, int height) {
    std::uniform_int_distribution<int> shape(0, 2), x(-20, width + 20), y(-20, height + 20), slant(-60, 60),
        tall(height / 2, height - 10), thickness(0, 2), depth(-3000, 3000), nudge(-3, 3);
    MapFace f{};
    switch (shape(random)) {
        case 0: {
            int x_top = x(random), rows = tall(random), x_bottom = x_top + slant(random), y_top = (height - rows) / 2;
            f.corners.p[0] = {static_cast<int16_t>(x_top), static_cast<int16_t>(y_top)};
            f.corners.p[1] = {static_cast<int16_t>(x_bottom), static_cast<int16_t>(y_top + rows)};
            f.corners.p[2] = {static_cast<int16_t>(x_bottom + 1 + thickness(random)),
                              static_cast<int16_t>(y_top + rows)};
            break;
        }
        case 1:
            for (auto& p : f.corners.p) p = {static_cast<int16_t>(x(random)), static_cast<int16_t>(y(random))};
            break;
        default: {
            int y_top = std::uniform_int_distribution<int>(0, height - 10)(random);
            f.corners.p[0] = {-5, static_cast<int16_t>(y_top)};
            f.corners.p[1] = {static_cast<int16_t>(width + 3), static_cast<int16_t>(y_top + 2)};
            f.corners.p[2] = {2, static_cast<int16_t>(y_top + 6)};
        }
    }
    int base = depth(random);
    bool steep = std::uniform_int_distribution<int>(0, 1)(random) == 1;
    for (auto& z : f.corners.z) z = static_cast<int16_t>(steep ? depth(random) : base + nudge(random));
    for (int k = 0; k < 3; ++k) f.first[k] = random_coord(random), f.second[k] = random_coord(random);
    return f;
}

// The face's outermost and nearest pixels and some others.
std::vector<DrawnPixel> probed_pixels(IntegerSurface& drawn, std::mt19937& random) {
    std::vector<DrawnPixel> probes = extreme_pixels(drawn);
    std::vector<DrawnPixel> any;
    for (int y = 0; y < drawn.height; ++y)
        for (int x = 0; x < drawn.width; ++x)
            if (drawn.depth_at(x, y) != far_depth) any.push_back({x, y, static_cast<int32_t>(drawn.depth_at(x, y))});
    std::shuffle(any.begin(), any.end(), random);
    probes.insert(probes.end(), any.begin(), any.begin() + std::min<std::size_t>(any.size(), 12));
    return probes;
}

// Each probed pixel of a face over a stored depth one unit behind its own, every other pixel
// in front of the face: the face still draws that pixel, so what the blocks take as its reach
// and least depth never falls short of what its walk draws.
TEST_P(MapDepthBlocks, AFaceIsHiddenOnlyWhereItDrawsNoPixel) {
    std::mt19937 random(5);
    const int width = 70, height = 600;
    const std::vector<Band> whole = {band_rows(0, height)};
    const uint32_t in_front = static_cast<uint32_t>(INT32_MIN / 2);
    for (int i = 0; i < 200; ++i) {
        Scene scene{{straying_face(random, width, height)},
                    std::vector<uint32_t>(std::size_t(width) * height, far_depth),
                    width,
                    height};
        IntegerSurface once = drawn_plainly(GetParam(), scene, whole);
        for (const DrawnPixel& p : probed_pixels(once, random)) {
            std::fill(scene.start_depth.begin(), scene.start_depth.end(), in_front);
            scene.start_depth[std::size_t(p.y) * width + p.x] = static_cast<uint32_t>(p.depth + 1);
            IntegerSurface blocked = drawn_through_blocks(GetParam(), scene, whole);
            EXPECT_EQ(blocked.depth_at(p.x, p.y), static_cast<uint32_t>(p.depth))
                << "face " << i << " at " << p.x << ", " << p.y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Members, MapDepthBlocks, ::testing::ValuesIn(members()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltrana::testing
