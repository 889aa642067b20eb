// Rectangle fill and latch copy, four pixels per byte access. Rectangles are
// inclusive, clipped to the page (not to clip_window) and widened to whole
// 4-pixel column groups.
#pragma once
#include <cstdint>

namespace dieroll {

void fill_rect(uint16_t segment, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
// Copies the rectangle from one page to the same place in another through
// the latches; leaves the Bit Mask at 0xFF on every way out.
void copy_rect(uint16_t src_segment, uint16_t dst_segment, int16_t x1, int16_t y1, int16_t x2, int16_t y2);

}  // namespace dieroll
