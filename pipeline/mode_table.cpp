/*
 * Builds one constant row per render mode and hands rows out by mode number and names by name row.
 * A row is made by mode(), which fills the fields that follow from its arguments, and may then
 * pass through wrappers that each set one option. A row's position in mode_table is its mode
 * number, so inserting or reordering rows renumbers the modes behind them and can change what
 * default_render_mode selects. The ray-cast mode sits outside the array under its own number, and
 * the lookup functions bridge that gap. The rows are const with static lifetime, so callers may
 * keep the returned references and pointers.
 */
#include "pipeline/mode_table.h"

#include <array>
#include <cassert>

#include "pipeline/depth_pre_pass.h"
#include "pipeline/element_drawers.h"
#include "pipeline/frame_tiles.h"
#include "pipeline/planar_shadow.h"

namespace veltrana {

namespace {

using B = BandKind;
using D = DepthFormat;
using K = WalkKind;
using P = PrePass;

constexpr uint32_t black = 0x00000000u;
constexpr uint32_t white = 0xFFFFFFFFu;

// One set per map kind, so a row names several maps by joining them with |, as bump | environment
// does. A drawer that starts reading another map needs that map's bit added to its row.
constexpr MapSet light = map_bit(MapKind::light), environment = map_bit(MapKind::environment),
                 bump = map_bit(MapKind::bump), textures = map_bit(MapKind::texture), fur = map_bit(MapKind::fur);

// The reference to an array of 37 makes the compiler refuse a name that is not 36 characters plus
// its terminator. The optional drawers are positional: the two Phong rows have a depth_draw but no
// pre-pass, so they pass nullptr for pre_draw to reach the last parameter.
constexpr RenderModeEntry mode(const char (&name)[37], BandKind band, DepthFormat depth, uint32_t background,
                               uint32_t depth_words, PrePass pre_pass, WalkKind walk, MapSet maps_read,
                               ElementDrawer draw, ElementDrawer pre_draw = nullptr,
                               ElementDrawer depth_draw = nullptr) {
    // Fields without a parameter keep their defaults: no whole-band tiles, no depth blocks, no
    // face reach. The wrappers below switch them on.
    RenderModeEntry entry{};
    // Runs up to index 36 so that the terminating zero is copied too; mode_name hands this array
    // out as a C string.
    for (int i = 0; i < 37; ++i) entry.name[i] = name[i];
    entry.band_kind = band;
    entry.depth_format = depth;
    entry.background = background;
    // Derived from the format, so a row cannot pair a float buffer with the fixed-point clear word
    // or the reverse.
    entry.depth_clear = depth == DepthFormat::float_depth ? depth_far_float_bits : depth_far_fixed;
    // The four_layer row asks for 4 words per pixel, the others for 1: a 640 x 480 view then has
    // 1,228,800 depth words instead of 307,200.
    entry.depth_words = depth_words;
    entry.pre_pass = pre_pass;
    entry.walk = walk;
    entry.maps_read = maps_read;
    entry.draw = draw;
    // The table gives a pre_draw exactly where pre_pass is not none; change the two together.
    entry.pre_draw = pre_draw;
    entry.depth_draw = depth_draw;
    return entry;
}

// Takes and returns the row by value, as the other wrappers do, so they can nest around mode()
// inside the table's initializer.
constexpr RenderModeEntry drawn_in_whole_bands(RenderModeEntry entry) {
    entry.whole_band_tiles = true;
    return entry;
}

// In the table this wraps rows with half bands and fixed depth, but not each of them: the combined
// Gouraud and texture row goes without.
constexpr RenderModeEntry keeping_depth_blocks(RenderModeEntry entry) {
    entry.keeps_depth_blocks = true;
    return entry;
}

// The reach must not leave out a face the drawer would colour, or that face is missing from the
// picture. Rows without this wrapper keep a null reach.
constexpr RenderModeEntry binning_drawn_faces(RenderModeEntry entry, ReachOf reach) {
    entry.drawn_face_reach = reach;
    return entry;
}

// Each name is padded to exactly 36 characters so a shorter one covers a longer one.
// A mode that gains its drawer also joins the band-layout identity test (tests/pipeline).
const std::array<RenderModeEntry, selectable_modes> mode_table = {{
    keeping_depth_blocks(mode("Shadow + spot light                 ", B::half, D::fixed, black, 1,
                              P::planar_shadow, K::faces, textures, draw_spot_light_face, darken_face_shadow)),
    binning_drawn_faces(keeping_depth_blocks(mode("Flat Shading                        ", B::half, D::fixed, black,
                                                  1, P::none, K::faces, light, draw_flat_face)),
                        flat_face_reach),
    binning_drawn_faces(keeping_depth_blocks(mode("Gouraud Shading                     ", B::half, D::fixed, black,
                                                  1, P::none, K::faces, light, draw_gouraud_face)),
                        gouraud_face_reach),
    keeping_depth_blocks(mode("Spherical Environment Mapping       ", B::half, D::fixed, black, 1, P::none,
                              K::faces, environment, draw_environment_face)),
    keeping_depth_blocks(mode("Bump Mapping                        ", B::half, D::fixed, black, 1, P::none,
                              K::faces, bump | environment, draw_bump_face)),
    keeping_depth_blocks(mode("Texture Maping                      ", B::half, D::fixed, black, 1, P::none,
                              K::faces, textures, draw_texture_face)),
    mode("Gouraud Shading and Texture Mapping ", B::half, D::fixed, black, 1, P::none, K::faces, light | textures,
         draw_gouraud_texture_face),
    keeping_depth_blocks(mode("Double Texture Mapping              ", B::half, D::fixed, black, 1, P::none,
                              K::faces, textures | environment, draw_double_texture_face)),
    keeping_depth_blocks(mode("Bump and Texture Mapping Pararell   ", B::half, D::fixed, black, 1, P::none,
                              K::faces, bump | environment | textures, draw_bump_texture_face)),
    mode("Gouraud Shaded Line                 ", B::whole_view, D::float_depth, black, 1, P::none, K::edges, light,
         draw_gouraud_edge),
    mode("Flat Shading with Float zBuffer     ", B::whole_view, D::float_depth, black, 1, P::none, K::faces, light,
         draw_flat_face_float_depth),
    mode("Textured Line - Env. Mapping        ", B::whole_view, D::fixed, black, 1, P::none, K::edges, environment,
         draw_environment_edge),
    mode("Textured Line                       ", B::whole_view, D::fixed, black, 1, P::none, K::edges, textures,
         draw_texture_edge),
    mode("Simple line without z coord. interp.", B::whole_view, D::float_depth, black, 1, P::none, K::edges, no_maps,
         draw_plain_edge),
    mode("Nodes of object                     ", B::whole_view, D::float_depth, black, 1, P::none, K::vertices, no_maps,
         draw_node),
    binning_drawn_faces(mode("Real Phongs Shading                 ", B::quadrant, D::float_depth, black, 1, P::none,
                             K::faces, no_maps, draw_owned_phong_face, nullptr, keep_nearest_face_depths),
                        float_face_reach),
    binning_drawn_faces(mode("Tex. with bilinear filtering + Phong", B::quadrant, D::float_depth, black, 1, P::none,
                             K::faces, textures, draw_owned_phong_bilinear_face, nullptr, keep_nearest_face_depths),
                        float_face_reach),
    mode("Glass like rendering                ", B::quadrant, D::float_depth, black, 1, P::depth_only, K::faces,
         no_maps, draw_glass_face, depth_prepass_face),
    mode("Glass + texture mapping rendering   ", B::quadrant, D::float_depth, black, 1, P::depth_only, K::faces,
         textures, draw_glass_texture_face, depth_prepass_face),
    mode("Weighted transparency               ", B::quadrant, D::float_depth, black, 4, P::four_layer, K::faces,
         textures, draw_weighted_transparency_face, kbuffer_prepass_face),
    mode("Depth peeling transparency          ", B::quadrant, D::float_depth, black, 1, P::depth_peeling,
         K::peeling, textures, shade_face_layers, count_face_layers),
    drawn_in_whole_bands(mode("Fur rendering                       ", B::quadrant, D::float_depth, white, 1,
                              P::none, K::faces, fur, draw_fur_face)),
}};

// The internal mode of the one ray-cast shadow frame; its name is row 22 of the names.
const RenderModeEntry ray_cast_entry = mode("Ray casted shadows                  ", B::quadrant, D::float_depth,
                                            black, 1, P::depth_only, K::faces, no_maps, draw_shadow_ray_face,
                                            depth_prepass_face);

}  // namespace

// Accepts 0 to 21 and 100. Number 22 is refused although it is a valid name row.
bool is_render_mode(uint32_t mode) { return mode < selectable_modes || mode == ray_cast_shadow_mode; }

const RenderModeEntry& render_mode_entry(uint32_t mode_number) {
    assert(is_render_mode(mode_number));
    // With assertions compiled out, a wrong number such as 50 ends at ray_cast_entry instead of
    // indexing beyond the array.
    if (mode_number < selectable_modes) return mode_table[mode_number];
    return ray_cast_entry;
}

// Takes a name row, not a mode number: the ray-cast frame is row 22 here but mode 100 in
// render_mode_entry. Rows from 22 up give the ray-cast name, so the index stays inside the table.
const char* mode_name(uint32_t row) {
    if (row < selectable_modes) return mode_table[row].name;
    return ray_cast_entry.name;
}

}  // namespace veltrana
