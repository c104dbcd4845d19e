#pragma once
// One light as the per-pixel shaders read it: four-lane direction, diffuse, ambient and
// specular records.

namespace veltrana {

struct alignas(16) LightVectors {
    float direction[4];
    float diffuse[4];
    float ambient[4];
    float specular[4];
};

}  // namespace veltrana
