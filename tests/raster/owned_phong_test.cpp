// Modes 15 and 16 drawn in two passes (every face's depths with the owner plane, then each face
// shaded on the pixels it owns) against drawing every face in order in one pass: the same
// frame and the same depth bits, on faces that cross, coincide and tie exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "geometry/vector_math.h"
#include "raster/raster.h"
#include "scene/lights.h"

namespace veltrana {
namespace {

constexpr int view_w = 40, view_h = 30;
constexpr uint32_t no_owner = 0xFFFFFFFFu;
constexpr uint32_t base_colour = 0xAA3333;

enum class Member { phong, phong_bilinear };

const char* member_name(Member m) { return m == Member::phong ? "phong" : "phong_bilinear"; }

struct Picture {
    std::vector<uint32_t> pixels, depth;
};

struct Scene {
    LightTable lights;
    std::vector<uint32_t> texture;
    std::vector<FloatTriangle> faces;
    Picture start;
};

std::vector<Band> quadrants() {
    const uint16_t w = view_w, h = view_h;
    return {{0, h / 2, 0, w / 2}, {0, h / 2, w / 2, w}, {h / 2, h, 0, w / 2}, {h / 2, h, w / 2, w}};
}

uint32_t float_bits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Every face in order, each through the one-pass rasterizer.
Picture drawn_in_one_pass(Member m, const Scene& scene) {
    Picture picture = scene.start;
    PixelTarget target{picture.pixels.data(), picture.depth.data(), view_w, view_h};
    for (const Band& band : quadrants())
        for (const FloatTriangle& face : scene.faces) {
            if (m == Member::phong) draw_phong_triangle(face, band, base_colour, scene.lights, target);
            else draw_phong_bilinear_triangle(face, band, scene.texture.data(), scene.lights, target);
        }
    return picture;
}

Picture drawn_in_two_passes(Member m, const Scene& scene, ShadingLanes width = widest_shading_lanes()) {
    Picture picture = scene.start;
    std::vector<uint32_t> owners(picture.pixels.size(), no_owner);
    PixelTarget target{picture.pixels.data(), picture.depth.data(), view_w, view_h};
    for (const Band& band : quadrants()) {
        for (uint32_t f = 0; f < scene.faces.size(); ++f)
            keep_nearest_depths(scene.faces[f], band, f, target, owners.data());
        for (uint32_t f = 0; f < scene.faces.size(); ++f) {
            if (m == Member::phong)
                draw_owned_phong_triangle(scene.faces[f], band, base_colour, scene.lights, target, owners.data(), f, width);
            else
                draw_owned_phong_bilinear_triangle(scene.faces[f], band, scene.texture.data(), scene.lights, target,
                                                   owners.data(), f, width);
        }
    }
    return picture;
}

Scene empty_scene(uint32_t seed) {
    Lights lights = make_initial_lights();
    normalise_lights(lights);
    Scene scene{};
    std::memcpy(scene.lights, lights.table, sizeof scene.lights);
    scene.texture.resize(512 * 512);
    for (uint32_t i = 0; i < scene.texture.size(); ++i) scene.texture[i] = (i * 2654435761u) ^ (i >> 3) ^ seed;
    scene.start.pixels.assign(view_w * view_h, 0x00102030);
    scene.start.depth.assign(view_w * view_h, float_bits(60000.1f));
    return scene;
}

FloatTriangle random_face(std::mt19937& random) {
    std::uniform_int_distribution<int> x(-12, view_w + 12), y(-10, view_h + 10), texel(0, 512);
    std::uniform_real_distribution<float> normal(-1.0f, 1.0f);
    // few depths, so that planes coincide and cross at whole pixels
    const float depths[] = {-3.0f, 0.0f, 2.0f, 2.0f, 7.5f, 11.0f};
    std::uniform_int_distribution<int> depth(0, 5);
    FloatTriangle t{};
    for (int k = 0; k < 3; ++k) {
        t.p[k] = {static_cast<int16_t>(x(random)), static_cast<int16_t>(y(random))};
        t.z[k] = depths[depth(random)];
        for (float& n : t.normal[k]) n = normal(random);
        t.tex[k] = static_cast<uint32_t>(texel(random)) | static_cast<uint32_t>(texel(random)) << 16;
    }
    return t;
}

// Random faces, some repeated later with other normals and texels (the same depths at the
// same pixels, so the earlier must keep them), over a depth buffer that is far in places and
// holds the faces' own depths in others.
Scene random_scene(uint32_t seed) {
    std::mt19937 random(seed);
    Scene scene = empty_scene(seed);
    std::uniform_int_distribution<int> chance(0, 3);
    for (int i = 0; i < 24; ++i) {
        FloatTriangle face = random_face(random);
        if (!scene.faces.empty() && chance(random) == 0) {
            FloatTriangle twin = scene.faces[std::uniform_int_distribution<std::size_t>(0, scene.faces.size() - 1)(random)];
            std::memcpy(twin.normal, face.normal, sizeof face.normal);
            std::memcpy(twin.tex, face.tex, sizeof face.tex);
            face = twin;
        }
        scene.faces.push_back(face);
    }
    const float stored[] = {60000.1f, 60000.1f, 2.0f, 5.0f, -1.0f};
    for (std::size_t i = 0; i < scene.start.depth.size(); ++i)
        scene.start.depth[i] = float_bits(stored[(i / 7 + i * 3) % 5]);
    return scene;
}

class TwoPasses : public ::testing::TestWithParam<Member> {};

TEST_P(TwoPasses, GiveTheFrameAndDepthOfDrawingEveryFace) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        Scene scene = random_scene(seed);
        Picture one = drawn_in_one_pass(GetParam(), scene), two = drawn_in_two_passes(GetParam(), scene);
        EXPECT_EQ(one.pixels, two.pixels) << "seed " << seed;
        EXPECT_EQ(one.depth, two.depth) << "seed " << seed;
    }
}

