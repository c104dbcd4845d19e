#pragma once
// Rasterizer inputs shared by every family. A rasterizer knows nothing of the Mesh:
// the band dispatcher hands it projected points and per-vertex attributes.
#include <cstddef>
#include <cstdint>

#include "raster/light_vectors.h"

namespace veltrana {

// Rows (and, for quadrant bands, columns) one worker owns; ends exclusive.
struct Band {
    uint16_t row_start, row_end;
    uint16_t col_start, col_end;
};

struct ScreenPoint {
    int16_t x, y;
};

// u in the low, v in the high 16 bits; texel index v * 512 + u.
using MapCoord = uint32_t;

struct PixelTarget {
    uint32_t* pixels;
    uint32_t* depth;  // fixed or float depth words, same index as pixels
    int width;        // row stride in pixels
    int height;
};

// How many pixels a rasterizer works on at once: four on any x86-64, eight on processors
// with AVX2. Both widths give the same bits.
enum class ShadingLanes : uint8_t { four, eight };

// Marks a routine that uses AVX2 and may only run where widest_shading_lanes() is eight.
#define VELTRANA_EIGHT_LANES __attribute__((target("avx2")))

// Eight where the processor has AVX2, else four.
inline ShadingLanes widest_shading_lanes() {
    return __builtin_cpu_supports("avx2") ? ShadingLanes::eight : ShadingLanes::four;
}

// Corners of the integer generation: projected points and 16-bit depths, in the dispatcher's order.
struct TriangleCorners {
    ScreenPoint p[3];
    int16_t z[3];
};

// Mode 1: fills the triangle with `colour` at fixed depth z * 1024, inside the band rows.
void draw_flat_triangle(ScreenPoint p0, ScreenPoint p1, ScreenPoint p2, int16_t z0, int16_t z1, int16_t z2,
                        uint32_t colour, const Band& band, const PixelTarget& target,
                        ShadingLanes width = widest_shading_lanes());
// With a tile's depth blocks, as the Gouraud members below.
struct DepthBlocks;
bool flat_triangle_hidden(const TriangleCorners& corners, const PixelTarget& target, DepthBlocks& blocks);
// True when the mode-1 walk of a triangle of at most tiny_triangle_rows rows would draw no
// pixel in the band: a face far smaller than a pixel is left out before its colour is made.
// False for taller triangles, which the walk itself clips.
inline constexpr int32_t tiny_triangle_rows = 4;
bool flat_triangle_covers_no_pixel(const TriangleCorners& corners, const Band& band, const PixelTarget& target);
using CoversNoPixel = bool (*)(const TriangleCorners& corners, const Band& band, const PixelTarget& target);
void draw_flat_triangle(const TriangleCorners& corners, uint32_t colour, const Band& band, const PixelTarget& target,
                        DepthBlocks& blocks, ShadingLanes width = widest_shading_lanes());

// Mode 10 and face-id surveys: fills with `value` at float depth, clipped to the whole target.
void draw_flat_triangle_float_depth(ScreenPoint p0, ScreenPoint p1, ScreenPoint p2, float z0, float z1, float z2,
                                    uint32_t value, uint32_t width, uint32_t height, uint32_t* target,
                                    float* depth, ShadingLanes lanes = widest_shading_lanes());
// The same triangle, writing only the rows row_start .. row_end - 1 of `rows`; every cell it
// writes holds what the whole-target call writes there.
void draw_flat_triangle_float_depth(ScreenPoint p0, ScreenPoint p1, ScreenPoint p2, float z0, float z1, float z2,
                                    uint32_t value, uint32_t width, uint32_t height, uint32_t* target,
                                    float* depth, const Band& rows, ShadingLanes lanes = widest_shading_lanes());

// The depth-only fill of the pre-passes: keeps the nearer of the triangle's float depth and the
// stored one, on rows 1 up to height - 1 that also lie in `rows`. Depth steps along each span
// by one addition per pixel; a span starting left of column 1 stops before the last column.
void draw_depth_only_triangle(ScreenPoint p0, ScreenPoint p1, ScreenPoint p2, float z0, float z1, float z2,
                              uint32_t width, uint32_t height, float* depth, const Band& rows);

// ---- the integer generation's map and colour families ----
// The maps they read are 512 x 512 and row-major; texel indices wrap modulo 512 * 512.

// Per-vertex colour channels, each expected in 0..255.
struct VertexColour {
    uint16_t blue, green, red;
};

// Modes 0 and 2: the colours interpolated across the triangle, fixed depth z * 256.
void draw_gouraud_triangle(const TriangleCorners& corners, const VertexColour (&colours)[3], const Band& band,
                           const PixelTarget& target, ShadingLanes width = widest_shading_lanes());
// With a tile's depth blocks: true where they show every pixel the triangle could reach
// already nearer, so that it would draw nothing; and the drawing, which marks the blocks it
// changes stale.
bool gouraud_triangle_hidden(const TriangleCorners& corners, const PixelTarget& target, DepthBlocks& blocks);
// As flat_triangle_covers_no_pixel, for the walk of draw_gouraud_triangle.
bool gouraud_triangle_covers_no_pixel(const TriangleCorners& corners, const Band& band, const PixelTarget& target);
void draw_gouraud_triangle(const TriangleCorners& corners, const VertexColour (&colours)[3], const Band& band,
                           const PixelTarget& target, DepthBlocks& blocks,
                           ShadingLanes width = widest_shading_lanes());

// Mode 6: the texture's texel times the interpolated colour, fixed depth z * 128.
void draw_gouraud_textured_triangle(const TriangleCorners& corners, const VertexColour (&colours)[3],
                                    const MapCoord (&coords)[3], const uint32_t* texture, const Band& band,
                                    const PixelTarget& target);

// Every map member below returns true when a pixel took the triangle's depth.

// With a tile's depth blocks: true where they show every pixel a map member's triangle could
// reach already nearer, so that it would draw nothing; and, after one drew, its blocks marked
// stale.
bool map_triangle_hidden(const TriangleCorners& corners, const PixelTarget& target, DepthBlocks& blocks);
void forget_map_triangle_blocks(const TriangleCorners& corners, DepthBlocks& blocks);

// Modes 3 and 5 and the shadow mode's background: the map's texels copied, fixed depth z * 256.
// A triangle with any map coordinate of 512 or more draws nothing.
bool draw_textured_triangle(const TriangleCorners& corners, const MapCoord (&coords)[3], const uint32_t* map,
                            const Band& band, const PixelTarget& target,
                            ShadingLanes width = widest_shading_lanes());

// Mode 4: the environment texel at the coordinates displaced by the bump map's slopes
// (row from the normal's x, column from its y), black where they leave the map.
bool draw_bump_triangle(const TriangleCorners& corners, const MapCoord (&texture_coords)[3],
                        const MapCoord (&environment_coords)[3], const uint8_t* bump_map,
                        const uint32_t* environment_map, const Band& band, const PixelTarget& target);

// Mode 7: the product of the environment texel and the texture texel.
bool draw_double_texture_triangle(const TriangleCorners& corners, const MapCoord (&texture_coords)[3],
                                  const MapCoord (&environment_coords)[3], const uint32_t* texture,
                                  const uint32_t* environment_map, const Band& band, const PixelTarget& target);

// Mode 8: the displaced environment texel of mode 4 times the texture texel, black off the map.
bool draw_bump_texture_triangle(const TriangleCorners& corners, const MapCoord (&bump_coords)[3],
                                const MapCoord (&environment_coords)[3], const MapCoord (&texture_coords)[3],
                                const uint8_t* bump_map, const uint32_t* environment_map, const uint32_t* texture,
                                const Band& band, const PixelTarget& target);

// An end of a mode-9 line: its colour as four floats in blue, green, red, fourth order
// (the fourth lane is carried along and never written).
struct GouraudLineEnd {
    int32_t x, y;
    float colour[4];
};

// Mode 9: a line with its colour interpolated per drawn pixel, written over whatever is there
// (no depth). Draws nothing unless both ends lie inside the target; of a whole line it writes
// only the pixels in the rows of `rows`. On equal rows `a` is the start, so coincident ends
// draw one pixel of a's colour.
void draw_gouraud_line(GouraudLineEnd a, GouraudLineEnd b, const Band& rows, const PixelTarget& target);

// An end of a mode-11 or mode-12 line: the rounded 16-bit depth and the texel coordinates.
struct TexturedLineEnd {
    int32_t x, y;
    int16_t depth;
    int16_t u, v;
};

// Modes 11 and 12: a line of texels from the 512 x 512 `map` at fixed depth z * 256, with the
// strict depth test. The far end is not drawn; nothing is drawn unless both ends lie inside
// the target. Of the whole line only the pixels in the rows of `rows` are written.
void draw_textured_line(TexturedLineEnd a, TexturedLineEnd b, const uint32_t* map, const Band& rows,
                        const PixelTarget& target);

// ---- float generation with per-pixel light ----

// The three lights as four-lane records (direction, diffuse, ambient, specular).
using LightTable = LightVectors[3];

// One face of the float generation, corners in the dispatcher's order.
struct FloatTriangle {
    ScreenPoint p[3];
    float z[3];
    float normal[3][3];  // view-space normals (x, y, z), not renormalised
    MapCoord tex[3];     // read by the textured members only
};

inline constexpr uint32_t no_blocking_face = 0xFFFFFFFFu;

// A face other than `face` that cuts the segment starting at `origin` and running `length`
// along the unit `direction`, or no_blocking_face. `hint` (a face that blocked a ray nearby, or
// no_blocking_face) is tried first; which blocking face is named does not matter to the
// caller. `context` is the caller's.
struct ShadowRays {
    uint32_t (*blocker)(const void* context, const float (&origin)[3], const float (&direction)[3], float length,
                        uint32_t face, uint32_t hint);
    const void* context;
};

// Mode 100: where the face is the visible surface (its depth within 1.0 of the stored nearest
// depth), the pixel takes the largest of d * diffuse + d^4 * specular over the lights that no
// other face shadows, d the cosine between the normal and the direction towards the light.
// Depths are read only.
void draw_shadow_ray_triangle(const FloatTriangle& triangle, const Band& band, uint32_t face_index,
                              const LightTable& lights, const float (&light_positions)[3][4], const ShadowRays& rays,
                              const PixelTarget& target);

// Mode 15: float depth test, the three lights on `base_colour` (BGRX), combined by maximum.
void draw_phong_triangle(const FloatTriangle& triangle, const Band& band, uint32_t base_colour,
                         const LightTable& lights, const PixelTarget& target);
// Mode 16: float depth test, diffuse and specular light times the bilinearly filtered texture.
void draw_phong_bilinear_triangle(const FloatTriangle& triangle, const Band& band, const uint32_t* texture,
                                  const LightTable& lights, const PixelTarget& target);

// Two-pass drawing of modes 15 and 16, with the frame and depth of drawing every face in
// order. First each face goes through keep_nearest_depths, which walks the depths exactly as
// the Phong walk does, with the same strict test, and where a depth passes stores it and the
// face's `owner` number in `owners` (same index as the pixels): the depth buffer is then final
// and each pixel's owner is the face whose fragment the one-pass drawing leaves there. Then
// the draw_owned_ routines shade, of each face, only the pixels it owns.
void keep_nearest_depths(const FloatTriangle& triangle, const Band& band, uint32_t owner, const PixelTarget& target,
                         uint32_t* owners, ShadingLanes width = widest_shading_lanes());
void draw_owned_phong_triangle(const FloatTriangle& triangle, const Band& band, uint32_t base_colour,
                               const LightTable& lights, const PixelTarget& target, const uint32_t* owners,
                               uint32_t owner, ShadingLanes width = widest_shading_lanes());
void draw_owned_phong_bilinear_triangle(const FloatTriangle& triangle, const Band& band, const uint32_t* texture,
                                        const LightTable& lights, const PixelTarget& target,
                                        const uint32_t* owners, uint32_t owner,
                                        ShadingLanes width = widest_shading_lanes());

// Modes 17 to 19 add to the pixels of every face with saturation; the depth buffer, left by
// the pre-pass, is only read (one depth per pixel; four, nearest first, in mode 19).
void draw_glass_triangle(const FloatTriangle& triangle, const Band& band, const LightTable& lights,
                         const PixelTarget& target, ShadingLanes width = widest_shading_lanes());
void draw_glass_texture_triangle(const FloatTriangle& triangle, const Band& band, const uint32_t* texture,
                                 const LightTable& lights, const PixelTarget& target,
                                 ShadingLanes width = widest_shading_lanes());
void draw_weighted_transparency_triangle(const FloatTriangle& triangle, const Band& band, const uint32_t* texture,
                                         const LightTable& lights, const PixelTarget& target,
                                         ShadingLanes width = widest_shading_lanes());

inline constexpr std::size_t fur_layer_bytes = 512 * 512;
inline constexpr int fur_strand_layers = 7;  // layers 1 to 7 grow strands

// Mode 21: float depth test, the three lights without ambient; then at every drawn pixel up
// to seven strand points pushed out along the unit normal, one per fur layer, read from the
// layer at row u, column v of the pixel's texture coordinate. Strand points within two
// pixels of the band's border are dropped, so every write stays inside the band. Strands
// change pixels of other rows, so the band is drawn whole.
void draw_fur_triangle(const FloatTriangle& triangle, const Band& band, const uint8_t* fur_layers,
                       const LightTable& lights, const PixelTarget& target);

// ---- depth peeling ----

inline constexpr uint8_t peeling_count_limit = 255;
inline constexpr int peeling_shaded_layers = 10;  // deeper layers add nothing

// Each pixel's fragment run: counts[p] depths from lists + starts[p]; placed[p] counts the
// depths the insert pass has put into the run.
struct FragmentRuns {
    uint8_t* counts;
    const uint32_t* starts;
    float* lists;
    uint32_t* placed;
    int width;
};

// Raises the count of every pixel of the triangle inside `clip` by one, saturating at 255.
void count_peel_triangle(const FloatTriangle& triangle, const Band& clip, const FragmentRuns& runs);
// Puts the depth of every pixel of the triangle inside `band` into the pixel's run. After
// every face is in, order_fragment_runs leaves at the front of each run the depths the shade
// pass reads, as inserting each depth in order in front of the first one it is nearer than
// (the farthest falling off) puts them there: a full run of 255 takes each depth by that
// insertion and is wholly sorted; a shorter run has room for every fragment of its pixel, so
// its depths are placed as they come and its ten nearest brought to the front, ascending,
// the rest after them unordered. A depth not nearer than 60000.1 takes no place.
void insert_peel_triangle(const FloatTriangle& triangle, const Band& band, const FragmentRuns& runs);
void order_fragment_runs(const Band& clip, const FragmentRuns& runs);
// Adds the light of every pixel of the triangle inside `band`, textured and weighted by the
// layer its depth lies in (the nearest fully, each further one tenth less, none past the
// tenth), to the pixel with saturation.
void shade_peel_triangle(const FloatTriangle& triangle, const Band& band, const uint32_t* texture,
                         const LightTable& lights, const FragmentRuns& runs, uint32_t* frame);

}  // namespace veltrana
