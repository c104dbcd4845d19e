#pragma once
// RGB pictures as PNG files, encoded for speed: libdeflate's fastest level on unfiltered rows
// writes a thumbnail in less time than zlib and far less than libpng's default settings.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct libdeflate_compressor;

namespace veltrana::batch {

// libdeflate's levels: 0 stores, 1 is the fastest compression, 12 the smallest.
inline constexpr int batch_png_level = 1;

struct CompressorRelease {
    void operator()(libdeflate_compressor* compressor) const;
};

// What one encoding thread keeps from picture to picture: the compressor and the buffers, which
// grow to the largest picture so far instead of being allocated for each.
struct PngEncoder {
    std::unique_ptr<libdeflate_compressor, CompressorRelease> compressor;
    std::vector<uint8_t> rows, stream, png;
};

// An encoder at `level`; without a compressor when its memory cannot be had.
PngEncoder make_png_encoder(int level = batch_png_level);

// An 8-bit RGB PNG of `rgb` (width x height x 3 bytes, rows top-down) in the encoder's buffer,
// valid until its next picture; empty without the memory.
std::span<const uint8_t> encode_png(PngEncoder& encoder, std::span<const uint8_t> rgb, int width, int height);

// The same for one picture on its own.
std::vector<uint8_t> encode_png(std::span<const uint8_t> rgb, int width, int height, int level = batch_png_level);

}  // namespace veltrana::batch
