/*
 * Checks how a light's record turns into a packed colour, and how lights are normalised,
 * randomised and given positions. Lights holds each light in two forms, a record with integer
 * weights and a table entry with float vectors, and the tests compare both, since the functions
 * treat them differently. randomize_lights leaves record directions unnormalised but table
 * directions at unit length. derive_light_positions reads the table, so it runs after
 * normalise_lights here.
 */
#include "scene/lights.h"

#include <gtest/gtest.h>

#include <cmath>

namespace veltrana {
namespace {

// Copies one level into three bytes: 58 is 0x3A and gives 0x3A3A3A. The level must stay below 256,
// or it carries into the next byte.
uint32_t grey(uint32_t level) { return level * 0x010101u; }

// Gives the three channels equal weights, so the expected colour is a grey and one number
// describes it.
LightRecord weighted_record(uint16_t diffuse, uint16_t ambient, uint16_t specular, uint16_t selector) {
    return {{0.0f, 0.0f, -1.0f},
            {diffuse, diffuse, diffuse, 0},
            {ambient, ambient, ambient, 0},
            {specular, specular, specular, 0},
            selector};
}

float length(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

TEST(LightColour, FullIncidenceGivesTheSpecularTriple) {
    Lights lights = make_initial_lights();
    for (LightRecord record : lights.records) {
        for (uint16_t selector : {uint16_t{5}, uint16_t{255}}) {
            record.highlight_selector = selector;
            // At t = 1 the highlight power is 1 for either selector, so the weighted sum S + D + A
            // cancels the divisor and S remains. Channel 0 lies in the low byte.
            uint32_t expected = record.specular[0] | record.specular[1] << 8 | record.specular[2] << 16;
            EXPECT_EQ(light_colour(record, 1.0f), expected);
        }
    }
}

TEST(LightColour, SelectorPicksTheHighlightPower) {
    // The rows show selector 5 raising t to the 8th power and 255 to the 64th. At t = 0.5 the two
    // differ by a single level, 58 against 57, so the rounding matters; at 0.9 they are far apart.
    struct Case {
        uint16_t selector;
        float t;
        uint32_t channel;
    };
    // D = 100, A = 50, S = 200: c = round((p 200 + t 100 + 50) 200 / 350).
    const Case cases[] = {
        {5, 0.5f, 58},    // p = 2^-8: 100.78 x 200 / 350 = 57.59
        {255, 0.5f, 57},  // p = 2^-64: 100 x 200 / 350 = 57.14
        {5, 0.9f, 129},   // p = 0.4305: 226.09 x 200 / 350 = 129.20
        {255, 0.9f, 80},  // p = 0.0012: 140.24 x 200 / 350 = 80.13
        {5, 0.0f, 29},    // ambient only: 50 x 200 / 350 = 28.57
    };
    for (const Case& c : cases) {
        EXPECT_EQ(light_colour(weighted_record(100, 50, 200, c.selector), c.t), grey(c.channel))
            << "selector " << c.selector << " t " << c.t;
    }
}

TEST(LightColour, ChannelWithoutWeightsContributesNothing) {
    // With D + A + S = 0 the division would be 0 / 0, so such a channel has to give 0. Channel 1
    // alone gets a weight: 40 x 40 / 40 = 40 at full incidence.
    LightRecord record = weighted_record(0, 0, 0, 5);
    record.specular[1] = 40;
    EXPECT_EQ(light_colour(record, 1.0f), 40u << 8);
    // The mask drops channel 1, which has a weight, and keeps the two that have none.
    EXPECT_EQ(light_colour(record, 0.5f) & 0xFF00FFu, 0u);
}

TEST(Lights, NormalisingScalesBothFormsToUnitLength) {
    Lights lights = make_initial_lights();
    normalise_lights(lights);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(length(lights.records[i].direction), 1.0f, 1e-6f) << i;
        EXPECT_NEAR(length(lights.table[i].direction), 1.0f, 1e-6f) << i;
        EXPECT_EQ(lights.table[i].direction[3], 0.0f);
    }
    // Light 1 starts with a squared length of 1.5. The expected values multiply by the reciprocal
    // instead of dividing, because the comparison is exact and the two can round differently.
    float scale = 1.0f / std::sqrt(1.5f);
    EXPECT_EQ(lights.records[1].direction[0], -0.5f * scale);
    EXPECT_EQ(lights.records[1].direction[2], -scale);
    // The two forms stay independent: colours are untouched.
    EXPECT_EQ(lights.table[0].diffuse[0], 50.0f);
    // The starting values differ, 51 here against 50 in the table, so copying one form over the
    // other would show.
    EXPECT_EQ(lights.records[0].diffuse[0], 51);
}

TEST(Lights, RandomizingFollowsTheDrawOrder) {
    // Expected values from stepping the generator by hand from its start state 0xF2A6
    // (a separate script: s := ror3(s + 0x9248), draw = lo + (w s) >> 16), taking light 0's
    // draws x, y, z, four speculars, three diffuses and three ambients in that order.
    Lights lights = make_initial_lights();
    RandomState random;
    randomize_lights(lights, random);

    const LightRecord& record = lights.records[0];
    // x and y are (draw - 400) / 400, so 651 gives 0.6275; z is -draw / 500, so 530 gives -1.06.
    EXPECT_EQ(record.direction[0], 251.0f / 400.0f);   // draw 651
    EXPECT_EQ(record.direction[1], 138.0f / 400.0f);   // draw 538
    EXPECT_EQ(record.direction[2], -530.0f / 500.0f);  // draw 530
    // The fourth specular is drawn although a colour has three channels. Leaving it out would
    // shift the diffuse and ambient draws that follow.
    const uint16_t specular[4] = {237, 233, 228, 254};
    const uint16_t diffuse[3] = {177, 168, 133};
    const uint16_t ambient[3] = {19, 98, 86};
    for (int j = 0; j < 4; ++j) EXPECT_EQ(record.specular[j], specular[j]) << j;
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(record.diffuse[j], diffuse[j]) << j;
        EXPECT_EQ(record.ambient[j], ambient[j]) << j;
    }
    EXPECT_EQ(record.highlight_selector, 5);
    EXPECT_EQ(lights.records[2].specular[1], 220);  // light 2's draws continue the same state
    EXPECT_EQ(lights.records[2].ambient[2], 68);
    // The final state depends on the number of draws, so an added or missing draw shows even where
    // the values above still match.
    EXPECT_EQ(random.s, 0x661E);

