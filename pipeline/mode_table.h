#pragma once
// The render-mode table: everything the frame needs to know of a mode is one row here,
// its name, how the view is split into bands, the depth buffer's format and clear values,
// the pass before the bands, what the bands walk, the start-up maps it reads and the routine
// that draws one element.
#include <cstdint>

#include "pipeline/band_inputs.h"
#include "pipeline/view_buffers.h"
#include "scene/surface_maps.h"

namespace veltrana {

enum class BandKind : uint8_t {
    half,        // upper and lower half of the rows, all columns
    whole_view,  // one band of the whole view
    quadrant,    // four quarters, clipped in rows and columns
};
// The peeling walk: every tile walks its faces twice, putting their depths into the pixels'
// fragment runs, then drawing them; the pre-pass counts the runs' lengths.
enum class WalkKind : uint8_t { faces, edges, vertices, peeling };
enum class PrePass : uint8_t { none, planar_shadow, depth_only, four_layer, depth_peeling };

struct RenderModeEntry {
    char name[37];  // 36 characters, padded with blanks
    BandKind band_kind;
    DepthFormat depth_format;
    uint32_t background;      // the frame's clear word when motion blur is off
    uint32_t depth_clear;     // the depth buffer's clear word
    uint32_t depth_words;     // depth words per pixel
    PrePass pre_pass;
    WalkKind walk;
    MapSet maps_read;         // the start-up maps the mode's drawing reads
    ElementDrawer draw;       // nullptr until the mode's rasterizer family exists: background only
    ElementDrawer pre_draw;   // the pre-pass's routine for one face, when it has one
    ElementDrawer depth_draw; // a tile's depth-only walk of one face before `draw`, when `draw`
                              // shades only the pixels that walk gives the face
    // The drawer writes pixels of other rows than the one it draws, and what it writes there
    // depends on what those pixels hold: each band is drawn whole, as one tile.
    bool whole_band_tiles = false;
    // The drawer leaves out faces behind the tile's depth blocks (ViewTarget::depth_blocks).
    bool keeps_depth_blocks = false;
    // The binning's reach of a face where it leaves out the faces the walk draws no pixel of.
    ReachOf drawn_face_reach = nullptr;
};

inline constexpr uint32_t mode_name_rows = 23;
inline constexpr uint32_t selectable_modes = 22;
inline constexpr uint32_t ray_cast_shadow_mode = 100;
inline constexpr uint32_t ray_cast_name_row = 22;
inline constexpr uint32_t default_render_mode = 18;

bool is_render_mode(uint32_t mode);
// The row of mode 0..21 or 100; any other number is a programming error.
const RenderModeEntry& render_mode_entry(uint32_t mode);
// Row `row` of the 23 mode names shown at the top left; row 22 names the ray-cast frame.
const char* mode_name(uint32_t row);

}  // namespace veltrana
