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

struct CompressorRelease {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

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
std::vector<uint8_t> unfiltered_rows(std::span<const uint8_t> rgb, std::size_t row_bytes, int height) {
    std::vector<uint8_t> rows(static_cast<std::size_t>(height) * (row_bytes + 1));
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        rows[y * (row_bytes + 1)] = no_filter;
        std::memcpy(&rows[y * (row_bytes + 1) + 1], &rgb[y * row_bytes], row_bytes);
    }
    return rows;
}

std::vector<uint8_t> header_data(int width, int height) {
    std::vector<uint8_t> header;
    put_be32(header, static_cast<uint32_t>(width));
    put_be32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, colour_type_rgb, 0, 0, 0});  // depth, colour, deflate, filtering, no interlace
    return header;
}

std::vector<uint8_t> assemble_png(const std::vector<uint8_t>& stream, int width, int height) {
    std::vector<uint8_t> png(png_signature, png_signature + sizeof png_signature);
    png.reserve(stream.size() + 64 + 12 * (stream.size() / largest_chunk));
    const std::vector<uint8_t> header = header_data(width, height);
    put_chunk(png, "IHDR", header.data(), header.size());
    for (std::size_t at = 0; at < stream.size(); at += largest_chunk)
        put_chunk(png, "IDAT", stream.data() + at, std::min(largest_chunk, stream.size() - at));
    put_chunk(png, "IEND", nullptr, 0);
    return png;
}

}  // namespace

std::vector<uint8_t> encode_png(std::span<const uint8_t> rgb, int width, int height, int level) {
    std::unique_ptr<libdeflate_compressor, CompressorRelease> compressor(libdeflate_alloc_compressor(level));
    if (compressor == nullptr) return {};
    try {
        const std::vector<uint8_t> rows = unfiltered_rows(rgb, static_cast<std::size_t>(width) * 3, height);
        std::vector<uint8_t> stream(libdeflate_zlib_compress_bound(compressor.get(), rows.size()));
        stream.resize(libdeflate_zlib_compress(compressor.get(), rows.data(), rows.size(), stream.data(), stream.size()));
        return stream.empty() ? std::vector<uint8_t>{} : assemble_png(stream, width, height);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace veltrana::batch
