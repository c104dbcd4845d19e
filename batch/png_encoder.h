#pragma once
// RGB pictures as PNG files, encoded for speed: ISA-L's fast deflate level on unfiltered rows
// writes a thumbnail in a fraction of the time of libdeflate's fastest level, zlib or libpng.
#include <cstdint>
#include <span>
#include <vector>

namespace veltrana::batch {

// ISA-L's levels: 0 the fastest, 1 fast with a larger window, 3 the smallest.
inline constexpr int batch_png_level = 1;
inline constexpr int most_png_level = 3;

// What one encoding thread keeps from picture to picture: the compressor's work area and the
// buffers, which grow to the largest picture so far instead of being allocated for each.
struct PngEncoder {
    int level = batch_png_level;
    std::vector<uint8_t> level_buffer, rows, stream, png;
};

// An encoder at `level` (0 to most_png_level); its buffers are allocated at the first picture.
PngEncoder make_png_encoder(int level = batch_png_level);

// An 8-bit RGB PNG of `rgb` (width x height x 3 bytes, rows top-down) in the encoder's buffer,
// valid until its next picture; empty without the memory.
std::span<const uint8_t> encode_png(PngEncoder& encoder, std::span<const uint8_t> rgb, int width, int height);

// The same for one picture on its own.
std::vector<uint8_t> encode_png(std::span<const uint8_t> rgb, int width, int height, int level = batch_png_level);

}  // namespace veltrana::batch