// Two faces on the same corners and depths: the first drawn keeps every pixel, as in one pass.
TEST_P(TwoPasses, OfEqualDepthsTheFirstFaceWins) {
    Scene scene = empty_scene(7);
    FloatTriangle first{};
    first.p[0] = {-1, -1}, first.p[1] = {2 * view_w + 2, -1}, first.p[2] = {-1, 2 * view_h + 2};
    for (int k = 0; k < 3; ++k) {
        first.z[k] = 1.0f + static_cast<float>(k);
        first.normal[k][2] = -1.0f;
        first.tex[k] = 100u | 100u << 16;
    }
    FloatTriangle second = first;
    for (auto& n : second.normal) n[0] = 0.6f, n[2] = -0.8f;
    for (auto& c : second.tex) c = 300u | 40u << 16;
    scene.faces = {first};
    Picture alone = drawn_in_one_pass(GetParam(), scene);
    scene.faces = {first, second};
    Picture both = drawn_in_two_passes(GetParam(), scene);
    EXPECT_EQ(alone.pixels, both.pixels);
    EXPECT_EQ(alone.depth, both.depth);
    scene.faces = {second, first};
    EXPECT_NE(alone.pixels, drawn_in_two_passes(GetParam(), scene).pixels);
}

// Shading the owned pixels eight at a time gives the bits of shading them four at a time, with
// the start-up lights and with lights that also reach the fourth byte.
TEST_P(TwoPasses, ShadeTheSameBitsFourOrEightPixelsAtATime) {
    if (widest_shading_lanes() != ShadingLanes::eight) GTEST_SKIP() << "this processor has no AVX2";
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        Scene scene = random_scene(seed);
        if (seed % 2 == 0) {
            scene.lights[1].ambient[3] = 40.0f;
            scene.lights[2].diffuse[3] = 90.0f;
            scene.lights[0].specular[3] = 200.0f;
        }
        Picture four = drawn_in_two_passes(GetParam(), scene, ShadingLanes::four);
        Picture eight = drawn_in_two_passes(GetParam(), scene, ShadingLanes::eight);
        EXPECT_EQ(four.pixels, eight.pixels) << "seed " << seed;
    }
}

// The depth pass eight pixels at a time leaves the depth and owner bits of the pass four at a
// time, on spans that end anywhere in a group of eight, over depths that tie and cross, near
// zero and, scaled, of the size a placed object has, across powers of two.
TEST(NearestDepths, KeepTheSameBitsFourOrEightPixelsAtATime) {
    if (widest_shading_lanes() != ShadingLanes::eight) GTEST_SKIP() << "this processor has no AVX2";
    for (uint32_t seed = 1; seed <= 120; ++seed) {
        Scene scene = random_scene(seed);
        if (seed > 60)
            for (FloatTriangle& face : scene.faces)
                for (float& z : face.z) z = z * 41.3f + 250.0f;
        Picture picture[2] = {scene.start, scene.start};
        std::vector<uint32_t> owners[2] = {std::vector<uint32_t>(picture[0].pixels.size(), no_owner),
                                           std::vector<uint32_t>(picture[0].pixels.size(), no_owner)};
        const ShadingLanes widths[2] = {ShadingLanes::four, ShadingLanes::eight};
        for (int w = 0; w < 2; ++w) {
            PixelTarget target{picture[w].pixels.data(), picture[w].depth.data(), view_w, view_h};
            for (const Band& band : quadrants())
                for (uint32_t f = 0; f < scene.faces.size(); ++f)
                    keep_nearest_depths(scene.faces[f], band, f, target, owners[w].data(), widths[w]);
        }
        EXPECT_EQ(picture[0].depth, picture[1].depth) << "seed " << seed;
        EXPECT_EQ(owners[0], owners[1]) << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Members, TwoPasses, ::testing::Values(Member::phong, Member::phong_bilinear),
                         [](const ::testing::TestParamInfo<Member>& info) { return std::string(member_name(info.param)); });

}  // namespace
}  // namespace veltrana
