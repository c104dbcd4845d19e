#pragma once
// One picture of a mesh, as the program's view shows it, into the caller's buffer.
#include <cstdint>
#include <span>

#include "veltrana/mesh.h"
#include "veltrana/status.h"

namespace veltrana::api {

inline constexpr int mode_count = 22;             // shading modes 0 to 21
inline constexpr int ray_cast_shadow_mode = 100;  // the frame with shadows ray-cast from three lights

struct RenderOptions {
    int mode = 18;                   // 0 to 21, or ray_cast_shadow_mode
    int width = 256, height = 256;   // 16 to 16384 pixels each
    uint8_t turn[3] = {0, 0, 0};     // rotation counters x, y, z in 256ths of a turn
    int threads = 0;                 // threads that draw, the caller included; 0: all processors
};

// Draws `mesh` into width x height pixels 0x00RRGGBB, row 0 at the top, rows one after the
// other. The picture is the same on any number of threads. Fails on an empty handle, a bad mode
// or size, a buffer smaller than width x height, or memory that could not be had.
Status render(Mesh& mesh, const RenderOptions& options, std::span<uint32_t> pixels);

// The same picture as bytes red, green, blue per pixel (width x height x 3 bytes).
Status render_rgb(Mesh& mesh, const RenderOptions& options, std::span<uint8_t> rgb);

}  // namespace veltrana::api
