// The depth pre-passes against a plain transcription, bit for bit, drawn whole and in tiles.
#include "pipeline/depth_pre_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "scene/object_model.h"

namespace veltrana {
namespace {

// Any depth drawn here is smaller, so this value marks an empty slot.
constexpr float far_float = 60000.1f;
constexpr int view_w = 40, view_h = 30;

struct Corner {
    float x, y, z;
};
struct Face3 {
    Corner c[3];
};

// Between them the faces are clipped on each side, nearly level, very narrow, or have a corner
// halfway between two columns. A comment further down names faces by position, so append rather
// than insert.
const Face3 faces[] = {
    {{{2.4f, 1.0f, 10.0f}, {37.0f, 6.2f, -20.0f}, {15.0f, 28.0f, 35.5f}}},
    {{{-12.0f, -7.0f, 100.0f}, {25.0f, 4.0f, -40.0f}, {8.0f, 33.0f, 5.0f}}},
    {{{-3.0f, 0.0f, 1.0f}, {45.0f, 0.0f, 2.0f}, {20.0f, 40.0f, 3.0f}}},  // wider than the view
    {{{30.0f, 10.0f, 3.0f}, {55.0f, 18.0f, 3.5f}, {34.0f, 45.0f, -1.0f}}},
    {{{4.0f, 14.0f, 0.0f}, {33.0f, 14.0f, 1.0f}, {12.0f, 15.0f, 2.0f}}},
    {{{19.0f, 0.0f, 8.0f}, {21.0f, 29.0f, -8.0f}, {20.0f, 14.0f, 0.0f}}},
    {{{-20.0f, -20.0f, 1.0f}, {-2.0f, 5.0f, 1.0f}, {-9.0f, 25.0f, 1.0f}}},  // all x negative
    {{{5.0f, 5.0f, 7.0f}, {35.0f, 5.0f, 7.0f}, {5.0f, 25.0f, 7.0f}}},
    {{{5.5f, 5.0f, 6.0f}, {35.0f, 25.0f, 6.0f}, {5.0f, 25.0f, 6.0f}}},
    {{{1.0f, 2.0f, 12.0f}, {39.0f, 3.0f, 12.5f}, {20.0f, 29.0f, 11.0f}}},
    {{{0.0f, 1.0f, 9.0f}, {40.0f, 1.0f, 9.0f}, {20.0f, 30.0f, 9.0f}}},
};

// A mesh holding `faces` as view positions, three vertices per face.
struct PrePassScene {
    Mesh mesh;
    SurfaceMaps maps;
    Lights lights = make_initial_lights();
    float shadow_plane[4] = {0, 0, 1, 0};

