#pragma once
// The 8 x 16 glyph renderer over the embedded glyph sheet.
#include <cstdint>

namespace veltrana {

// The sheet as stored: a 1-bit bitmap file of 128 x 256 pixels, 62-byte header first.
extern const uint8_t glyph_sheet_bitmap[62 + 256 * 16];

// True where glyph `c` has ink at (column, row).
bool glyph_ink(unsigned char c, int column, int row);

// White text with its top-left corner at (x, y); no clipping, callers keep it inside.
void draw_text(int x, int y, uint32_t* image, int image_width, const char* text);

// Black on white, every glyph cell painted: the look of the system text of a default context.
void draw_text_on_white(int x, int y, uint32_t* image, int image_width, const char* text);

}  // namespace veltrana
