/*
 * Checks that vertices move along their normals by the brightness of the texel they map to. Each
 * test starts from the same two-vertex mesh, changes the texture, settings or texture coordinates,
 * and compares the moved positions exactly. The normals lie along different axes, so each vertex's
 * step shows up in a single coordinate.
 */
#include "meshops/displacement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/surface_maps.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

// Two vertices with unit normals: vertex 0 faces the viewer (rotated normal z < 0), vertex 1
// faces away.
struct DisplacedPair {
    Mesh mesh;
    std::vector<uint32_t> texture = std::vector<uint32_t>(map_texels, 0xFFFFFF);

    DisplacedPair() {
        mesh.vertex_count = 2;
        allocate_block(mesh.positions, 2, position_spare_bytes);
        allocate_block(mesh.vertex_normals, 2, wide_spare_bytes);
        allocate_block(mesh.view_vertex_normals, 2, wide_spare_bytes);
        allocate_block(mesh.tex_coords, 2, narrow_spare_bytes);
        mesh.positions[0] = {0.5f, 0.0f, 0.0f};
        mesh.positions[1] = {-0.5f, 0.0f, 0.0f};
        mesh.vertex_normals[0] = {1.0f, 0.0f, 0.0f};
        mesh.vertex_normals[1] = {0.0f, 0.0f, 1.0f};
        mesh.view_vertex_normals[0] = {0.0f, 0.0f, -1.0f};
        // A z of exactly 0 is the boundary: it does not count as facing the viewer, so the
        // facing-only case expects this vertex to stay.
        mesh.view_vertex_normals[1] = {0.0f, 0.0f, 0.0f};
        mesh.tex_coords[0] = {10, 20};
        mesh.tex_coords[1] = {511, 3};
    }
};

struct DisplacementCase {
    std::string name;
    uint32_t texel;
    DisplacementSettings settings;
    float step0, step1;  // along each vertex's normal
};

class Displacement : public ::testing::TestWithParam<DisplacementCase> {};

TEST_P(Displacement, MovesAlongTheNormalByTheTexelBrightness) {
    const DisplacementCase& c = GetParam();
    DisplacedPair pair;
    // With one colour everywhere, the result does not depend on the texture coordinates.
    std::fill(pair.texture.begin(), pair.texture.end(), c.texel);
    testing::FeedbackLog log;
    displace(pair.mesh, pair.texture, c.settings, testing::logging_feedback(log));
    EXPECT_EQ(log.progress, std::vector<std::string>{"Making displacement .."});
    EXPECT_EQ(pair.mesh.positions[0].x, 0.5f + c.step0);
    EXPECT_EQ(pair.mesh.positions[1].z, c.step1);
    EXPECT_EQ(pair.mesh.positions[1].x, -0.5f);
}

// Kept as a reciprocal to multiply by, since dividing could differ in the last bit and the
// positions are compared with EXPECT_EQ.
constexpr float k6800 = 1.0f / 6800.0f;

// The step is the sum of the three colour bytes over the first setting: white gives 3 * 255 = 765,
// and 0x00010203 gives 1 + 2 + 3 = 6. That second case has a white still colour, so the step is
// not measured from it; a texel equal to the still colour gives no step.
INSTANTIATE_TEST_SUITE_P(
    Displacement, Displacement,
    ::testing::Values(
        DisplacementCase{"WhiteOnWhiteStaysPut", 0xFFFFFF, {6800, 0xFFFFFF, false}, 0.0f, 0.0f},
        DisplacementCase{"WhiteWithBlackStillColourMovesFully", 0xFFFFFF, {6800, 0x000000, false}, 765.0f * k6800,
                         765.0f * k6800},
        DisplacementCase{"FourthByteIsNotRead", 0xAB000000, {6800, 0x000000, false}, 0.0f, 0.0f},
        DisplacementCase{"ChannelsAdd", 0x00010203, {6800, 0xFFFFFF, false}, 6.0f * k6800, 6.0f * k6800},
        DisplacementCase{"FacingSideOnlyKeepsTheFarVertex", 0xFFFFFF, {13000, 0x000000, true},
                         765.0f * (1.0f / 13000.0f), 0.0f}),
    [](const auto& info) { return info.param.name; });

TEST(DisplacementTexels, CoordinateOf512ReadsTheFirstTexelOfTheNextRow) {
    DisplacedPair pair;
    std::fill(pair.texture.begin(), pair.texture.end(), 0u);
    // Coordinate (512, 3) is texel 3 * 512 + 512 = 2048, which is also 4 * 512, the start of row
    // 4.
    pair.texture[4 * map_size] = 0x000001;
    pair.mesh.tex_coords[1] = {512, 3};
    displace(pair.mesh, pair.texture, {6800, 0x000000, false}, {});
    EXPECT_EQ(pair.mesh.positions[1].z, k6800);
}

TEST(DisplacementTexels, CoordinatesOutsideTheTextureStayInsideIt) {
    DisplacedPair pair;
    pair.mesh.tex_coords[0] = {-1, -1};
    pair.mesh.tex_coords[1] = {32767, 32767};
    // The texture is all white, so whichever texel is read the step is 765 / 6800; the check does
    // not tell which one it was.
    displace(pair.mesh, pair.texture, {6800, 0x000000, false}, {});  // reads inside the 512 x 512 texels
    EXPECT_EQ(pair.mesh.positions[0].x, 0.5f + 765.0f * k6800);
}

}  // namespace
}  // namespace veltrana
