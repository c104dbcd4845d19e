#pragma once
// The per-pixel buffers of the view, allocated once at start-up.
#include <cstdint>

#include "platform/memory.h"
#include "scene/mesh.h"

namespace veltrana {

inline constexpr uint32_t depth_far_fixed = 327680000;      // 0x13880000
inline constexpr uint32_t depth_far_float_bits = 0x476A601A;  // 60000.1f
inline constexpr float depth_far_float = 60000.1f;

enum class DepthFormat : uint8_t { fixed, float_depth };

struct ViewBuffers {
    int width = 0;
    int height = 0;
    Block<uint32_t> frame;        // 0x00RRGGBB, bytes B, G, R, X
    Block<uint32_t> depth;        // 4 words per pixel (mode 19 uses all four)
    Block<uint32_t> aux;
    Block<int32_t> face_ids;      // -1 none
    Block<uint32_t> shadow_mask;
    Block<uint8_t> layer_count;
    Block<uint8_t> area_handles;  // 2 bits per pixel, W x H / 4 + 200 bytes
    Block<Float3> shadow_points;  // one per vertex, grown by the shadow mode's projection
};

bool allocate_view_buffers(ViewBuffers& buffers, int width, int height);

// Sets n consecutive 32-bit words to one value.
void fill_words(uint32_t* words, std::size_t n, uint32_t value);
// Copies n words with stores that bypass the cache, for a target this thread does not read
// again; streaming_stores_done() makes them visible before the target is handed on.
void copy_words_streaming(uint32_t* to, const uint32_t* from, std::size_t n);
void streaming_stores_done();

}  // namespace veltrana
