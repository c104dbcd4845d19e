// The line family: Gouraud-shaded lines without depth and textured lines with fixed depth.
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "raster/exact_reciprocals.h"
#include "raster/raster.h"

namespace veltrana {

namespace {

constexpr int32_t walk_fraction_bits = 16;          // x of the Gouraud row walk
constexpr int32_t walk_start_offset = 32767;        // just under half a pixel
constexpr int32_t texel_fraction_bits = 8;          // everything the textured line steps
constexpr int32_t map_row_length = 512;
constexpr int32_t map_index_mask = 512 * 512 - 1;  // texel indices wrap around the map

template <typename End>
bool inside_target(const End& end, const PixelTarget& target) {
    return end.x >= 0 && end.x < target.width && end.y >= 0 && end.y < target.height;
}

// ---- Gouraud line ----

// Lanes rounded to nearest and saturated to 0..255 on the way through 16 to 8 bits.
uint32_t packed_colour(__m128 colour) {
    __m128i whole = _mm_cvtps_epi32(colour);
    __m128i words = _mm_packs_epi32(whole, whole);
    __m128i bytes = _mm_packus_epi16(words, words);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(bytes)) & 0x00FFFFFFu;
}

// A row's pixels in the order the line travels, so the colour runs from S to E also where
// the line goes leftwards.
struct ShadedRun {
    uint32_t* first;
    int32_t count;
    int32_t direction;  // +1 rightwards, -1 leftwards
};

ShadedRun shaded_run(uint32_t* row, int32_t from, int32_t to) {
    if (to < from) return {row + from - 1, from - to, -1};
    return {row + from, std::max(to - from, 1), 1};
}

// Writes the run, the colour advancing after every pixel.
__m128 draw_shaded_run(const ShadedRun& run, __m128 colour, __m128 step) {
    uint32_t* pixel = run.first;
    for (int32_t i = 0; i < run.count; ++i, pixel += run.direction) {
        *pixel = packed_colour(colour);
        colour = _mm_add_ps(colour, step);
    }
    return colour;
}

// The colour after `count` pixels drawn elsewhere: the same additions, so a tile below sees
// the colour the whole line has there.
__m128 skip_shaded_run(int32_t count, __m128 colour, __m128 step) {
    for (int32_t i = 0; i < count; ++i) colour = _mm_add_ps(colour, step);
    return colour;
}

// (E - S) / max(|dx|, |dy|) per lane; coincident ends draw one pixel and never use it.
__m128 colour_step(const GouraudLineEnd& s, const GouraudLineEnd& e) {
    int32_t length = std::max(std::abs(e.x - s.x), e.y - s.y);
    if (length == 0) return _mm_setzero_ps();
    __m128 difference = _mm_sub_ps(_mm_loadu_ps(e.colour), _mm_loadu_ps(s.colour));
    return _mm_mul_ps(difference, _mm_set1_ps(approximate_reciprocal(static_cast<float>(length))));
}

// ---- textured line ----

int32_t per_pixel_step(int32_t from, int32_t to, int32_t pixels) {
    return (to - from) * (1 << texel_fraction_bits) / pixels;
}

struct TexelWalk {
    int32_t minor, z, u, v;  // all with texel_fraction_bits fraction bits
    int32_t minor_step, z_step, u_step, v_step;
};

TexelWalk texel_walk(int32_t minor_s, int32_t minor_e, const TexturedLineEnd& s, const TexturedLineEnd& e,
                     int32_t pixels) {
    constexpr int32_t one = 1 << texel_fraction_bits;
    return {minor_s * one,
            s.depth * one,
            s.u * one,
            s.v * one,
            per_pixel_step(minor_s, minor_e, pixels),
            per_pixel_step(s.depth, e.depth, pixels),
            per_pixel_step(s.u, e.u, pixels),
            per_pixel_step(s.v, e.v, pixels)};
}

void step_walk(TexelWalk& walk) {
    walk.minor += walk.minor_step;
    walk.z += walk.z_step;
    walk.u += walk.u_step;
    walk.v += walk.v_step;
}

// The walk after `k` steps: the integer sums of k steps, taken at once.
TexelWalk walk_at(TexelWalk walk, int32_t k) {
    walk.minor += k * walk.minor_step;
    walk.z += k * walk.z_step;
    walk.u += k * walk.u_step;
    walk.v += k * walk.v_step;
    return walk;
}

struct TexelTarget {
    const uint32_t* map;
    uint32_t* pixels;
    uint32_t* depth;
    int32_t width;
    int32_t row_start, row_end;  // already limited to the target's rows
};

// Pixels first .. end - 1 of a walk are the ones on the target's rows.
struct PixelRange {
    int32_t first, end;
};

// The fewest steps k >= 0 with k * step >= need, for step > 0; at most `limit`.
int32_t steps_reaching(int64_t need, int32_t step, int32_t limit) {
    if (need <= 0) return 0;
    return static_cast<int32_t>(std::min<int64_t>(limit, (need + step - 1) / step));
}

// The row of pixel k is (minor + k * minor_step) >> 8, which moves one way only, so the
// pixels on the target's rows are one run of them.
PixelRange pixels_on_rows(const TexelWalk& walk, int32_t pixels, const TexelTarget& target) {
    constexpr int64_t one = 1 << texel_fraction_bits;
    const int64_t top = target.row_start * one - walk.minor, bottom = target.row_end * one - walk.minor;
    if (walk.minor_step == 0) return top <= 0 && bottom > 0 ? PixelRange{0, pixels} : PixelRange{0, 0};
    PixelRange range{};
    if (walk.minor_step > 0) {
        range = {steps_reaching(top, walk.minor_step, pixels), steps_reaching(bottom, walk.minor_step, pixels)};
    } else {
        // minor - k * d < row * 256 once k * d >= minor - row * 256 + 1.
        range = {steps_reaching(1 - bottom, -walk.minor_step, pixels), steps_reaching(1 - top, -walk.minor_step, pixels)};
    }
    range.end = std::max(range.first, range.end);
    return range;
}

void plot_texel(const TexelTarget& target, int32_t x, int32_t y, const TexelWalk& walk) {
    std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(target.width) + static_cast<std::size_t>(x);
    int32_t texel = (walk.v >> texel_fraction_bits) * map_row_length + (walk.u >> texel_fraction_bits);
    // Both words are written either way: a select instead of a branch the depth test mispredicts.
    bool nearer = walk.z < static_cast<int32_t>(target.depth[at]);
    target.depth[at] = nearer ? static_cast<uint32_t>(walk.z) : target.depth[at];
    target.pixels[at] = nearer ? target.map[texel & map_index_mask] : target.pixels[at];
}

// One pixel per column from S rightwards; the row is the stepped minor coordinate. Diagonal
// and horizontal lines are the cases whose row step is exactly one or zero pixels. Only the
// pixels on the target's rows are visited.
void walk_columns(const TexelTarget& target, const TexturedLineEnd& s, const TexturedLineEnd& e) {
    int32_t pixels = e.x - s.x;
    TexelWalk start = texel_walk(s.y, e.y, s, e, pixels);
    PixelRange range = pixels_on_rows(start, pixels, target);
    TexelWalk walk = walk_at(start, range.first);
    for (int32_t k = range.first; k < range.end; ++k, step_walk(walk))
        plot_texel(target, s.x + k, walk.minor >> texel_fraction_bits, walk);
}

// One pixel per row from S downwards, from the first of the target's rows to its last.
void walk_rows(const TexelTarget& target, const TexturedLineEnd& s, const TexturedLineEnd& e) {
    int32_t pixels = e.y - s.y;
    int32_t first = std::max(0, target.row_start - s.y), end = std::min(pixels, target.row_end - s.y);
    TexelWalk walk = walk_at(texel_walk(s.x, e.x, s, e, pixels), first);
    for (int32_t k = first; k < end; ++k, step_walk(walk))
        plot_texel(target, walk.minor >> texel_fraction_bits, s.y + k, walk);
}

}  // namespace

