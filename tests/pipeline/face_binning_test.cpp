// The binning of faces to strips against a plain transcription: a face belongs to a tile
// when the rows it walks meet the tile's rows (and, where bands split the columns, its
// columns meet the band's), and each tile lists its faces in index order. Corners outside
// the view, beyond 16 bits, on band edges and not numbers at all take part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "pipeline/frame_tiles.h"
#include "pipeline/vertex_inputs.h"
#include "pipeline/worker_pool.h"
#include "scene/object_model.h"

namespace veltrana {
namespace {

ElementReach plain_face_reach(const Mesh& mesh, uint32_t face_index) {
    const Face& face = mesh.faces[face_index];
    ScreenPoint a = screen_point(mesh.view_positions[face.a]);
    ScreenPoint b = screen_point(mesh.view_positions[face.b]);
    ScreenPoint c = screen_point(mesh.view_positions[face.c]);
    return {std::min({a.y, b.y, c.y}), std::max({a.y, b.y, c.y}), std::min({a.x, b.x, c.x}), std::max({a.x, b.x, c.x})};
}

bool plain_meets(const FrameTiles& tiles, const TileArea& area, const ElementReach& reach) {
    int32_t top = std::max<int32_t>(reach.y_first, area.tile.row_start);
    int32_t bottom = std::min<int32_t>(reach.y_end, area.tile.row_end);
    if (top >= bottom) return false;
    return !tiles.bins_columns || !(reach.x_last < area.band.col_start || reach.x_first >= area.band.col_end);
}

std::vector<std::vector<uint32_t>> plain_bins(const FrameTiles& tiles, const Mesh& mesh) {
    std::vector<std::vector<uint32_t>> bins(tiles.areas.size());
    for (uint32_t f = 0; f < mesh.face_count; ++f) {
        ElementReach reach = plain_face_reach(mesh, f);
        for (std::size_t t = 0; t < tiles.areas.size(); ++t)
            if (plain_meets(tiles, tiles.areas[t], reach)) bins[t].push_back(f);
    }
    return bins;
}

// One face per three corners, each corner its own vertex.
void make_loose_faces(Mesh& mesh, const std::vector<Float3>& corners) {
    mesh.vertex_count = static_cast<uint32_t>(corners.size());
    mesh.face_count = mesh.vertex_count / 3;
    ASSERT_TRUE(allocate_mesh_arrays(mesh, AllocationScope::whole, {}));
    for (uint32_t v = 0; v < mesh.vertex_count; ++v) mesh.view_positions[v] = corners[v];
    for (uint32_t f = 0; f < mesh.face_count; ++f) mesh.faces[f] = {3 * f, 3 * f + 1, 3 * f + 2};
}

constexpr float not_a_number = std::numeric_limits<float>::quiet_NaN();
constexpr float infinite = std::numeric_limits<float>::infinity();

// Faces that sit where the arithmetic of the binning could slip.
std::vector<Float3> edge_corners(int width, int height) {
    auto w = static_cast<float>(width), h = static_cast<float>(height), mid = static_cast<float>(height / 2);
    return {
        {10, mid - 1, 0}, {20, mid, 0}, {15, mid + 1, 0},           // across the halves' border
        {0, 0, 0}, {w - 1, 0, 0}, {5, 0, 0},                      // no rows walked
        {-40, -40, 0}, {w + 40, h + 40, 0}, {3, 5, 0},            // beyond every edge
        {w / 2 - 1, 2, 0}, {w / 2, 9, 0}, {w / 2 - 0.5f, 30, 0},  // on the quadrants' column border
        {1e9f, 1e9f, 0}, {-1e9f, -1e9f, 0}, {0, 3, 0},            // saturating to 16 bits
        {not_a_number, 4, 0}, {2, not_a_number, 0}, {7, 7, 0},    // not numbers
        {infinite, 1, 0}, {-infinite, 8, 0}, {3, -infinite, 0},
        {2.5f, h - 1.5f, 0}, {0.5f, h - 0.5f, 0}, {-0.5f, h, 0},  // halves rounding to even, the odd last row
        {w - 0.5f, 11.5f, 0}, {w + 0.5f, 12.5f, 0}, {w, 13, 0},
    };
}

std::vector<Float3> random_corners(uint32_t faces, int width, int height, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> x(-60.0f, static_cast<float>(width) + 60.0f);
    std::uniform_real_distribution<float> y(-60.0f, static_cast<float>(height) + 60.0f);
    std::uniform_real_distribution<float> step(-6.0f, 6.0f);
    std::vector<Float3> corners;
    for (uint32_t f = 0; f < faces; ++f) {
        Float3 first{x(random), y(random), 0.0f};
        corners.push_back(first);
        // Most faces small, as on a finely divided object; one in 64 across the view.
        bool large = random() % 64 == 0;
        for (int k = 0; k < 2; ++k)
            corners.push_back(large ? Float3{x(random), y(random), 0.0f}
                                    : Float3{first.x + step(random), first.y + step(random), 0.0f});
    }
    return corners;
}

struct BinningCase {
    std::string name;
    BandKind kind;
    int width, height;
    int tile_rows;
    uint32_t random_faces;  // 0: the edge faces
};

void PrintTo(const BinningCase& c, std::ostream* out) { *out << c.name; }

class FaceBinning : public ::testing::TestWithParam<BinningCase> {
protected:
    void SetUp() override { start_worker_pool(pool, 3); }
    void TearDown() override { stop_worker_pool(pool); }
    WorkerPool pool;
};

TEST_P(FaceBinning, ListsEveryTilesFacesInIndexOrderAsThePlainRule) {
    const BinningCase& c = GetParam();
    Mesh mesh;
    make_loose_faces(mesh, c.random_faces == 0 ? edge_corners(c.width, c.height)
                                               : random_corners(c.random_faces, c.width, c.height, 20 + c.random_faces));
    SurfaceMaps maps;
    Lights lights{};
    const float plane[4] = {0, 0, 0, 0};
    BandInputs inputs{mesh, maps, lights, plane, false, c.width, c.height};
    FrameTiles tiles;
    lay_out_tiles(tiles, c.kind, c.width, c.height, c.tile_rows);
    for (int frame = 0; frame < 2; ++frame) {  // the second frame on the first one's storage
        bin_elements(tiles, pool, inputs, mesh.face_count, face_reach);
        std::vector<std::vector<uint32_t>> expected = plain_bins(tiles, mesh);
        for (std::size_t t = 0; t < tiles.areas.size(); ++t) {
            std::span<const uint32_t> got = tile_elements(tiles, t);
            ASSERT_EQ(std::vector<uint32_t>(got.begin(), got.end()), expected[t]) << "tile " << t;
        }
    }
    for (uint32_t f = 0; f < mesh.face_count; ++f) {
        ElementReach simd = face_reach(inputs, f), plain = plain_face_reach(mesh, f);
        ASSERT_EQ(std::vector<int32_t>({simd.y_first, simd.y_end, simd.x_first, simd.x_last}),
                  std::vector<int32_t>({plain.y_first, plain.y_end, plain.x_first, plain.x_last}))
            << "face " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, FaceBinning,
    ::testing::Values(BinningCase{"halves_edges", BandKind::half, 1488, 980, 16, 0},
                      BinningCase{"halves_odd_height_edges", BandKind::half, 101, 77, 12, 0},
                      BinningCase{"halves_one_row_strips_edges", BandKind::half, 64, 49, 1, 0},
                      BinningCase{"quadrants_edges", BandKind::quadrant, 1488, 980, 32, 0},
                      BinningCase{"quadrants_odd_edges", BandKind::quadrant, 97, 61, 7, 0},
                      BinningCase{"whole_view_edges", BandKind::whole_view, 640, 480, 480, 0},
                      BinningCase{"halves_random", BandKind::half, 1488, 980, 16, 30000},
                      BinningCase{"halves_odd_random", BandKind::half, 333, 211, 13, 20000},
                      BinningCase{"quadrants_random", BandKind::quadrant, 1488, 980, 12, 30000},
                      BinningCase{"quadrants_uneven_strips_random", BandKind::quadrant, 333, 61, 10, 9000},
                      BinningCase{"whole_view_random", BandKind::whole_view, 256, 255, 20, 9000}),
    [](const ::testing::TestParamInfo<BinningCase>& info) { return info.param.name; });

}  // namespace
}  // namespace veltrana
