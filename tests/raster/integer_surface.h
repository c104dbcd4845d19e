/*
 * Gives the raster tests a small drawing surface, a set of triangles and seeded random maps to
 * share. A surface keeps its pixels and depths between guard words and hands raw pointers to a
 * draw through target(); afterwards a test compares two surfaces, counts drawn cells or checks the
 * guards. Undrawn cells are known by the starting depth, far_depth, so a test that changes the
 * depths first cannot rely on that count. The last helper draws a band whole and in short tiles
 * and expects equal results.
 */
#pragma once
// A small view for the integer generation's tests: pixels and fixed depth with guard words
// around them, the triangles of the shared case table, and seeded maps.
#include <algorithm>
#include <ostream>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "raster/raster.h"

namespace veltrana::testing {

// Lies well beyond a corner depth at the finer Gouraud scale, 32767 * 256 = 8388352, so it can
// mark a cell as undrawn.
inline constexpr uint32_t far_depth = 327680000;
inline constexpr uint32_t guard_word = 0xDEADBEEFu;
inline constexpr int guard_words = 16;

struct IntegerSurface {
    int width, height;
    std::vector<uint32_t> pixel_store, depth_store;

    // Both stores are first filled entirely with the guard word, then the middle is overwritten,
    // which leaves 16 guard words at each end. A write past a row's end but inside the image hits
    // the next row instead and shows up only in a comparison.
    IntegerSurface(int w, int h, uint32_t background = 0x00102030u)
        : width(w),
          height(h),
          pixel_store(std::size_t(w) * h + 2 * guard_words, guard_word),
          depth_store(std::size_t(w) * h + 2 * guard_words, guard_word) {
        std::fill(pixels(), pixels() + std::size_t(w) * h, background);
        std::fill(depth(), depth() + std::size_t(w) * h, far_depth);
    }
    uint32_t* pixels() { return pixel_store.data() + guard_words; }
    uint32_t* depth() { return depth_store.data() + guard_words; }
    uint32_t& pixel(int x, int y) { return pixels()[std::size_t(y) * width + x]; }
    uint32_t& depth_at(int x, int y) { return depth()[std::size_t(y) * width + x]; }
    // The pointers lead into this surface's own vectors, so it must outlive the target and its
    // stores must not be resized meanwhile.
    PixelTarget target() { return {pixels(), depth(), width, height}; }
    bool guards_intact() const {
        auto intact = [](const std::vector<uint32_t>& store) {
            return std::all_of(store.begin(), store.begin() + guard_words, [](uint32_t w) { return w == guard_word; }) &&
                   std::all_of(store.end() - guard_words, store.end(), [](uint32_t w) { return w == guard_word; });
        };
        return intact(pixel_store) && intact(depth_store);
    }
    // Guard words take part, so a stray write on one side alone also makes the surfaces unequal.
    bool operator==(const IntegerSurface& other) const {
        return pixel_store == other.pixel_store && depth_store == other.depth_store;
    }
    // Goes by depth, not colour, so a pixel drawn in the background colour still counts.
    int drawn_pixels() {
        return static_cast<int>(std::count_if(depth(), depth() + std::size_t(width) * height,
                                              [](uint32_t d) { return d != far_depth; }));
    }
};

// Rows run from the first up to but not including the second. The band's last two fields are set
// to 0.
inline Band band_rows(int from, int to) {
    return {static_cast<uint16_t>(from), static_cast<uint16_t>(to), 0, 0};
}

// Packs u into the low half and v into the high half: coord(3, 4) is 0x00040003. The mask stops a
// negative u from spilling into v.
inline MapCoord coord(int u, int v) { return static_cast<uint32_t>(u & 0xFFFF) | (static_cast<uint32_t>(v & 0xFFFF) << 16); }

// A view of 24 x 20 and triangles that touch every rule of the walk and the spans.
inline constexpr int view_width = 24;
inline constexpr int view_height = 20;

struct ShapeCase {
    const char* name;
    ScreenPoint p[3];
    int16_t z[3];
};

inline const std::vector<ShapeCase>& shape_cases() {
    static const std::vector<ShapeCase> cases = {
        {"inside", {{3, 2}, {18, 5}, {8, 15}}, {10, 40, -30}},
        {"thin", {{2, 1}, {21, 14}, {3, 2}}, {0, 100, 5}},
        {"one_row", {{2, 5}, {15, 5}, {8, 6}}, {7, 7, 9}},
        {"all_on_one_row", {{2, 5}, {15, 5}, {8, 5}}, {7, 7, 9}},
        {"one_column", {{5, 1}, {6, 1}, {5, 15}}, {3, -3, 30}},
        {"upper_rows_shared", {{4, 3}, {19, 3}, {10, 17}}, {-100, 50, 200}},
        {"lower_rows_shared", {{10, 2}, {3, 16}, {20, 16}}, {1, 2, 3}},
        {"clipped_left", {{-10, 2}, {6, 8}, {-3, 16}}, {20, -20, 60}},
        {"clipped_right", {{15, 1}, {40, 9}, {20, 17}}, {-5, 90, 30}},
        {"clipped_top", {{4, -8}, {18, 6}, {9, 10}}, {300, -300, 0}},
        {"clipped_bottom", {{3, 10}, {20, 30}, {8, 26}}, {0, 0, 1000}},
        {"covers_the_view", {{-30, -30}, {60, -5}, {-5, 60}}, {-2000, 2000, 500}},
        {"steep_and_deep", {{10, 0}, {11, 19}, {10, 19}}, {-32000, 32000, 0}},
        {"far_outside", {{100, 100}, {140, 120}, {110, 150}}, {0, 0, 0}},
    };
    return cases;
}

inline std::string case_name(const ShapeCase& c) { return c.name; }
// GoogleTest finds this overload by the argument's type and prints the name instead of the
// struct's raw bytes.
inline void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.name; }

