/*
 * Steps one button at a time on a headless ProgramState holding a single triangle and checks the
 * settings, lights, maps or pixels the command changes. The choice has already moved on when the
 * command runs, so the first expected value belongs to the choice after the starting one. Random
 * results are checked by replaying the draws on a copy of the generator.
 */
#include "app/commands.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/program_state.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

class Command : public ::testing::Test {
protected:
    std::unique_ptr<ProgramState> state = testing::make_headless_state();
    void SetUp() override { testing::load_triangles(*state, {-1, -1, 0, 1, -1, 0, 0, 1, 0}, {0, 2, 1}); }
    void run(ButtonId id) {
        step_button(state->panel, button(state->panel, id));
        run_command(*state);
    }
};

TEST_F(Command, DisplacementSettingsFollowTheirButtons) {
    EXPECT_EQ(state->displacement_divisor, 5800u);
    // The starting divisor 5800 does not come back: after a full round choice 0 sets 6800.
    const uint32_t divisors[] = {13000, 30000, 60000, 6800};
    for (uint32_t expected : divisors) {
        run(ButtonId::displacement_factor);
        EXPECT_EQ(state->displacement_divisor, expected);
    }
    run(ButtonId::set_texture_colour);
    EXPECT_EQ(state->displacement_mask_colour, 0u);
    run(ButtonId::set_texture_colour);
    EXPECT_EQ(state->displacement_mask_colour, 0xFFFFFFu);
}

TEST_F(Command, RandomShadowMovesTheSpotLightAndKeepsThePlaneUnit) {
    // Copied before the command runs, since the command advances the original.
    RandomState expected = state->random;
    float x = random_in_range(expected, -1000, 1000), y = random_in_range(expected, -1000, 1000);
    run(ButtonId::random_shadow);
    EXPECT_EQ(state->lights.positions[0][0], x);
    EXPECT_EQ(state->lights.positions[0][1], y);
    EXPECT_EQ(state->lights.positions[0][2], -215.0f);
    const float* p = state->shadow_plane;
    // The length is taken over all four plane coefficients, the offset included.
    EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2] + p[3] * p[3]), 1.0f, 1e-6f);
    // The command makes exactly two more draws after x and y; one draw more or less would leave a
    // different state.
    EXPECT_EQ(state->random.s, [&] {
        random_in_range(expected, 0, 255);
        random_in_range(expected, 0, 255);
        return expected.s;
    }());
}

TEST_F(Command, RandomLightsRebuildTheMapsAndPositions) {
    std::vector<uint32_t> light_map = state->maps.light_map, environment = state->maps.environment_map;
    run(ButtonId::random_light);
    EXPECT_NE(state->maps.light_map, light_map);
    EXPECT_NE(state->maps.environment_map, environment);
    const Lights& lights = state->lights;
    for (int i = 0; i < 3; ++i) {
        EXPECT_LE(lights.records[i].direction[2], 0.0f);
        EXPECT_FLOAT_EQ(lights.positions[i][0], (lights.table[i].direction[0] + 0.5f) * -1000.0f - 1000.0f);
    }
}

TEST_F(Command, TextureChoiceRegeneratesTextureAndBumpMap) {
    run(ButtonId::texture);  // "xor "
    // Column 3, row 5: 3 ^ 5 = 6 in each colour byte.
    EXPECT_EQ(state->maps.surface_texture[5 * 512 + 3], 0x00060606u);
    run(ButtonId::texture);  // "none"
    EXPECT_EQ(state->maps.surface_texture[12345], 0xFFFFFFFFu);
    // Depends on the white texture from the step above: each height starts at 765 / 3 = 255, and
    // smoothing keeps it, as 1020 / 4 = 255.
    run(ButtonId::bumps);    // heights from the white texture
    for (int i : {0, 1000, map_texels - 1}) EXPECT_EQ(state->maps.bump_map[i], 255);
}

TEST_F(Command, MappingChoiceRecomputesTextureCoordinates) {
    TexCoord before = state->mesh.tex_coords[1];  // vertex (1, -1, 0) after fitting
    // 256 * 1 + 256 = 512 and 256 * -1 + 256 = 0.
    EXPECT_EQ(before.u, 512);
    EXPECT_EQ(before.v, 0);
    run(ButtonId::tex_mapping);  // "p.xz"
    // This choice reads y and z: y = -1 gives 0, z = 0 gives 256.
    EXPECT_EQ(state->mesh.tex_coords[1].u, 0);
    EXPECT_EQ(state->mesh.tex_coords[1].v, 256);
}

TEST_F(Command, ModeStepToFlatShadingPaintsTheNameBandBlack) {
    std::fill(state->platform.client.begin(), state->platform.client.end(), 0x123456u);
    set_choice(state->panel, ButtonId::draw_model, 0);
    run(ButtonId::draw_model);
    EXPECT_EQ(state->platform.client[10 * state->platform.client_width + 10], 0u);
    // Row 31 lies below the band and keeps the fill colour.
    EXPECT_EQ(state->platform.client[31 * state->platform.client_width + 10], 0x123456u);
    // Running the command clears the id that stepping recorded.
    EXPECT_EQ(state->panel.last_command_id, 0);
}

}  // namespace
}  // namespace veltrana