    PrePassScene() {
        mesh.face_count = std::size(faces);
        mesh.vertex_count = 3 * mesh.face_count;
        // A gtest fatal assertion cannot be used in a constructor.
        if (!allocate_mesh_arrays(mesh, AllocationScope::whole, {})) std::abort();
        for (uint32_t f = 0; f < mesh.face_count; ++f) {
            for (uint32_t k = 0; k < 3; ++k) {
                const Corner& c = faces[f].c[k];
                // Written straight into the view positions, so no turning or centring comes
                // between the table and the pass.
                mesh.view_positions[3 * f + k] = {c.x, c.y, c.z};
            }
            // No vertex is shared: face 2 owns 6, 7 and 8.
            mesh.faces[f] = {3 * f, 3 * f + 1, 3 * f + 2};
        }
    }
    BandInputs inputs() const { return {mesh, maps, lights, shadow_plane, false, view_w, view_h}; }
};

// ---- the plain transcription ----

int rounded(float v) { return static_cast<int>(std::nearbyint(v)); }

// Rounded column and row with unrounded depth; corner x 5.5 of face 8 becomes 6, the even
// neighbour.
struct RefVertex {
    int x, y;
    float z;
};

// Swaps the ends into column order, clips to the view and calls pixel(index, depth) from left to
// right.
template <typename Pixel>
void ref_span(int y, int xl, float zl, int xr, float zr, Pixel&& pixel) {
    if (y < 1 || y > view_h - 1) return;
    if (xl > xr) std::swap(xl, xr), std::swap(zl, zr);
    if (xl == xr || xl >= view_w || xr <= 0) return;
    float dz = (zr - zl) / static_cast<float>(xr - xl);
    int limit = view_w;
    // From column -5 to 45 with depth 1 and step 0.5, the span starts at column 0 with depth 3.5
    // and ends at column 38. A start at 0 also loses the last column; one at 1 or beyond can reach
    // column 39.
    if (xl < 1) {
        zl += static_cast<float>(-xl) * dz;
        xl = 0;
        limit = view_w - 1;
    }
    xr = std::min(xr, limit);
    // The depth is summed step by step; multiplying dz by the distance instead could round
    // differently and break the comparison of bits.
    for (int x = xl; x < xr; ++x, zl += dz) pixel(static_cast<std::size_t>(y) * view_w + x, zl);
}

template <typename Pixel>
void ref_face(const Face3& face, Pixel&& pixel) {
    RefVertex v[3];
    for (int k = 0; k < 3; ++k) v[k] = {rounded(face.c[k].x), rounded(face.c[k].y), face.c[k].z};
    if (v[0].x < 0 && v[1].x < 0 && v[2].x < 0) return;
    if (v[0].y < 0 && v[1].y < 0 && v[2].y < 0) return;
    for (;;) {
        if (v[0].y > v[1].y) std::swap(v[0], v[1]);
        if (v[1].y <= v[2].y) break;
        std::swap(v[1], v[2]);
    }
    // Columns carry 10 fraction bits. Face 0 rounds to (2, 1), (37, 6), (15, 28): the long edge
    // steps 13312 / 27 = 493, the first short one 35840 / 5 = 7168. In row 2 they stand at 2541
    // and 9216, so the span covers columns 2 to 8.
    auto edge = [](const RefVertex& a, const RefVertex& b, int& x, int& x_step, float& z, float& z_step) {
        int dy = b.y - a.y;
        x = a.x * 1024, z = a.z;
        x_step = dy == 0 ? 0 : (b.x - a.x) * 1024 / dy;
        z_step = dy == 0 ? 0.0f : (b.z - a.z) / static_cast<float>(dy);
    };
    int lx, lxs, sx, sxs;
    float lz, lzs, sz, szs;
    edge(v[0], v[2], lx, lxs, lz, lzs);
    edge(v[0], v[1], sx, sxs, sz, szs);
    for (int y = v[0].y; y < v[1].y; ++y, lx += lxs, lz += lzs, sx += sxs, sz += szs)
        ref_span(y, lx >> 10, lz, sx >> 10, sz, pixel);
    // The long edge is not restarted, so its rounding runs on through both halves.
    edge(v[1], v[2], sx, sxs, sz, szs);
    for (int y = v[1].y; y < v[2].y; ++y, lx += lxs, lz += lzs, sx += sxs, sz += szs)
        ref_span(y, lx >> 10, lz, sx >> 10, sz, pixel);
}

// Keeps the four smallest in rising order. Into 3, 5, 9, 12 a 4 gives 3, 4, 5, 9, and the 12 falls
// out. An equal depth goes in behind the one already there, unless that one holds the last slot.
void ref_insert(float* d, float z) {
    if (z < d[0]) d[3] = d[2], d[2] = d[1], d[1] = d[0], d[0] = z;
    else if (z < d[1]) d[3] = d[2], d[2] = d[1], d[1] = z;
    else if (z < d[2]) d[3] = d[2], d[2] = z;
    else if (z < d[3]) d[3] = z;
}

// ---- the passes ----

enum class Pass { nearest, four_layer };

std::size_t slots(Pass pass) { return pass == Pass::four_layer ? 4 : 1; }

std::vector<float> reference_depths(Pass pass) {
    std::vector<float> depth(view_w * view_h * slots(pass), far_float);
    for (const Face3& face : faces) {
        ref_face(face, [&](std::size_t index, float z) {
            if (pass == Pass::four_layer) ref_insert(&depth[4 * index], z);
            else if (z < depth[index]) depth[index] = z;
        });
    }
    return depth;
}

std::vector<float> drawn_depths(Pass pass, const PrePassScene& scene, const std::vector<TileArea>& tiles) {
    std::vector<float> depth(view_w * view_h * slots(pass), far_float);
    std::vector<uint32_t> frame(view_w * view_h);
    // The target takes its depth words as uint32_t, while these passes store floats in them, hence
    // the cast.
    ViewTarget target{frame.data(), reinterpret_cast<uint32_t*>(depth.data()), nullptr, nullptr, nullptr, view_w, view_h};
    BandInputs inputs = scene.inputs();
    // Each tile gets every face, so the passes must clip to the tile themselves. A pixel missed
    // between tiles would keep far_float; one drawn by two tiles would hold a depth twice in the
    // four-layer pass.
    for (const TileArea& area : tiles)
        for (uint32_t f = 0; f < scene.mesh.face_count; ++f)
            (pass == Pass::four_layer ? kbuffer_prepass_face : depth_prepass_face)(inputs, area, f, target);
    return depth;
}

Band band(int row_start, int row_end, int col_start, int col_end) {
    return {static_cast<uint16_t>(row_start), static_cast<uint16_t>(row_end), static_cast<uint16_t>(col_start),
            static_cast<uint16_t>(col_end)};
}

// The whole view drawn at once, as row tiles of it, and as row tiles of its quadrants.
std::vector<TileArea> tiling(int tile_rows, bool quadrants) {
    std::vector<Band> bands;
    if (quadrants) bands = {band(0, 15, 0, 20), band(0, 15, 20, 40), band(15, 30, 0, 20), band(15, 30, 20, 40)};
    else bands = {band(0, view_h, 0, view_w)};
    std::vector<TileArea> tiles;
    for (const Band& b : bands) {
        // The last tile takes what is left: 7-row tiles of rows 0 to 15 are 0-7, 7-14 and 14-15,
        // ends excluded.
        for (int row = b.row_start; row < b.row_end; row += tile_rows) {
            Band tile = b;
            tile.row_start = static_cast<uint16_t>(row);
            tile.row_end = static_cast<uint16_t>(std::min<int>(row + tile_rows, b.row_end));
            // The band stays whole beside its tile, so a pass can tell a band edge from a tile
            // edge.
            tiles.push_back({b, tile});
        }
    }
    return tiles;
}

struct TilingCase {
    const char* name;
    Pass pass;
    int tile_rows;
    bool quadrants;
};

class PrePasses : public ::testing::TestWithParam<TilingCase> {};

TEST_P(PrePasses, MatchTheTranscriptionBitForBit) {
    PrePassScene scene;
    const TilingCase& c = GetParam();
    std::vector<float> drawn = drawn_depths(c.pass, scene, tiling(c.tile_rows, c.quadrants));
    std::vector<float> expected = reference_depths(c.pass);
    // Compares bits, so even 0 and -0 would differ; there is no tolerance.
    EXPECT_EQ(0, std::memcmp(drawn.data(), expected.data(), drawn.size() * sizeof(float)));
}

INSTANTIATE_TEST_SUITE_P(Tilings, PrePasses,
                         ::testing::Values(TilingCase{"NearestWhole", Pass::nearest, view_h, false},
                                           TilingCase{"NearestRowTiles", Pass::nearest, 4, false},
                                           TilingCase{"NearestQuadrantTiles", Pass::nearest, 3, true},
                                           TilingCase{"FourLayerWhole", Pass::four_layer, view_h, false},
                                           TilingCase{"FourLayerRowTiles", Pass::four_layer, 1, false},
                                           TilingCase{"FourLayerQuadrantTiles", Pass::four_layer, 7, true}),
                         [](const ::testing::TestParamInfo<TilingCase>& info) { return info.param.name; });

TEST(PrePasses, RowZeroIsNeverWritten) {
    PrePassScene scene;
    for (Pass pass : {Pass::nearest, Pass::four_layer}) {
        std::vector<float> depth = drawn_depths(pass, scene, tiling(view_h, false));
        EXPECT_TRUE(std::all_of(depth.begin(), depth.begin() + view_w * slots(pass), [](float d) { return d == far_float; }));
        // Row 2, column 20 must be drawn, or the check above would also succeed for a pass that
        // draws nothing.
        EXPECT_NE(depth[slots(pass) * (2 * view_w + 20)], far_float);
    }
}

// Faces 7 and 8 overlap at depths 7 and 6, face 9 around 12, faces 0 and 10 at other depths;
// where five faces cover a pixel the four nearest stay, nearest first.
TEST(PrePasses, FourLayersKeepTheNearestInOrder) {
    PrePassScene scene;
    std::vector<float> depth = drawn_depths(Pass::four_layer, scene, tiling(view_h, false));
    int most = 0;
    for (int p = 0; p < view_w * view_h; ++p) {
        const float* d = &depth[4 * p];
        // Empty slots hold far_float, the largest value, so a partly filled pixel is still sorted.
        EXPECT_TRUE(std::is_sorted(d, d + 4)) << p;
        most = std::max<int>(most, static_cast<int>(std::count_if(d, d + 4, [](float z) { return z != far_float; })));
    }
    // Shows that some pixel fills all four slots, so the order was tested at full depth.
    EXPECT_EQ(most, 4);
    std::vector<float> nearest = drawn_depths(Pass::nearest, scene, tiling(view_h, false));
    // The front slot must equal what the nearest pass leaves.
    for (int p = 0; p < view_w * view_h; ++p) EXPECT_EQ(depth[4 * p], nearest[p]) << p;
}

}  // namespace
}  // namespace veltrana
