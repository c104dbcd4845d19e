#include "pipeline/image_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "platform/memory.h"
#include "scene/surface_maps.h"

namespace veltrana {
namespace {

// An aligned frame of exactly width x height pixels, so any read past its end is caught.
struct Frame {
    int width, height;
    Block<uint32_t> pixels;

    Frame(int w, int h) : width(w), height(h) { EXPECT_TRUE(allocate_block(pixels, std::size_t(w) * h)); }
    uint32_t* row(int r) const { return pixels.data() + std::size_t(r) * width; }
    uint32_t& at(int r, int c) const { return row(r)[c]; }
    void fill(uint32_t value) const { std::fill(pixels.begin(), pixels.end(), value); }
    void fill_row(int r, uint32_t value) const { std::fill(row(r), row(r) + width, value); }
    void blur(unsigned passes = 1) const { motion_blur(pixels.data(), width, height, passes); }
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out(std::size_t(width) * height * 4);
        std::memcpy(out.data(), pixels.data(), out.size());
        return out;
    }
};

uint8_t rounding_average(uint8_t p, uint8_t q) { return uint8_t((p + q + 1) / 2); }

// One pass byte by byte in memory order; neighbours 16 bytes away are the pixels four places left and right.
void reference_blur(std::vector<uint8_t>& b, int width, int height) {
    if (height < 3) return;
    const std::size_t row = std::size_t(width) * 4;
    std::fill_n(b.begin(), row, 0);
    for (std::size_t j = row; j + 3 * row <= std::size_t(height) * row; ++j) {
        int vertical = rounding_average(b[j + row], b[j - row]);
        int horizontal = rounding_average(b[j - 16], b[j + 16]);
        b[j] = uint8_t(std::max(rounding_average(uint8_t(vertical), uint8_t(horizontal)) - 1, 0));
    }
    std::fill_n(b.begin() + std::ptrdiff_t((height - 3) * row), row, 0);
}

TEST(MotionBlur, MatchesByteReferenceOnRandomImages) {
    struct Size { int width, height; unsigned passes; };
    const Size sizes[] = {{4, 3, 1}, {4, 4, 2}, {4, 5, 1}, {8, 7, 3}, {16, 16, 1}, {36, 23, 2}, {100, 37, 4}};
    std::mt19937 generator(12345);
    for (const Size& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height << ", " << size.passes << " passes");
        Frame frame(size.width, size.height);
        for (uint32_t& pixel : frame.pixels) pixel = generator();
        std::vector<uint8_t> expected = frame.bytes();
        for (unsigned pass = 0; pass < size.passes; ++pass) reference_blur(expected, size.width, size.height);
        frame.blur(size.passes);
        EXPECT_EQ(frame.bytes(), expected);
    }
}

TEST(MotionBlur, ClearsRowZeroAndRowHMinus3AndKeepsTheLastTwoRows) {
    Frame frame(12, 9);
    frame.fill(0x80402010);
    frame.fill_row(7, 0x01020304);
    frame.fill_row(8, 0xFFEEDDCC);
    frame.blur();
    for (int c = 0; c < frame.width; ++c) {
        EXPECT_EQ(frame.at(0, c), 0u);
        EXPECT_EQ(frame.at(6, c), 0u);
        EXPECT_EQ(frame.at(7, c), 0x01020304u);
        EXPECT_EQ(frame.at(8, c), 0xFFEEDDCCu);
    }
}

TEST(MotionBlur, FramesBelowThreeRowsAreLeftAlone) {
    for (int height : {1, 2}) {
        Frame frame(8, height);
        frame.fill(0x11223344);
        frame.blur(3);
        for (uint32_t pixel : frame.pixels) EXPECT_EQ(pixel, 0x11223344u) << height << " rows";
    }
}

// With one group per row, a group's left and upper neighbours are both the filtered group of
// the row before, its right and lower ones both the next row's. Row 1 = (2v + 1 + 1) / 2 - 1 = v,
// so row 2 sees v on all four sides; an unfiltered upper neighbour (2v + 1) would give more.
TEST(MotionBlur, PixelWithAllFourNeighboursAtVBecomesVMinusOne) {
    struct Case { uint32_t v, expected; };
    const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {50, 49}, {127, 126}};
    for (const Case& c : cases) {
        Frame frame(4, 6);
        frame.fill_row(2, (2 * c.v + 1) * 0x01010101u);
        frame.fill_row(3, c.v * 0x01010101u);
        frame.blur();
        EXPECT_EQ(frame.at(1, 0), c.v * 0x01010101u) << "v = " << c.v;
        for (int col = 0; col < 4; ++col) EXPECT_EQ(frame.at(2, col), c.expected * 0x01010101u) << "v = " << c.v;
    }
}

