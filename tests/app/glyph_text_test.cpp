/*
 * Checks the glyph sheet and the two functions that paint text with it. The sheet tests read the
 * bitmap's header and bits directly and compare them with glyph_ink; the drawing tests then take
 * glyph_ink as the reference for each pixel. Painted pixels are told from untouched ones by a
 * background that is neither black nor white.
 */
#include "app/glyph_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace veltrana {
namespace {

constexpr int image_width = 96;
constexpr int image_height = 24;
constexpr uint32_t background = 0x123456;
constexpr uint32_t white = 0xFFFFFF;

struct Image {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(image_width * image_height, background);
    uint32_t at(int x, int y) const { return pixels[y * image_width + x]; }
};

uint32_t read_u32(int offset) {
    uint32_t value;
    // Copied bytewise because header fields such as the one at offset 2 are not aligned for a
    // 32-bit read. The values come out right on a little-endian machine, the byte order of BMP
    // files.
    std::memcpy(&value, glyph_sheet_bitmap + offset, sizeof value);
    return value;
}

uint16_t read_u16(int offset) {
    uint16_t value;
    std::memcpy(&value, glyph_sheet_bitmap + offset, sizeof value);
    return value;
}

int ink_in_column(unsigned char c, int column) {
    int count = 0;
    for (int row = 0; row < 16; ++row) count += glyph_ink(c, column, row);
    return count;
}

int ink_in_row(unsigned char c, int row) {
    int count = 0;
    for (int column = 0; column < 8; ++column) count += glyph_ink(c, column, row);
    return count;
}

TEST(GlyphSheet, IsA128By256OneBitBitmapWithABlackWhitePalette) {
    EXPECT_EQ(glyph_sheet_bitmap[0], 'B');
    EXPECT_EQ(glyph_sheet_bitmap[1], 'M');
    // 62 is 14 bytes of file header, 40 of information header and 8 of palette. A row of 128
    // one-bit pixels takes 16 bytes, already a multiple of four, so there is no row padding.
    EXPECT_EQ(read_u32(2), 62u + 256 * 16);  // file size
    EXPECT_EQ(read_u32(10), 62u);            // pixel data offset
    EXPECT_EQ(read_u32(14), 40u);            // information header size
    EXPECT_EQ(read_u32(18), 128u);           // width
    EXPECT_EQ(read_u32(22), 256u);           // height
    EXPECT_EQ(read_u16(26), 1);              // planes
    EXPECT_EQ(read_u16(28), 1);              // bits per pixel
    EXPECT_EQ(read_u32(30), 0u);             // uncompressed
    EXPECT_EQ(read_u32(54), 0x00000000u);    // palette entry 0: black
    EXPECT_EQ(read_u32(58), 0x00FFFFFFu);    // palette entry 1: white
}

TEST(GlyphSheet, InkIsAZeroBitAtTheStoredOffsetOfTheGlyph) {
    for (int c = 0; c < 256; ++c)
        for (int row = 0; row < 16; ++row) {
            // Each band of 16 codes takes 16 rows of 16 bytes, with the codes stored from right to
            // left. For 'A' (65) row 0 is at 62 + 4 * 256 + 14 = 1100.
            uint8_t stored = glyph_sheet_bitmap[62 + (c / 16) * 256 + (15 - c % 16) + 16 * row];
            // Column 0 is the lowest bit, and ink is a 0 bit because palette entry 0 is black.
            for (int column = 0; column < 8; ++column)
                ASSERT_EQ(glyph_ink(static_cast<unsigned char>(c), column, row), ((stored >> column) & 1) == 0)
                    << "code " << c << " column " << column << " row " << row;
        }
}

TEST(GlyphSheet, GlyphsAreUprightAndUnmirrored) {
    // '|' is one vertical stroke.
    int stroke = -1;
    for (int column = 0; column < 8; ++column)
        if (ink_in_column('|', column) >= 10) stroke = column;
    ASSERT_NE(stroke, -1);
    for (int column = 0; column < 8; ++column) {
        if (column == stroke) continue;
        EXPECT_LE(ink_in_column('|', column), 2) << column;
    }

    // 'L' has its stroke on the left and its foot at the bottom.
    EXPECT_GE(ink_in_column('L', 1), 8);
    int foot_row = -1;
    for (int row = 0; row < 16; ++row)
        if (ink_in_row('L', row) >= 5) foot_row = row;
    // The foot is the lowest row with at least five ink pixels; finding it this far down rules out
    // a sheet read upside down.
    EXPECT_GE(foot_row, 9);
    EXPECT_EQ(ink_in_row('L', 0) + ink_in_row('L', 1), 0);
    // A mirrored 'L' would have its stroke on this side, above the foot.
    for (int row = 0; row < foot_row; ++row) EXPECT_FALSE(glyph_ink('L', 6, row)) << row;

    // '_' only has ink in the lower rows.
    for (int row = 0; row < 10; ++row) EXPECT_EQ(ink_in_row('_', row), 0) << row;
}

TEST(GlyphSheet, CoversPrintableAsciiAndLatin1AndLeavesControlCodesBlank) {
    for (int c = 33; c < 127; ++c) {
        int ink = 0;
        for (int column = 0; column < 8; ++column) ink += ink_in_column(static_cast<unsigned char>(c), column);
        EXPECT_GT(ink, 0) << "code " << c;
    }
    // Samples both control ranges at their ends, and the space, which must be blank too.
    for (unsigned char c : {0, 1, 31, 127, 128, 159, 32}) {
        for (int column = 0; column < 8; ++column) EXPECT_EQ(ink_in_column(c, column), 0) << "code " << int(c);
    }
    EXPECT_GT(ink_in_column(0xE9, 2) + ink_in_column(0xE9, 3), 0);  // e acute
}

TEST(DrawText, SetsOnlyInkPixelsOfTheGlyphCellToWhite) {
    Image image;
    draw_text(5, 3, image.pixels.data(), image_width, "A");
    int ink = 0;
    for (int y = 0; y < image_height; ++y)
        for (int x = 0; x < image_width; ++x) {
            // The cell is 8 by 16 pixels from (5, 3). Testing it first keeps the column and row
            // passed to glyph_ink within range.
            bool in_cell = x >= 5 && x < 13 && y >= 3 && y < 19;
            bool inked = in_cell && glyph_ink('A', x - 5, y - 3);
            ASSERT_EQ(image.at(x, y), inked ? white : background) << x << ", " << y;
            ink += inked;
        }
    // Without this, a blank glyph would pass the pixel comparison.
    EXPECT_GT(ink, 10);
}

TEST(DrawText, AdvancesEightPixelsPerCharacter) {
    Image whole;
    draw_text(2, 4, whole.pixels.data(), image_width, "0123456789");
    Image single;
    const char digits[] = "0123456789";
    for (int i = 0; i < 10; ++i) {
        const char one[2] = {digits[i], '\0'};
        draw_text(2 + 8 * i, 4, single.pixels.data(), image_width, one);
    }
    // Equal images show both the spacing and that a character leaves its neighbours' cells alone.
    EXPECT_EQ(whole.pixels, single.pixels);
    EXPECT_EQ(whole.at(1, 10), background);
    // Ten characters from x = 2 end before 2 + 80 = 82.
    for (int y = 0; y < image_height; ++y)
        for (int x = 82; x < image_width; ++x) ASSERT_EQ(whole.at(x, y), background) << x << ", " << y;
}

TEST(DrawTextOnWhite, PaintsEveryCellBlackOnWhite) {
    Image image;
    draw_text_on_white(1, 2, image.pixels.data(), image_width, "Ab ");
    for (int y = 0; y < image_height; ++y)
        for (int x = 0; x < image_width; ++x) {
            bool in_cells = x >= 1 && x < 25 && y >= 2 && y < 18;
            uint32_t expected = background;
            // x = 9 gives character 1, 'b', at its column 0. The space has no ink, so its whole
            // cell turns white.
            if (in_cells) expected = glyph_ink("Ab "[(x - 1) / 8], (x - 1) % 8, y - 2) ? 0u : white;
            ASSERT_EQ(image.at(x, y), expected) << x << ", " << y;
        }
}

}  // namespace
}  // namespace veltrana
