#pragma once
// RGB pictures as PNG files, encoded for speed: a thumbnail costs less to write than to draw.
#include <cstdint>
#include <span>
#include <vector>

namespace veltrana::batch {

struct PngSettings {
    int compression_level;  // zlib's 0 (stored) to 9 (smallest)
    int filter_choice;      // libspng's SPNG_FILTER_CHOICE bits; 0 leaves every row unfiltered
};

// The settings the batch commands write with: fast deflate, rows unfiltered.
inline constexpr PngSettings batch_png_settings{1, 0};

// An 8-bit RGB PNG of `rgb` (width x height x 3 bytes, rows top-down); empty without the memory.
std::vector<uint8_t> encode_png(std::span<const uint8_t> rgb, int width, int height,
                                PngSettings settings = batch_png_settings);

}  // namespace veltrana::batch
