#include "batch/png_encoder.h"

#include <libdeflate.h>

#include <cstring>
#include <memory>
#include <new>

namespace veltrana::batch {

namespace {

constexpr uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t largest_chunk = std::size_t{1} << 30;  // PNG allows 2^31 - 1 bytes
constexpr uint8_t no_filter = 0;
constexpr uint8_t colour_type_rgb = 2;

void put_be32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Length, type, data and the CRC of type and data.
void put_chunk(std::vector<uint8_t>& out, const char (&type)[5], const uint8_t* data, std::size_t size) {
    put_be32(out, static_cast<uint32_t>(size));
    const std::size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    put_be32(out, libdeflate_crc32(0, out.data() + type_at, size + 4));
}

// Every row behind its filter byte, as the image data's zlib stream holds it.
void unfiltered_rows(std::span<const uint8_t> rgb, std::size_t row_bytes, int height, std::vector<uint8_t>& rows) {
    rows.resize(static_cast<std::size_t>(height) * (row_bytes + 1));
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        rows[y * (row_bytes + 1)] = no_filter;
        std::memcpy(&rows[y * (row_bytes + 1) + 1], &rgb[y * row_bytes], row_bytes);
    }
}

std::vector<uint8_t> header_data(int width, int height) {
    std::vector<uint8_t> header;
    put_be32(header, static_cast<uint32_t>(width));
    put_be32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, colour_type_rgb, 0, 0, 0});  // depth, colour, deflate, filtering, no interlace
    return header;
}

void assemble_png(const std::vector<uint8_t>& stream, int width, int height, std::vector<uint8_t>& png) {
    png.assign(png_signature, png_signature + sizeof png_signature);
    png.reserve(stream.size() + 64 + 12 * (stream.size() / largest_chunk));
    const std::vector<uint8_t> header = header_data(width, height);
    put_chunk(png, "IHDR", header.data(), header.size());
    for (std::size_t at = 0; at < stream.size(); at += largest_chunk)
        put_chunk(png, "IDAT", stream.data() + at, std::min(largest_chunk, stream.size() - at));
    put_chunk(png, "IEND", nullptr, 0);
}

}  // namespace

void CompressorRelease::operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }

PngEncoder make_png_encoder(int level) {
    PngEncoder encoder;
    encoder.compressor.reset(libdeflate_alloc_compressor(level));
    return encoder;
}

std::span<const uint8_t> encode_png(PngEncoder& encoder, std::span<const uint8_t> rgb, int width, int height) {
    libdeflate_compressor* compressor = encoder.compressor.get();
    if (compressor == nullptr) return {};
    try {
        unfiltered_rows(rgb, static_cast<std::size_t>(width) * 3, height, encoder.rows);
        std::vector<uint8_t>& stream = encoder.stream;
        stream.resize(libdeflate_zlib_compress_bound(compressor, encoder.rows.size()));
        stream.resize(libdeflate_zlib_compress(compressor, encoder.rows.data(), encoder.rows.size(), stream.data(),
                                               stream.size()));
        if (stream.empty()) return {};
        assemble_png(stream, width, height, encoder.png);
        return encoder.png;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::vector<uint8_t> encode_png(std::span<const uint8_t> rgb, int width, int height, int level) {
    PngEncoder encoder = make_png_encoder(level);
    const std::span<const uint8_t> png = encode_png(encoder, rgb, width, height);
    return {png.begin(), png.end()};
}

}  // namespace veltrana::batch
