#pragma once
// RGB pictures as PNG files, encoded for speed: libdeflate's fastest level on unfiltered rows
// writes a thumbnail in less time than zlib and far less than libpng's default settings.
#include <cstdint>
#include <span>
#include <vector>

namespace veltrana::batch {

// libdeflate's levels: 0 stores, 1 is the fastest compression, 12 the smallest.
inline constexpr int batch_png_level = 1;

// An 8-bit RGB PNG of `rgb` (width x height x 3 bytes, rows top-down); empty without the memory.
std::vector<uint8_t> encode_png(std::span<const uint8_t> rgb, int width, int height, int level = batch_png_level);

}  // namespace veltrana::batch