void draw_gouraud_line(GouraudLineEnd a, GouraudLineEnd b, const Band& rows, const PixelTarget& target) {
    if (!inside_target(a, target) || !inside_target(b, target)) return;
    if (b.y < a.y) std::swap(a, b);
    const GouraudLineEnd& s = a;
    const GouraudLineEnd& e = b;
    __m128 colour = _mm_loadu_ps(s.colour);
    __m128 step = colour_step(s, e);
    int32_t x_step = static_cast<int32_t>(int64_t{e.x - s.x} * (1 << walk_fraction_bits) / (e.y - s.y + 1));
    int32_t position = s.x * (1 << walk_fraction_bits) + walk_start_offset;
    int32_t row_end = std::min<int32_t>(rows.row_end, e.y + 1);
    for (int32_t y = s.y; y < row_end; ++y) {
        int32_t from = position >> walk_fraction_bits;
        position += x_step;
        int32_t to = position >> walk_fraction_bits;
        std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(target.width);
        ShadedRun run = shaded_run(target.pixels + row, from, to);
        colour = y < rows.row_start ? skip_shaded_run(run.count, colour, step) : draw_shaded_run(run, colour, step);
    }
}

void draw_textured_line(TexturedLineEnd a, TexturedLineEnd b, const uint32_t* map, const Band& rows,
                        const PixelTarget& target) {
    if (!inside_target(a, target) || !inside_target(b, target)) return;
    int32_t dx = b.x - a.x, dy = b.y - a.y;
    if (dx == 0 && dy == 0) return;  // no pixel before the far end
    // A vertical line (or a single point) steps along the rows; a diagonal one along the columns.
    bool along_columns = dx != 0 && std::abs(dx) >= std::abs(dy);
    if (along_columns ? dx < 0 : dy < 0) std::swap(a, b);
    TexelTarget texels{map, target.pixels, target.depth, target.width, rows.row_start,
                       std::min<int32_t>(rows.row_end, target.height)};
    if (along_columns)
        walk_columns(texels, a, b);
    else
        walk_rows(texels, a, b);
}

}  // namespace veltrana