// The cleared top row reaches every row through the in-place order, so the inside of a uniform
// frame settles at a loss of 2 per frame; every byte only falls, stops at 0 and never wraps.
TEST(MotionBlur, UniformFrameFadesToBlackWithoutWrapping) {
    const uint8_t start[4] = {200, 7, 1, 100};
    uint32_t word;
    std::memcpy(&word, start, 4);
    Frame frame(64, 48);
    frame.fill(word);
    const std::size_t filtered_bytes = std::size_t(frame.width) * 4 * (frame.height - 3);
    for (int n = 1; n <= 120; ++n) {
        std::vector<uint8_t> before = frame.bytes();
        frame.blur();
        std::vector<uint8_t> after = frame.bytes();
        for (std::size_t j = 0; j < filtered_bytes; ++j) ASSERT_LE(after[j], before[j]) << "frame " << n;
        if (n <= 5) {
            for (int channel = 0; channel < 4; ++channel) {
                int expected = std::max(start[channel] - 2 * n, 0);
                EXPECT_EQ(after[std::size_t(20 * frame.width + 30) * 4 + channel], expected) << "frame " << n;
            }
        }
    }
    std::vector<uint8_t> faded = frame.bytes();
    EXPECT_TRUE(std::all_of(faded.begin(), faded.begin() + std::ptrdiff_t(filtered_bytes), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(frame.at(frame.height - 1, 0), word);
}

std::vector<uint32_t> numbered_texture() {
    std::vector<uint32_t> texture(map_texels);
    for (int i = 0; i < map_texels; ++i) texture[i] = uint32_t(i) * 2654435761u;
    return texture;
}

// Rows first, then columns, each on the result of the step before.
std::vector<uint32_t> reference_scroll(const std::vector<uint32_t>& texture, int dx, int dy) {
    auto at = [](int r, int c) { return std::size_t(r) * map_size + c; };
    auto inside = [](int i) { return i >= 0 && i < map_size; };
    std::vector<uint32_t> rows = texture;
    for (int r = 0; r < map_size; ++r)
        for (int c = 0; c < map_size; ++c)
            if (inside(r + dy)) rows[at(r, c)] = texture[at(r + dy, c)];
    std::vector<uint32_t> result = rows;
    for (int r = 0; r < map_size; ++r)
        for (int c = 0; c < map_size; ++c)
            if (inside(c + dx)) result[at(r, c)] = rows[at(r, c + dx)];
    return result;
}

TEST(ScrollTexture, MatchesPerTexelReference) {
    struct Offset { int dx, dy; };
    const Offset offsets[] = {{0, 0}, {3, -2}, {-5, 0}, {600, 0}, {0, -512}, {511, 1}, {-511, 0}, {512, -600}, {-7, 9}};
    const std::vector<uint32_t> original = numbered_texture();
    for (const Offset& o : offsets) {
        std::vector<uint32_t> texture = original;
        scroll_texture(texture, o.dx, o.dy);
        EXPECT_TRUE(texture == reference_scroll(original, o.dx, o.dy)) << "(" << o.dx << ", " << o.dy << ")";
    }
}

TEST(ScrollTexture, OneRowUpLeavesTheLastTwoRowsEqual) {
    const std::vector<uint32_t> original = numbered_texture();
    std::vector<uint32_t> texture = original;
    scroll_texture(texture, 0, 1);
    auto row = [&](const std::vector<uint32_t>& t, int r) {
        return std::vector<uint32_t>(t.begin() + r * map_size, t.begin() + (r + 1) * map_size);
    };
    EXPECT_EQ(row(texture, 0), row(original, 1));
    EXPECT_EQ(row(texture, 510), row(original, 511));
    EXPECT_EQ(row(texture, 511), row(original, 511));
}

}  // namespace
}  // namespace veltrana
