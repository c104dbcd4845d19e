#include "batch/png_encoder.h"

#include <immintrin.h>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace veltrana::batch {

namespace {

constexpr uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t largest_chunk = std::size_t{1} << 30;  // PNG allows 2^31 - 1 bytes
constexpr uint8_t sub_filter = 1;
constexpr uint8_t colour_type_rgb = 2;
constexpr std::size_t stored_block_bytes = 65535, stored_block_header = 5, zlib_frame_bytes = 6;

void put_be32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Length, type, data and the CRC of type and data.
void put_chunk(std::vector<uint8_t>& out, const char (&type)[5], const uint8_t* data, std::size_t size) {
    put_be32(out, static_cast<uint32_t>(size));
    const std::size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    put_be32(out, crc32_gzip_refl(0, out.data() + type_at, size + 4));
}

// Blue, green and red of a frame word as red, green and blue bytes.
void put_rgb(uint32_t word, uint8_t* out) {
    out[0] = static_cast<uint8_t>(word >> 16);
    out[1] = static_cast<uint8_t>(word >> 8);
    out[2] = static_cast<uint8_t>(word);
}

// The row's bytes from pixel `first` on: each channel less the same channel of the pixel on the
// left, modulo 256 (bytewise subtraction of the words, whose channels never borrow from each other).
void put_sub_filtered(const uint32_t* row, int first, int width, uint8_t* out) {
    for (int x = first; x < width; ++x) {
        const uint32_t left = x == 0 ? 0u : row[x - 1], word = row[x];
        const uint32_t difference = ((word | 0x80808080u) - (left & 0x7F7F7F7Fu)) ^ ((word ^ ~left) & 0x80808080u);
        put_rgb(difference, out + 3 * x);
    }
}

// Four pixels a step: the bytewise difference of the words and of their left neighbours, shuffled
// into three bytes each; a store writes four bytes past its twelve, which the next step or the
// row's tail overwrites (the rows keep room for them after the last).
__attribute__((target("ssse3"))) void put_sub_filtered_four(const uint32_t* row, int width, uint8_t* out) {
    const __m128i to_rgb = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    int x = 0;
    if (width >= 5) {
        put_sub_filtered(row, 0, 1, out);
        for (x = 1; x + 4 <= width; x += 4) {
            const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
            const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x - 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x),
                             _mm_shuffle_epi8(_mm_sub_epi8(words, left), to_rgb));
        }
    }
    put_sub_filtered(row, x, width, out);
}

constexpr std::size_t row_store_overrun = 4;

// Every row behind its filter byte, as the image data's zlib stream holds it.
void sub_filtered_rows(const PngEncoder& encoder, std::span<const uint32_t> pixels, int width, int height,
                       std::vector<uint8_t>& rows) {
    const std::size_t row_bytes = 1 + 3 * static_cast<std::size_t>(width);
    rows.resize(static_cast<std::size_t>(height) * row_bytes + row_store_overrun);
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        uint8_t* out = &rows[y * row_bytes];
        const uint32_t* row = &pixels[y * static_cast<std::size_t>(width)];
        out[0] = sub_filter;
        if (encoder.lanes == FilterLanes::four) put_sub_filtered_four(row, width, out + 1);
        else put_sub_filtered(row, 0, width, out + 1);
    }
    rows.resize(rows.size() - row_store_overrun);
}

std::vector<uint8_t> header_data(int width, int height) {
    std::vector<uint8_t> header;
    put_be32(header, static_cast<uint32_t>(width));
    put_be32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, colour_type_rgb, 0, 0, 0});  // depth, colour, deflate, filtering, no interlace
    return header;
}

