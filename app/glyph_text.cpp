#include "app/glyph_text.h"

#include <cassert>

namespace veltrana {

namespace {

constexpr int glyph_width = 8;
constexpr int glyph_height = 16;
constexpr int sheet_header_bytes = 62;
constexpr int sheet_row_bytes = 16;
constexpr uint32_t white = 0xFFFFFF;
constexpr uint32_t black = 0x000000;

// The sheet is stored turned by half a turn: glyph rows run down the stored rows, columns LSB first.
const uint8_t* glyph_rows(unsigned char c) {
    return glyph_sheet_bitmap + sheet_header_bytes + (c / 16) * 256 + (15 - c % 16);
}

// Ink bits of one glyph row, bit k = column k.
unsigned ink_bits(const uint8_t* rows, int row) { return ~rows[sheet_row_bytes * row] & 0xFFu; }

}  // namespace

bool glyph_ink(unsigned char c, int column, int row) {
    assert(column >= 0 && column < glyph_width && row >= 0 && row < glyph_height);
    return (ink_bits(glyph_rows(c), row) >> column) & 1u;
}

namespace {

// Ink in white, or black ink on a white cell when the cell is painted too.
void draw_glyphs(int x, int y, uint32_t* image, int image_width, const char* text, bool paint_cell) {
    for (; *text != '\0'; ++text, x += glyph_width) {
        const uint8_t* rows = glyph_rows(static_cast<unsigned char>(*text));
        for (int row = 0; row < glyph_height; ++row) {
            uint32_t* target = image + (y + row) * image_width + x;
            unsigned bits = ink_bits(rows, row);
            for (int column = 0; column < glyph_width; ++column) {
                bool ink = (bits >> column) & 1u;
                if (paint_cell) target[column] = ink ? black : white;
                else if (ink) target[column] = white;
            }
        }
    }
}

}  // namespace

void draw_text(int x, int y, uint32_t* image, int image_width, const char* text) {
    draw_glyphs(x, y, image, image_width, text, false);
}

void draw_text_on_white(int x, int y, uint32_t* image, int image_width, const char* text) {
    draw_glyphs(x, y, image, image_width, text, true);
}

}  // namespace veltrana
