/*
 * Encodes made-up pictures and checks the PNG bytes that come out. The parameterised test sends
 * each picture through encode_png and libpng and expects the RGB bytes that rgb_of takes straight
 * from the frame words, so the two paths meet only at the end. The other tests check the size of a
 * thumbnail at the batch level and that both row filters give identical files.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <random>

#include "batch/png_encoder.h"

namespace veltrana::batch {
namespace {

// What libpng reads back from a PNG in memory, as RGB bytes; empty when it refuses it.
std::vector<uint8_t> decode_with_libpng(const std::vector<uint8_t>& png, int& width, int& height) {
    png_image image{};
    // libpng refuses the read unless the version is set first.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without padding, which is what lets the result be
    // compared with rgb_of.
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    // Set only after a full read; on a refusal the caller keeps its own zeros.
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return rgb;
}

struct PictureCase {
    // Printed by operator<< and used as the suffix of the test's name, so it may hold only
    // letters, digits and underscores.
    const char* name;
    int width, height, level;
    bool noise;  // random bytes, which deflate cannot shrink; otherwise a dark picture with a square
};

std::ostream& operator<<(std::ostream& out, const PictureCase& c) { return out << c.name; }

// Frame words, with bits in the fourth byte that the file must not show.
std::vector<uint32_t> make_picture(const PictureCase& c) {
    std::vector<uint32_t> pixels(static_cast<std::size_t>(c.width) * c.height);
    // The fixed seed gives the same noise in each run, so a failure can be repeated.
    std::mt19937 generator(7);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::size_t x = i % c.width, y = i / c.width;
        const bool square = x > 4 && x < 12 && y > 4 && y < 12;
        // Rows 5 to 11 of the square lower only the blue byte, from 0x8B down to 0x85, so no
        // borrow reaches green. The noise fills all 32 bits, the fourth byte included.
        pixels[i] = c.noise ? static_cast<uint32_t>(generator()) : square ? 0xFF3C6490u - static_cast<uint32_t>(y) : 0u;
    }
    return pixels;
}

std::vector<uint8_t> rgb_of(const std::vector<uint32_t>& pixels) {
    std::vector<uint8_t> rgb;
    for (uint32_t word : pixels)
        rgb.insert(rgb.end(), {static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)});
    return rgb;
}

class PngPictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PngPictures, ReadBackByLibpngPixelForPixel) {
    const PictureCase& c = GetParam();
    const std::vector<uint32_t> pixels = make_picture(c);
    const std::vector<uint8_t> png = encode_png(pixels, c.width, c.height, c.level);
    ASSERT_FALSE(png.empty());
    int width = 0, height = 0;
    EXPECT_EQ(decode_with_libpng(png, width, height), rgb_of(pixels));
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
}

INSTANTIATE_TEST_SUITE_P(Batch, PngPictures,
                         ::testing::Values(PictureCase{"thumbnail_fast", 256, 256, 1, false},
                                           PictureCase{"odd_size_fast", 17, 33, 1, false},
                                           PictureCase{"narrower_than_a_step", 3, 5, 0, true},
                                           PictureCase{"one_step_and_a_pixel", 5, 4, 0, true},
                                           PictureCase{"noise_fast", 64, 48, 1, true},
                                           PictureCase{"noise_fastest", 64, 48, 0, true},
                                           PictureCase{"noise_smallest", 64, 48, most_png_level, true},
                                           PictureCase{"one_row_smallest", 300, 1, most_png_level, false}),
                         [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

TEST(PngEncoder, FastLevelShrinksAThumbnail) {
    const PictureCase c{"thumbnail", 256, 256, batch_png_level, false};
    // The raw RGB is 196608 bytes, so the file must stay below 9830, a twentieth of it.
    EXPECT_LT(encode_png(make_picture(c), c.width, c.height).size(), std::size_t{256} * 256 * 3 / 20);
}

// The filter four pixels a step writes the rows of one pixel a step, so the files are the same
// bytes with and without SSSE3, at every width around the steps.
TEST(PngEncoder, FourLaneFilterWritesTheOneLaneFiltersBytes) {
    if (widest_filter_lanes() != FilterLanes::four) GTEST_SKIP() << "this processor has no SSSE3";
    for (int width : {1, 4, 5, 6, 8, 9, 13, 256}) {
        const PictureCase c{"widths", width, 7, 0, true};
        const std::vector<uint32_t> pixels = make_picture(c);
        // Two encoders, so that the second run cannot touch the bytes and rows kept from the
        // first.
        PngEncoder one = make_png_encoder(), four = make_png_encoder();
        one.lanes = FilterLanes::one;
        four.lanes = FilterLanes::four;
        const std::span<const uint8_t> a = encode_png(one, pixels, c.width, c.height);
        const std::span<const uint8_t> b = encode_png(four, pixels, c.width, c.height);
        EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << "width " << width;
        EXPECT_TRUE(one.rows == four.rows) << "width " << width;
    }
}

}  // namespace
}  // namespace veltrana::batch