    const LightVectors& vectors = lights.table[0];
    // The table holds half the record's diffuse and ambient, rounded down: 177 becomes 88 and 19
    // becomes 9. Specular is taken over unhalved, except that its fourth entry is 0 where the
    // record has 254.
    const float halved_diffuse[3] = {88, 84, 66};
    const float halved_ambient[3] = {9, 49, 43};
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(vectors.diffuse[j], halved_diffuse[j]) << j;
        EXPECT_EQ(vectors.ambient[j], halved_ambient[j]) << j;
        EXPECT_EQ(vectors.specular[j], specular[j]) << j;
    }
    EXPECT_EQ(vectors.specular[3], 0.0f);
    EXPECT_NEAR(length(vectors.direction), 1.0f, 1e-6f);
    // Normalising keeps the ratio of the components, so it still equals that of the raw draws.
    EXPECT_NEAR(vectors.direction[0] / vectors.direction[2], 0.6275f / -1.06f, 1e-6f);
}

TEST(Lights, RandomDirectionsPointAwayFromTheViewer) {
    Lights lights = make_initial_lights();
    RandomState random;
    for (int round = 0; round < 200; ++round) {
        randomize_lights(lights, random);
        // Needed for the length check on the records below, as randomising gives unit length to
        // the table directions alone.
        normalise_light_records(lights);
        for (int i = 0; i < 3; ++i) {
            ASSERT_LE(lights.records[i].direction[2], 0.0f) << round << " " << i;
            ASSERT_LE(lights.table[i].direction[2], 0.0f) << round << " " << i;
            ASSERT_NEAR(length(lights.records[i].direction), 1.0f, 1e-6f);
            ASSERT_GE(lights.records[i].diffuse[0], 100);
            // Along with the ambient check below, this pins the order ambient < diffuse < specular
            // for channel 0.
            ASSERT_LT(lights.records[i].diffuse[0], lights.records[i].specular[0]);
            ASSERT_GE(lights.records[i].ambient[0], 1);
            ASSERT_LT(lights.records[i].ambient[0], lights.records[i].diffuse[0]);
        }
    }
}

TEST(Lights, PositionsFollowTheVectorDirections) {
    Lights lights = make_initial_lights();
    EXPECT_EQ(lights.positions[1][0], 815.0f);
    EXPECT_EQ(lights.positions[2][2], -215.0f);
    normalise_lights(lights);
    derive_light_positions(lights);
    // The formula written out for light 2 below gives -1500 for a component of 0 and -500 for a
    // component of -1.
    EXPECT_EQ(lights.positions[0][0], -1500.0f);
    EXPECT_EQ(lights.positions[0][1], -1500.0f);
    EXPECT_EQ(lights.positions[0][2], -500.0f);
    float x = lights.table[2].direction[0];
    EXPECT_EQ(lights.positions[2][0], (x + 0.5f) * -1000.0f - 1000.0f);
}

}  // namespace
}  // namespace veltrana
