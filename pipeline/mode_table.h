#pragma once
// The render-mode table: every mode's name, band kind, depth format, what it walks
// and the routine that draws one element (face, edge or vertex) of the walk.
#include <cstdint>

#include "pipeline/view_buffers.h"
#include "raster/raster.h"

namespace veltrana {

struct ProgramState;

enum class BandKind : uint8_t { half, whole_view, quadrant, unbanded };
enum class WalkKind : uint8_t { faces, edges, vertices, peeling };

using ElementDrawer = void (*)(const ProgramState& state, const Band& band, uint32_t index);

struct RenderModeEntry {
    char name[37];  // 36 characters, padded with blanks
    BandKind band_kind;
    DepthFormat depth_format;
    WalkKind walk;
    ElementDrawer draw;  // nullptr until the mode's rasterizer family exists: background only
};

inline constexpr uint32_t mode_name_rows = 23;
inline constexpr uint32_t ray_cast_shadow_mode = 100;
inline constexpr uint32_t default_render_mode = 18;

// Modes 0..22 (22 is the name row of the ray-cast shadow frame) and 100.
const RenderModeEntry& render_mode_entry(uint32_t mode);

}  // namespace veltrana
