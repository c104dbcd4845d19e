#pragma once
// Three directional lights, each held as a compact record (read by the map builders
// and the spot light) and as four-lane float vectors (read by per-pixel rasterizers).
#include <cstdint>

#include "raster/light_vectors.h"
#include "scene/random.h"

namespace veltrana {

struct LightRecord {
    float direction[3];
    uint16_t diffuse[4];   // blue, green, red, unused
    uint16_t ambient[4];
    uint16_t specular[4];
    uint16_t highlight_selector;  // 255: t^64, else t^8
};

struct Lights {
    LightRecord records[3];
    LightVectors table[3];
    alignas(16) float positions[3][4];  // the first is the spot light
};

Lights make_initial_lights();
void normalise_lights(Lights& lights);
void randomize_lights(Lights& lights, RandomState& random);
void normalise_light_records(Lights& lights);
void derive_light_positions(Lights& lights);

// Channel bytes 0..2 (blue, green, red) of the shading function at t in [0, 1].
uint32_t light_colour(const LightRecord& record, float t);

}  // namespace veltrana
