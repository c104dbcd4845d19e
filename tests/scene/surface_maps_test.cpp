/*
 * Compares the generated light, environment, fur, texture and bump maps and the texture
 * coordinates with values worked out in the tests. Some expectations are single texels computed by
 * hand; others come from slow reference loops written here, which take the same inputs and must
 * agree exactly. Where a map draws random numbers, the generator is passed in, and several tests
 * also check the state it is left in.
 */
#include "scene/surface_maps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace veltrana {
namespace {

// The level must be at most 255; the product copies it into the three low bytes and leaves the top
// byte zero.
uint32_t grey(uint32_t level) { return level * 0x010101u; }
int texel_index(int u, int v) { return v * map_size + u; }

uint32_t channel_max(uint32_t a, uint32_t b) {
    uint32_t result = 0;
    // The three low bytes are compared separately: 0x102030 and 0x300010 give 0x302030. The top
    // byte of the result is zero.
    for (int shift = 0; shift < 24; shift += 8) {
        result |= std::max((a >> shift) & 0xFFu, (b >> shift) & 0xFFu) << shift;
    }
    return result;
}

// One light with D = 100, A = 50, S = 200 at the given direction; the other two have no weights.
Lights single_light(float x, float y, float z) {
    Lights lights{};
    lights.records[0] = {{x, y, z}, {100, 100, 100, 0}, {50, 50, 50, 0}, {200, 200, 200, 0}, 5};
    return lights;
}

TEST(LightMap, FacingTexelTakesTheObliqueLightsOnly) {
    Lights lights = make_initial_lights();
    normalise_lights(lights);
    std::vector<uint32_t> map;
    build_light_map(lights, map);
    ASSERT_EQ(map.size(), std::size_t(map_texels));

    // Normal (0, 0, -1): light 0 meets it at t = 1 exactly, which is excluded.
    float t1 = -lights.records[1].direction[2];
    // At texel (256, 256) the normal has no x or y part, so t is just minus the direction's z.
    float t2 = -lights.records[2].direction[2];
    EXPECT_NEAR(t1, std::sqrt(2.0f / 3.0f), 1e-6f);
    EXPECT_EQ(t1, t2);
    uint32_t expected = channel_max(light_colour(lights.records[1], t1), light_colour(lights.records[2], t2));
    EXPECT_EQ(map[texel_index(256, 256)], expected);
}

TEST(LightMap, OnlyStrictlyPartialIncidenceContributes) {
    std::vector<uint32_t> map;
    build_light_map(single_light(0.0f, 0.0f, -1.0f), map);
    EXPECT_EQ(map[texel_index(256, 256)], 0u);  // t = 1
    // u = 384: nx = 0.5, nz = -sqrt(0.75), so t = sqrt(0.75).
    float t = std::sqrt(std::fabs(0.5f * 0.5f + 0.0f - 1.0f));
    EXPECT_EQ(map[texel_index(384, 256)], light_colour(single_light(0, 0, -1).records[0], t));
    // With the light turned round the same texel gets t = -0.866, so the lower limit is tested as
    // well.
    build_light_map(single_light(0.0f, 0.0f, 1.0f), map);
    EXPECT_EQ(map[texel_index(384, 256)], 0u);  // t < 0
}

// The light map texel by texel as the shading rule states it, one light after the other.
std::vector<uint32_t> plain_light_map(const Lights& lights) {
    std::vector<uint32_t> map(map_texels);
    for (int v = 0; v < map_size; ++v) {
        for (int u = 0; u < map_size; ++u) {
            // Texel 256 maps to 0, and the range runs from -1 to 255 / 256.
            float nx = static_cast<float>(u - 256) / 256.0f, ny = static_cast<float>(v - 256) / 256.0f;
            // fabs keeps the root real on both sides of the unit circle: the corner u = v = 0 has
            // 1 + 1 - 1 = 1, so nz = -1.
            float nz = -std::sqrt(std::fabs(nx * nx + ny * ny - 1.0f));
            uint32_t texel = 0;
            for (const LightRecord& record : lights.records) {
                float t = record.direction[0] * nx + record.direction[1] * ny + record.direction[2] * nz;
                // Taking the maximum per channel makes the result independent of the order of the
                // lights; a texel that no light reaches stays 0.
                if (t > 0.0f && t < 1.0f) texel = channel_max(texel, light_colour(record, t));
            }
            map[texel_index(u, v)] = texel;
        }
    }
    return map;
}

struct LightsCase {
    const char* name;
    Lights lights;
};

std::vector<LightsCase> light_map_cases() {
    Lights start_up = make_initial_lights();
    normalise_lights(start_up);
    Lights steep = start_up;
    steep.records[1].highlight_selector = 255;
    // Light 2 loses all three weights in channel 1 while its other channels keep theirs.
    steep.records[2].diffuse[1] = steep.records[2].ambient[1] = steep.records[2].specular[1] = 0;
    std::vector<LightsCase> cases = {{"start_up", start_up},
                                     {"steep_highlight_and_unweighted_channel", steep},
                                     {"one_light_from_behind", single_light(0.3f, -0.2f, 0.9f)}};
    for (uint16_t seed : {1, 0x1234, 0xBEEF, 0xF2A6}) {
        // Each seed starts again from the start-up lights, so a case does not depend on the ones
        // before it.
        Lights random_lights = start_up;
        RandomState random{seed};
        randomize_lights(random_lights, random);
        normalise_light_records(random_lights);
        cases.push_back({"random", random_lights});
    }
    return cases;
}

class LightMapLanes : public ::testing::TestWithParam<LightsCase> {};

// Four texels at a time give every texel of the one-texel rule, bit for bit.
TEST_P(LightMapLanes, EveryTexelIsThePlainRules) {
    std::vector<uint32_t> map;
    build_light_map(GetParam().lights, map);
    const std::vector<uint32_t> plain = plain_light_map(GetParam().lights);
    // Counting first gives one failure message instead of one for each of up to 262,144 texels.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) differing += map[i] != plain[i];
    EXPECT_EQ(differing, 0u);
}

INSTANTIATE_TEST_SUITE_P(Lights, LightMapLanes, ::testing::ValuesIn(light_map_cases()),
                         [](const ::testing::TestParamInfo<LightsCase>& info) {
                             // Four cases are called random; the index makes the names unique,
                             // which gtest requires: random_3 to random_6.
                             return std::string(info.param.name) + "_" + std::to_string(info.index);
                         });

TEST(EnvironmentMap, SpotIsSaturatedInTheMiddleAndEndsAtTheLimits) {
    // Centre at u = 256 + round(256 / 256) = 257, v = 256.
    std::vector<uint32_t> map;
    build_environment_map(single_light(1.0f / 256.0f, 0.0f, -1.0f), map);
    const uint32_t alpha = 0xFF000000u;
    struct Case {
        int u, v;
        uint32_t expected;
    };
    // The ambient product 50 x 200 / 350 is 28.57 and is stored as 29. A texel outside the spot
    // still has the full alpha byte, unlike an unlit texel of the light map, which is 0.
    const Case cases[] = {
        {257, 256, alpha | grey(200)},  // t = 1.05 limited to 1: the specular value
        {1, 256, alpha | grey(29)},     // a = -256, r = 256, t = 0: ambient 50 x 200 / 350
        {0, 256, alpha},                // a = -257: outside the spot's square
        {257, 0, alpha | grey(29)},     // b = -256
        {1, 0, alpha | grey(29)},       // corner of the square, t limited to 0
    };
    for (const Case& c : cases) EXPECT_EQ(map[texel_index(c.u, c.v)], c.expected) << c.u << "," << c.v;
}

TEST(EnvironmentMap, TexelsTakeTheBrightestSpot) {
    Lights lights = make_initial_lights();
    normalise_lights(lights);
    std::vector<uint32_t> map;
    build_environment_map(lights, map);
    uint32_t centre = map[texel_index(256, 256)];
    EXPECT_EQ(centre & 0xFFFFu, 0xFFFFu);  // light 0's specular 255, 255 in blue and green
    EXPECT_EQ(centre >> 24, 0xFFu);
    EXPECT_GT((centre >> 16) & 0xFF, 5u);  // red comes from light 2's spot, brighter than light 0's 5
}

TEST(FurLayers, EveryLayerRepeatsTheSameGeneratorStates) {
    std::vector<uint8_t> fur(fur_block_bytes);
    RandomState random{0x1234};
    fill_fur_layers(fur, random);

    // The expected states start from this fixed value and not from 0x1234, the state passed in;
    // each layer has to begin there again.
    RandomState states{0x83A4};
    int seen_in_layer_6[2] = {0, 0};
    for (int j = 0; j < map_texels; ++j) {
        // One step per byte; the returned number is not used, only the state that the step leaves.
        random_in_range(states, 0, 1);
        for (int k = 0; k < fur_layer_count; ++k) {
            // The width wraps below layer 4: k = 0 gives 65532. For k = 6 it is 2, so the byte is
            // 1 when the 16-bit state is 32768 or more and 0 otherwise; widths 0 and 1 give 0
            // throughout.
            uint32_t width = static_cast<uint16_t>(k - 4);
            auto expected = static_cast<uint8_t>((width * states.s) >> 16);
            ASSERT_EQ(fur[std::size_t(k) * map_texels + j], expected) << "layer " << k << " byte " << j;
        }
        uint8_t value = fur[6 * std::size_t(map_texels) + j];
        ASSERT_LE(value, 1);
        ++seen_in_layer_6[value];
        ASSERT_EQ(fur[4 * std::size_t(map_texels) + j], 0);
        ASSERT_EQ(fur[5 * std::size_t(map_texels) + j], 0);
    }
    EXPECT_GT(seen_in_layer_6[0], 0);
    EXPECT_GT(seen_in_layer_6[1], 0);
    EXPECT_EQ(random.s, states.s);  // the shared state ends where the last layer left it
}

TEST(FurLayers, StartStateDoesNotMatter) {
    std::vector<uint8_t> first(fur_block_bytes), second(fur_block_bytes);
    // The two generators start apart, so equal blocks show that the bytes do not depend on the
    // state passed in.
    RandomState a{0x0001}, b{0xBEEF};
    fill_fur_layers(first, a);
    fill_fur_layers(second, b);
    EXPECT_EQ(first, second);
}

TEST(Texture, GeneratedTexels) {
    struct Case {
        TextureKind kind;
        int u, v;
        uint32_t expected;
    };
    // Stripes are 16 texels wide and depend on u alone: 32 / 16 = 2 is even and white, 511 / 16 =
    // 31 is odd and takes the other colour.
    const Case cases[] = {
        {TextureKind::xor_pattern, 3, 5, grey(6)},     {TextureKind::xor_pattern, 256, 256, 0},
        {TextureKind::xor_pattern, 300, 1, grey(45)},  // (300 ^ 1) mod 256
        {TextureKind::stripes, 0, 0, 0xFFFFFFFFu},     {TextureKind::stripes, 15, 511, 0xFFFFFFFFu},
        {TextureKind::stripes, 16, 0, 0x00FF0000u},    {TextureKind::stripes, 31, 7, 0x00FF0000u},
        {TextureKind::stripes, 32, 7, 0xFFFFFFFFu},    {TextureKind::stripes, 511, 300, 0x00FF0000u},
        {TextureKind::white, 0, 0, 0xFFFFFFFFu},       {TextureKind::white, 511, 511, 0xFFFFFFFFu},
    };
    std::vector<uint32_t> texture(map_texels);
    for (const Case& c : cases) {
        // The same vector is filled again for each case, so a checked texel left over from the
        // kind before would show.
        generate_texture(c.kind, texture);
        EXPECT_EQ(texture[texel_index(c.u, c.v)], c.expected) << int(c.kind) << " " << c.u << "," << c.v;
    }
}

// The smoothing written out plainly, with signed indices wrapped into the ring.
void reference_smooth(std::vector<uint8_t>& height) {
    const int n = map_texels;
    // The array is updated in place, so the order of i matters: away from the wrap, the left and
    // upper neighbours already hold values of this pass, the right and lower ones those of the
    // pass before. For i = 0 the left neighbour is the last texel, which is not yet updated.
    for (int pass = 0; pass < 4; ++pass) {
        for (int i = 0; i < n; ++i) {
            // Adding n keeps the index from going negative, since % keeps the sign of its left
            // operand. Rows do not close on themselves: the left neighbour of texel 512 is 511,
            // the end of the row before.
            int sum = height[(i - 1 + n) % n] + height[(i + 1) % n] + height[(i - 512 + n) % n] +
                      height[(i + 512) % n];
            // The sum is at most 4 x 255 = 1020, so the truncated quotient fits a byte.
            height[i] = static_cast<uint8_t>(sum / 4);
        }
    }
}

TEST(BumpMap, ConstantTextureGivesConstantHeights) {
    std::vector<uint32_t> texture(map_texels);
    generate_texture(TextureKind::white, texture);
    std::vector<uint8_t> bumps(map_texels);
    RandomState random;
    build_bump_map(BumpSource::texture, texture, random, bumps);
    EXPECT_TRUE(std::all_of(bumps.begin(), bumps.end(), [](uint8_t h) { return h == 255; }));
    // Building from a texture must draw no random numbers, so the state stays at its default.
    EXPECT_EQ(random.s, RandomState{}.s);
}

TEST(BumpMap, SmoothingReusesUpdatedNeighboursAcrossTheRing) {
    // Bright texels at the ring's start and end, and one inside, so that the wrap of rows
    // and of the whole map both matter.
    std::vector<uint32_t> texture(map_texels, 0);
    texture[0] = 0x00FFFFFF;
    texture[map_texels - 1] = 0x00FF0000;  // (0 + 0 + 255) / 3 = 85
    // This gives (48 + 32 + 16) / 3 = 32 at the end of row 100, whose right neighbour is the first
    // texel of row 101.
    texture[texel_index(511, 100)] = 0x00102030;
    std::vector<uint8_t> expected(map_texels);
    for (int i = 0; i < map_texels; ++i) {
        uint32_t t = texture[i];
        expected[i] = static_cast<uint8_t>(((t & 0xFF) + ((t >> 8) & 0xFF) + ((t >> 16) & 0xFF)) / 3);
    }
    reference_smooth(expected);

    std::vector<uint8_t> bumps(map_texels);
    RandomState random;
    build_bump_map(BumpSource::texture, texture, random, bumps);
    EXPECT_EQ(bumps, expected);
}

TEST(BumpMap, RandomHeightsContinueTheSharedState) {
    RandomState random{0x4321};
    // The copy is taken before the build, so both sides start from the same state and must draw
    // one number per texel in the same order.
    RandomState reference = random;
    std::vector<uint8_t> expected(map_texels);
    for (uint8_t& h : expected) h = static_cast<uint8_t>(random_in_range(reference, 0, 255) & 0xFF);
    reference_smooth(expected);

    std::vector<uint8_t> bumps(map_texels);
    build_bump_map(BumpSource::random, {}, random, bumps);
    EXPECT_EQ(bumps, expected);
    // Smoothing must draw nothing further, or the two states would part here.
    EXPECT_EQ(random.s, reference.s);
}

TEST(TexCoords, Projections) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        TexProjection projection;
        Float3 p;
        int16_t u, v;
    };
    // The flat projections scale by 256 about 256: 1 gives 512, -1 gives 0 and 0 gives 256. In the
    // spherical one, half a turn away from +z adds 128 to u, hence 384.
    const Case cases[] = {
        {TexProjection::xy, {1, -1, 0}, 512, 0},
        {TexProjection::xz, {1, -1, 0}, 0, 256},  // projects y and z
        {TexProjection::yz, {1, -1, 0}, 256, 0},
        {TexProjection::xy, {1.0f / 512, 3.0f / 512, 0}, 256, 258},  // 256.5 and 257.5: ties to even
        {TexProjection::spherical, {0, 0, 1}, 256, 256},
        {TexProjection::spherical, {1, 0, 0}, 320, 256},  // a quarter turn: 256 / 4 further
        {TexProjection::spherical, {0, 1, 0}, 256, 320},  // atan2(1, 1) / pi = 1 / 4
        {TexProjection::spherical, {0, 0, -1}, 384, 256},
        {TexProjection::xy, {1e9f, nan, 0}, 32767, -32768},  // out of range saturates
    };
    for (const Case& c : cases) {
        TexCoord coord{};
        compute_tex_coords(c.projection, &c.p, 1, &coord);
        EXPECT_EQ(coord.u, c.u) << int(c.projection) << " " << c.p.x << "," << c.p.y << "," << c.p.z;
        EXPECT_EQ(coord.v, c.v) << int(c.projection) << " " << c.p.x << "," << c.p.y << "," << c.p.z;
    }
}

}  // namespace
}  // namespace veltrana
