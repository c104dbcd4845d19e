#pragma once
// Pictures as 8-bit RGB PNG files, encoded for speed: each row turned from the frame's words into
// RGB bytes and differences to the pixel on its left (PNG's "Sub" filter) in one pass, then
// ISA-L's fastest deflate level, in a fraction of the time of libdeflate's fastest level, zlib or
// libpng. The differences halve the files of unfiltered rows and cost less than they save.
#include <cstdint>
#include <span>
#include <vector>

namespace veltrana::batch {

// ISA-L's levels: 0 the fastest, 1 fast with a larger window, 3 the smallest.
inline constexpr int batch_png_level = 0;
inline constexpr int most_png_level = 3;

// What one encoding thread keeps from picture to picture: the compressor's work area and the
// buffers, which grow to the largest picture so far instead of being allocated for each.
// How many pixels a step of the row filter takes: four with SSSE3's byte shuffle, else one; the
// rows are the same bytes either way.
enum class FilterLanes : uint8_t { one = 1, four = 4 };
FilterLanes widest_filter_lanes();

struct PngEncoder {
    int level = batch_png_level;
    FilterLanes lanes = FilterLanes::one;
    std::vector<uint8_t> level_buffer, rows, stream, png;
};

// An encoder at `level` (0 to most_png_level) with the widest filter lanes; its buffers are
// allocated at the first picture.
PngEncoder make_png_encoder(int level = batch_png_level);

// An 8-bit RGB PNG of `pixels` (width x height words 0x00RRGGBB, rows top-down, the fourth byte
// unused) in the encoder's buffer, valid until its next picture; empty without the memory.
std::span<const uint8_t> encode_png(PngEncoder& encoder, std::span<const uint32_t> pixels, int width, int height);

// The same for one picture on its own.
std::vector<uint8_t> encode_png(std::span<const uint32_t> pixels, int width, int height, int level = batch_png_level);

}  // namespace veltrana::batch
