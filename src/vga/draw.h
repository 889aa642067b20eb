// Pixels, lines and text in the built-in font, into draw_segment, clipped to
// clip_window with all four bounds inclusive. A window reaching past the page
// (the initial one allows x = 320 and y = 240) is narrowed to the page, so
// nothing lands in the next row or the next page.
#pragma once
#include <cstdint>

namespace dieroll {

// Glyphs for codes 32..127, five column bytes each; bit k is k rows above
// the baseline.
extern const uint8_t font_glyphs[96][5];

void put_pixel(int16_t x, int16_t y, uint8_t colour);
void draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
// y is the baseline row; shadow_offset 0 draws no shadow. Codes without a
// glyph (below 32, above 127) leave their 4-pixel cell empty.
void draw_text(int16_t x, int16_t y, const char* text, uint8_t colour, uint8_t shadow_colour, int16_t shadow_offset);

}  // namespace dieroll
