// Build helper: shrinks a PNG to a given width by averaging the source pixels each output
// pixel covers, for the icon and the gallery. With --clear-background the colour of the
// top-left pixel becomes transparent, so the object keeps soft edges on any desktop.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads a PNG into 8-bit RGBA, optionally clears its background colour, averages it down and
// writes the result. The pixels stay in RGBA from reading to writing; the alpha channel carries
// the cleared background through the averaging and is dropped on output unless clearing was
// requested. Clearing has to come before shrinking, because blending clear and opaque source
// pixels is what gives the edges partial alpha. Exit status is 2 for bad arguments and 1 for a
// failed read or write.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // 4 bytes per pixel, rows top to bottom
};

bool read_rgba(const char* path, Image& image) {
    png_image reader{};
    reader.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&reader, path)) return false;
    reader.format = PNG_FORMAT_RGBA;
    image.width = static_cast<int>(reader.width);
    image.height = static_cast<int>(reader.height);
    // The size macro depends on the format, so the format must be set first.
    image.rgba.resize(PNG_IMAGE_SIZE(reader));
    return png_image_finish_read(&reader, nullptr, image.rgba.data(), 0, nullptr) != 0 && image.width > 0 &&
           image.height > 0;
}

bool write_rgba(const char* path, const Image& image, bool with_alpha) {
    png_image writer{};
    writer.version = PNG_IMAGE_VERSION;
    writer.width = static_cast<png_uint_32>(image.width);
    writer.height = static_cast<png_uint_32>(image.height);
    writer.format = PNG_FORMAT_RGBA;
    if (with_alpha) return png_image_write_to_file(&writer, path, 0, image.rgba.data(), 0, nullptr) != 0;
    std::vector<uint8_t> rgb;
    rgb.reserve(image.rgba.size() / 4 * 3);
    // The second pointer is an exclusive end, so R, G and B are copied and alpha is left out.
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) rgb.insert(rgb.end(), &image.rgba[i], &image.rgba[i + 3]);
    writer.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&writer, path, 0, rgb.data(), 0, nullptr) != 0;
}

// Needs at least one pixel, which read_rgba ensures. Only exact colour matches are cleared, but
// anywhere in the image, including inside the object.
void mark_background_clear(Image& image) {
    uint8_t background[3] = {image.rgba[0], image.rgba[1], image.rgba[2]};
    for (std::size_t i = 0; i < image.rgba.size(); i += 4)
        if (std::memcmp(&image.rgba[i], background, 3) == 0) image.rgba[i + 3] = 0;
}

// The source span [first, last) that output index `i` of `out_size` covers, never empty.
void covered_span(int i, int in_size, int out_size, int& first, int& last) {
    // Each span ends where the next begins, so no source pixel is skipped or counted twice when
    // shrinking: 10 pixels into 4 gives 0-2, 2-5, 5-7 and 7-10. The product is taken in 64 bits to
    // avoid overflow.
    first = static_cast<int>(static_cast<int64_t>(i) * in_size / out_size);
    last = static_cast<int>(static_cast<int64_t>(i + 1) * in_size / out_size);
    if (last <= first) last = first + 1;
}

// Alpha-weighted average, so clear pixels lend no colour to the edges beside them.
void average_block(const Image& in, int x0, int x1, int y0, int y1, uint8_t* out) {
    uint64_t sum[3] = {}, alpha_sum = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = &in.rgba[(static_cast<std::size_t>(y) * in.width + x) * 4];
            for (int c = 0; c < 3; ++c) sum[c] += static_cast<uint64_t>(p[c]) * p[3];
            alpha_sum += p[3];
        }
    }
    uint64_t count = static_cast<uint64_t>(x1 - x0) * (y1 - y0);
    // Adding half the divisor rounds to nearest. One opaque pixel of value 200 beside three clear
    // ones stays 200, with alpha (255 + 2) / 4 = 64. A fully clear block has no weight to divide
    // by and becomes black.
    for (int c = 0; c < 3; ++c) out[c] = alpha_sum == 0 ? 0 : static_cast<uint8_t>((sum[c] + alpha_sum / 2) / alpha_sum);
    out[3] = static_cast<uint8_t>((alpha_sum + count / 2) / count);
}

Image shrink(const Image& in, int width) {
    Image out;
    out.width = width;
    // Keeps the aspect ratio, rounded to nearest: 300x200 at width 128 gives height 85. A very
    // flat image can round to 0, hence the minimum of one row.
    out.height = static_cast<int>((static_cast<int64_t>(in.height) * width + in.width / 2) / in.width);
    if (out.height < 1) out.height = 1;
    out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y) {
        int y0 = 0, y1 = 0;
        covered_span(y, in.height, out.height, y0, y1);
        for (int x = 0; x < out.width; ++x) {
            int x0 = 0, x1 = 0;
            covered_span(x, in.width, out.width, x0, x1);
            average_block(in, x0, x1, y0, y1, &out.rgba[(static_cast<std::size_t>(y) * out.width + x) * 4]);
        }
    }
    return out;
}

int usage() {
    std::fputs("usage: png_thumbnail [--clear-background] INPUT.png WIDTH OUTPUT.png\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool clear_background = argc > 1 && std::strcmp(argv[1], "--clear-background") == 0;
    char** args = argv + (clear_background ? 2 : 1);
    if (argc - (args - argv) != 3) return usage();
    char* end = nullptr;
    long width = std::strtol(args[1], &end, 10);
    // Trailing characters leave end short of the terminator; an empty argument parses as 0 and
    // fails the lower bound.
    if (*end != '\0' || width < 1 || width > 4096) return usage();

    Image source;
    if (!read_rgba(args[0], source)) {
        std::fprintf(stderr, "png_thumbnail: cannot read %s\n", args[0]);
        return 1;
    }
    if (clear_background) mark_background_clear(source);
    // Never enlarges: a source narrower than the requested width keeps its own size.
    int out_width = static_cast<int>(width) < source.width ? static_cast<int>(width) : source.width;
    if (!write_rgba(args[2], shrink(source, out_width), clear_background)) {
        std::fprintf(stderr, "png_thumbnail: cannot write %s\n", args[2]);
        return 1;
    }
    return 0;
}