// Seeded triangles around and across a view, with depths over the whole 16-bit range.
inline std::vector<ShapeCase> random_shapes(uint32_t seed, int count, int width = view_width,
                                            int height = view_height) {
    std::mt19937 random(seed);
    // Corners may fall up to 12 columns or 10 rows outside the view, so clipping on each side
    // comes up.
    std::uniform_int_distribution<int> x(-12, width + 12), y(-10, height + 10), z(-32768, 32767);
    std::vector<ShapeCase> shapes;
    for (int i = 0; i < count; ++i) {
        ShapeCase c{"random", {}, {}};
        for (int k = 0; k < 3; ++k) {
            c.p[k] = {static_cast<int16_t>(x(random)), static_cast<int16_t>(y(random))};
            c.z[k] = static_cast<int16_t>(z(random));
        }
        shapes.push_back(c);
    }
    return shapes;
}

inline std::vector<uint32_t> random_texels(uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> texels(512 * 512);
    for (uint32_t& t : texels) t = random();
    // All 32 bits are random, so the top byte of a texel is usually not 0.
    return texels;
}

inline std::vector<uint8_t> random_heights(uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> heights(512 * 512);
    for (uint8_t& h : heights) h = static_cast<uint8_t>(random());
    return heights;
}

// A texture, an environment map and a bump map from fixed seeds, made once.
struct SeededMaps {
    std::vector<uint32_t> texture = random_texels(11);
    std::vector<uint32_t> environment = random_texels(12);
    std::vector<uint8_t> bump = random_heights(13);
};

inline const SeededMaps& maps() {
    // Built on the first call and then shared, so callers must treat the maps as read-only.
    static const SeededMaps shared;
    return shared;
}

// The band drawn whole and as row tiles of every height from 1 to 4 must give the same bits.
template <typename Draw>
void expect_tiles_match_band(Draw draw, const Band& band, const std::string& label) {
    IntegerSurface whole(view_width, view_height);
    draw(whole, band);
    for (int tile_rows = 1; tile_rows <= 4; ++tile_rows) {
        IntegerSurface tiled(view_width, view_height);
        // Tiles start at the band's first row and the last one is cut at its end: rows 0 to 9 in
        // tiles of 4 become 0-3, 4-7 and 8-9. The explicit int is needed because row_end has a
        // narrower type than the sum.
        for (int start = band.row_start; start < band.row_end; start += tile_rows)
            draw(tiled, band_rows(start, std::min<int>(start + tile_rows, band.row_end)));
        EXPECT_TRUE(tiled == whole) << label << " in tiles of " << tile_rows << " rows";
    }
}

}  // namespace veltrana::testing
