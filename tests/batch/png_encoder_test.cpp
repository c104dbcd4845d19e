#include <gtest/gtest.h>
#include <png.h>

#include <random>

#include "batch/png_encoder.h"

namespace veltrana::batch {
namespace {

// What libpng reads back from a PNG in memory, as RGB bytes; empty when it refuses it.
std::vector<uint8_t> decode_with_libpng(const std::vector<uint8_t>& png, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return rgb;
}

struct PictureCase {
    const char* name;
    int width, height, level;
    bool noise;  // random bytes, which deflate cannot shrink; otherwise a dark picture with a square
};

std::ostream& operator<<(std::ostream& out, const PictureCase& c) { return out << c.name; }

std::vector<uint8_t> make_picture(const PictureCase& c) {
    std::vector<uint8_t> rgb(static_cast<std::size_t>(c.width) * c.height * 3);
    std::mt19937 generator(7);
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        const std::size_t pixel = i / 3, x = pixel % c.width, y = pixel / c.width;
        const bool square = x > 4 && x < 12 && y > 4 && y < 12;
        rgb[i] = c.noise ? static_cast<uint8_t>(generator()) : square ? static_cast<uint8_t>(40 * (i % 3) + 60) : 0;
    }
    return rgb;
}

class PngPictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PngPictures, ReadBackByLibpngPixelForPixel) {
    const PictureCase& c = GetParam();
    const std::vector<uint8_t> rgb = make_picture(c);
    const std::vector<uint8_t> png = encode_png(rgb, c.width, c.height, c.level);
    ASSERT_FALSE(png.empty());
    int width = 0, height = 0;
    EXPECT_EQ(decode_with_libpng(png, width, height), rgb);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
}

INSTANTIATE_TEST_SUITE_P(Batch, PngPictures,
                         ::testing::Values(PictureCase{"thumbnail_fast", 256, 256, 1, false},
                                           PictureCase{"odd_size_fast", 17, 33, 1, false},
                                           PictureCase{"noise_fast", 64, 48, 1, true},
                                           PictureCase{"noise_fastest", 64, 48, 0, true},
                                           PictureCase{"noise_smallest", 64, 48, most_png_level, true},
                                           PictureCase{"one_row_smallest", 300, 1, most_png_level, false}),
                         [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

TEST(PngEncoder, FastLevelShrinksAThumbnail) {
    const PictureCase c{"thumbnail", 256, 256, batch_png_level, false};
    EXPECT_LT(encode_png(make_picture(c), c.width, c.height).size(), std::size_t{256} * 256 * 3 / 20);
}

}  // namespace
}  // namespace veltrana::batch
