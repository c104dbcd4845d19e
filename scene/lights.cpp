/*
 * Keeps three lights in two parallel forms, integer records and float vectors, together with a
 * position for each. make_initial_lights fills all of them from constants; randomize_lights draws
 * new records and rebuilds the vectors from them. derive_light_positions reads the directions of
 * the vectors, so it has to run after whatever changes those, and no other function here calls it.
 * light_colour needs a single record and leaves the vectors alone.
 */
#include "scene/lights.h"

#include <cmath>

#include "geometry/vector_math.h"

namespace veltrana {

namespace {

constexpr LightRecord initial_records[3] = {
    {{0.0f, 0.0f, -1.0f}, {51, 71, 11, 0}, {15, 99, 17, 0}, {255, 255, 5, 0}, 5},
    {{-0.5f, -0.5f, -1.0f}, {1, 255, 1, 0}, {1, 1, 1, 0}, {255, 255, 255, 0}, 5},
    {{0.5f, 0.5f, -1.0f}, {13, 1, 1, 0}, {70, 30, 70, 0}, {25, 255, 255, 0}, 5},
};

// Not derived from the records above: vectors_from_record would halve the first record's 51 to 25,
// a value this table does not hold for that light.
constexpr LightVectors initial_table[3] = {
    {{0.0f, 0.0f, -1.0f, 0.0f}, {50, 49, 44, 0}, {30, 41, 30, 0}, {255, 255, 5, 1}},
    {{-0.5f, -0.5f, -1.0f, 0.0f}, {32, 27, 17, 0}, {1, 1, 1, 0}, {255, 255, 255, 0}},
    {{0.5f, 0.5f, -1.0f, 0.0f}, {13, 1, 1, 0}, {7, 3, 7, 0}, {25, 255, 255, 0}},
};

constexpr float initial_positions[3][4] = {
    {50.0f, 50.0f, -215.0f, 0.0f},
    {815.0f, 815.0f, -215.0f, 0.0f},
    {1500.0f, 1500.0f, -215.0f, 0.0f},
};

constexpr uint16_t steep_highlight = 255;

// Changes three components only, which lets it serve both the three-element directions of the
// records and the four-lane ones of the table.
void normalise_direction(float* direction) {
    float x = direction[0], y = direction[1], z = direction[2];
    float scale = approximate_reciprocal_sqrt(x * x + y * y + z * z);
    direction[0] = x * scale;
    direction[1] = y * scale;
    direction[2] = z * scale;
}

uint16_t low_byte(int16_t value) { return static_cast<uint16_t>(value & 0xFF); }

void randomize_record(LightRecord& record, RandomState& random) {
    record.direction[0] = static_cast<float>(random_in_range(random, 0, 800) - 400) / 400.0f;
    record.direction[1] = static_cast<float>(random_in_range(random, 0, 800) - 400) / 400.0f;
    record.direction[2] = -static_cast<float>(random_in_range(random, 0, 1000)) / 500.0f;
    // The order of the draws matters: each diffuse limit is the specular value just drawn, and
    // each ambient limit is that diffuse value. The fourth specular draw fills an unused entry,
    // yet removing it would shift the draws that follow.
    for (int j = 0; j < 4; ++j) record.specular[j] = low_byte(random_in_range(random, 220, 255));
    for (int j = 0; j < 3; ++j) record.diffuse[j] = low_byte(random_in_range(random, 100, record.specular[j]));
    for (int j = 0; j < 3; ++j) record.ambient[j] = low_byte(random_in_range(random, 1, record.diffuse[j]));
}

LightVectors vectors_from_record(const LightRecord& record) {
    LightVectors vectors{};
    vectors.direction[0] = record.direction[0];
    vectors.direction[1] = record.direction[1];
    vectors.direction[2] = -std::fabs(record.direction[2]);
    normalise_direction(vectors.direction);
    for (int j = 0; j < 3; ++j) {
        // Halved as an integer before the conversion, so 255 becomes 127 and not 127.5.
        vectors.diffuse[j] = static_cast<float>(record.diffuse[j] / 2);
        vectors.ambient[j] = static_cast<float>(record.ambient[j] / 2);
        vectors.specular[j] = static_cast<float>(record.specular[j]);
    }
    return vectors;
}

// t^8 or t^64 by repeated squaring.
float highlight_power(float t, uint16_t selector) {
    float p = t * t;
    p = p * p;
    p = p * p;
    if (selector == steep_highlight) {
        p = p * p;
        p = p * p;
        p = p * p;
    }
    return p;
}

}  // namespace

Lights make_initial_lights() {
    Lights lights{};
    for (int i = 0; i < 3; ++i) {
        lights.records[i] = initial_records[i];
        lights.table[i] = initial_table[i];
        for (int c = 0; c < 4; ++c) lights.positions[i][c] = initial_positions[i][c];
    }
    return lights;
}

void normalise_lights(Lights& lights) {
    normalise_light_records(lights);
    for (LightVectors& vectors : lights.table) normalise_direction(vectors.direction);
}

void normalise_light_records(Lights& lights) {
    for (LightRecord& record : lights.records) normalise_direction(record.direction);
}

void randomize_lights(Lights& lights, RandomState& random) {
    for (LightRecord& record : lights.records) randomize_record(record, random);
    for (int i = 0; i < 3; ++i) lights.table[i] = vectors_from_record(lights.records[i]);
}

void derive_light_positions(Lights& lights) {
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < 3; ++c) {
            // A component of 0 gives -1500, 1 gives -2500 and -1 gives -500, so the coordinates
            // for a unit direction lie between the last two.
            lights.positions[i][c] = (lights.table[i].direction[c] + 0.5f) * -1000.0f - 1000.0f;
        }
    }
}

// Evaluated in single precision throughout, each channel rounded to nearest (ties to even).
// A channel whose three weights are all 0 contributes 0 instead of dividing by zero.
uint32_t light_colour(const LightRecord& record, float t) {
    float p = highlight_power(t, record.highlight_selector);
    uint32_t colour = 0;
    for (int i = 0; i < 3; ++i) {
        uint32_t d = record.diffuse[i], a = record.ambient[i], s = record.specular[i];
        uint32_t weight_sum = d + a + s;
        if (weight_sum == 0) continue;
        float S = static_cast<float>(s);
        // At t = 1 the bracket equals the weight sum and the channel reaches its specular value;
        // at t = 0 only the ambient part is left, so the first initial light's blue is 15 x 255 /
        // 321 = 11.9, rounded to 12. For t in [0, 1] the channel thus fits a byte as long as its
        // specular value does.
        float shade = (p * S + t * static_cast<float>(d) + static_cast<float>(a)) * S;
        auto c = static_cast<int64_t>(std::nearbyint(shade / static_cast<float>(weight_sum)));
        colour |= static_cast<uint32_t>(c & 0xFF) << (8 * i);
    }
    return colour;
}

}  // namespace veltrana
