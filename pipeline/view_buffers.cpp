/*
 * Sizes the per-pixel blocks for one view and provides bulk word fills and copies. Both loops go
 * word by word to a 16-byte boundary, then four words at a time, then finish the remainder singly.
 */
#include "pipeline/view_buffers.h"

#include <emmintrin.h>

namespace veltrana {

bool allocate_view_buffers(ViewBuffers& buffers, int width, int height) {
    std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    buffers.width = width;
    buffers.height = height;
    // The chain stops at the first block that fails, with the size and the earlier blocks already
    // set.
    return allocate_block(buffers.frame, pixels) && allocate_block(buffers.depth, 4 * pixels) &&
           allocate_block(buffers.aux, pixels) && allocate_block(buffers.face_ids, pixels) &&
           allocate_block(buffers.shadow_mask, pixels) && allocate_block(buffers.layer_count, pixels) &&
           allocate_block(buffers.area_handles, pixels / 4 + 200);
}

void fill_words(uint32_t* words, std::size_t n, uint32_t value) {
    std::size_t i = 0;
    // The aligned store below faults off a 16-byte boundary; an address ending in 4 takes three
    // single words first.
    for (; i < n && (reinterpret_cast<uintptr_t>(words + i) & 15) != 0; ++i) words[i] = value;
    __m128i repeated = _mm_set1_epi32(static_cast<int>(value));
    for (; i + 4 <= n; i += 4) _mm_store_si128(reinterpret_cast<__m128i*>(words + i), repeated);
    for (; i < n; ++i) words[i] = value;
}

void copy_words_streaming(uint32_t* to, const uint32_t* from, std::size_t n) {
    std::size_t i = 0;
    for (; i < n && (reinterpret_cast<uintptr_t>(to + i) & 15) != 0; ++i) to[i] = from[i];
    for (; i + 4 <= n; i += 4)
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    for (; i < n; ++i) to[i] = from[i];
}

void streaming_stores_done() { _mm_sfence(); }

}  // namespace veltrana
