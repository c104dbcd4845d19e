#include "pipeline/image_ops.h"

#include <emmintrin.h>

#include <cassert>
#include <cstddef>
#include <cstring>

#include "scene/surface_maps.h"

namespace veltrana {

namespace {

// Each 16-byte group becomes avg(avg(below, above), avg(left, right)) - 1 per byte,
// saturating; left and right are the neighbouring groups in memory, so a row's ends
// reach into the rows before and after. `left` is carried over already filtered.
void blur_rows(__m128i* groups, std::size_t first, std::size_t end, std::size_t row_groups) {
    const __m128i one = _mm_set1_epi8(1);
    __m128i left = _mm_load_si128(groups + first - 1);
    for (std::size_t i = first; i < end; ++i) {
        __m128i vertical = _mm_avg_epu8(_mm_load_si128(groups + i + row_groups),
                                        _mm_load_si128(groups + i - row_groups));
        __m128i horizontal = _mm_avg_epu8(left, _mm_load_si128(groups + i + 1));
        left = _mm_subs_epu8(_mm_avg_epu8(vertical, horizontal), one);
        _mm_store_si128(groups + i, left);
    }
}

void clear_row(uint32_t* frame, int width, int row) {
    std::memset(frame + static_cast<std::size_t>(row) * width, 0, static_cast<std::size_t>(width) * 4);
}

void copy_texels(uint32_t* texels, std::size_t to, std::size_t from, std::size_t count) {
    std::memmove(texels + to, texels + from, count * sizeof(uint32_t));
}

// A shift of `d` positions along a line of map_size items of `item` texels each:
// d > 0 pulls items toward the start, d < 0 toward the end; |d| >= map_size moves nothing.
void shift_line(uint32_t* line, int d, std::size_t item) {
    if (d == 0 || d >= map_size || d <= -map_size) return;
    std::size_t n = static_cast<std::size_t>(d > 0 ? d : -d);
    std::size_t kept = (map_size - n) * item;
    if (d > 0) {
        copy_texels(line, 0, n * item, kept);
    } else {
        copy_texels(line, n * item, 0, kept);
    }
}

}  // namespace

void motion_blur(uint32_t* frame, int width, int height, unsigned passes) {
    assert(width >= 0 && width % 4 == 0);
    assert(reinterpret_cast<std::uintptr_t>(frame) % 16 == 0);
    if (width == 0 || height < 3) return;
    auto* groups = reinterpret_cast<__m128i*>(frame);
    std::size_t row_groups = static_cast<std::size_t>(width) / 4;
    for (unsigned pass = 0; pass < passes; ++pass) {
        clear_row(frame, width, 0);
        blur_rows(groups, row_groups, row_groups * static_cast<std::size_t>(height - 3), row_groups);
        clear_row(frame, width, height - 3);
    }
}

void scroll_texture(std::vector<uint32_t>& texture, int dx, int dy) {
    assert(texture.size() == std::size_t{map_texels});
    shift_line(texture.data(), dy, map_size);
    for (std::size_t row = 0; row < std::size_t{map_texels}; row += map_size) {
        shift_line(texture.data() + row, dx, 1);
    }
}

}  // namespace veltrana