void assemble_png(std::span<const uint8_t> stream, int width, int height, std::vector<uint8_t>& png) {
    png.assign(png_signature, png_signature + sizeof png_signature);
    png.reserve(stream.size() + 64 + 12 * (stream.size() / largest_chunk));
    const std::vector<uint8_t> header = header_data(width, height);
    put_chunk(png, "IHDR", header.data(), header.size());
    for (std::size_t at = 0; at < stream.size(); at += largest_chunk)
        put_chunk(png, "IDAT", stream.data() + at, std::min(largest_chunk, stream.size() - at));
    put_chunk(png, "IEND", nullptr, 0);
}

std::size_t level_buffer_bytes(int level) {
    switch (level) {
        case 0: return ISAL_DEF_LVL0_DEFAULT;
        case 1: return ISAL_DEF_LVL1_DEFAULT;
        case 2: return ISAL_DEF_LVL2_DEFAULT;
        default: return ISAL_DEF_LVL3_DEFAULT;
    }
}

// The most a stream of `bytes` can take: the compressor falls back to stored blocks rather than
// grow the data.
std::size_t stream_bound(std::size_t bytes) {
    return bytes + (bytes / stored_block_bytes + 1) * stored_block_header + ISAL_DEF_MAX_HDR_SIZE + zlib_frame_bytes;
}

// The zlib stream of the encoder's rows at the start of its stream buffer, which keeps the room of
// the largest bound so far rather than clear it again for every picture; empty when it did not fit.
std::span<const uint8_t> compress_rows(PngEncoder& encoder) {
    std::vector<uint8_t>& rows = encoder.rows;
    std::vector<uint8_t>& stream = encoder.stream;
    encoder.level_buffer.resize(level_buffer_bytes(encoder.level));
    stream.resize(std::max(stream.size(), stream_bound(rows.size())));
    isal_zstream state;
    isal_deflate_stateless_init(&state);
    state.level = static_cast<uint32_t>(encoder.level);
    state.level_buf = encoder.level_buffer.data();
    state.level_buf_size = static_cast<uint32_t>(encoder.level_buffer.size());
    state.gzip_flag = IGZIP_ZLIB;
    state.flush = NO_FLUSH;
    state.end_of_stream = 1;
    state.next_in = rows.data();
    state.avail_in = static_cast<uint32_t>(rows.size());
    state.next_out = stream.data();
    state.avail_out = static_cast<uint32_t>(stream.size());
    if (isal_deflate_stateless(&state) != COMP_OK) return {};
    return {stream.data(), state.total_out};
}

// ISA-L's wide vector code leaves the upper halves of the vector registers in use; until they
// are cleared, every four-lane instruction of the drawing that follows waits on them.
__attribute__((target("avx"))) void clear_upper_vector_halves() { _mm256_zeroupper(); }

struct UpperHalvesCleared {
    ~UpperHalvesCleared() {
        if (__builtin_cpu_supports("avx")) clear_upper_vector_halves();
    }
};

}  // namespace

FilterLanes widest_filter_lanes() {
    return __builtin_cpu_supports("ssse3") ? FilterLanes::four : FilterLanes::one;
}

PngEncoder make_png_encoder(int level) {
    PngEncoder encoder;
    encoder.level = std::clamp(level, 0, most_png_level);
    encoder.lanes = widest_filter_lanes();
    return encoder;
}

std::span<const uint8_t> encode_png(PngEncoder& encoder, std::span<const uint32_t> pixels, int width, int height) {
    const UpperHalvesCleared after_compression;
    try {
        sub_filtered_rows(encoder, pixels, width, height, encoder.rows);
        if (encoder.rows.size() > UINT32_MAX / 2) return {};
        const std::span<const uint8_t> stream = compress_rows(encoder);
        if (stream.empty()) return {};
        assemble_png(stream, width, height, encoder.png);
        return encoder.png;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::vector<uint8_t> encode_png(std::span<const uint32_t> pixels, int width, int height, int level) {
    PngEncoder encoder = make_png_encoder(level);
    const std::span<const uint8_t> png = encode_png(encoder, pixels, width, height);
    return {png.begin(), png.end()};
}

}  // namespace veltrana::batch
