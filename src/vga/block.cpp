#include "vga/block.h"

#include "pc/pc.h"
#include "pc/ports.h"
#include "vga/mode.h"

namespace dieroll {

namespace {

// A rectangle clipped to the page, in whole column groups.
struct GroupRect {
    int16_t first_group, width;  // byte addresses per row
    int16_t top, bottom;         // inclusive rows
};

// Clips (x1, y1)-(x2, y2) to the page; false when nothing is left.
bool clip_to_page(int16_t x1, int16_t y1, int16_t x2, int16_t y2, GroupRect* rect) {
    if (x2 < 0) return false;
    if (x2 > screen_width - 1) x2 = screen_width - 1;
    if (x1 > screen_width - 1) return false;
    if (x1 < 0) x1 = 0;
    const int16_t g1 = static_cast<int16_t>(x1 / 4);
    const int16_t g2 = static_cast<int16_t>(x2 / 4);
    if (g2 < g1) return false;
    if (y2 < 0) return false;
    if (y2 > screen_height - 1) y2 = screen_height - 1;
    if (y1 > screen_height - 1) return false;
    if (y1 < 0) y1 = 0;
    if (y2 < y1) return false;
    rect->first_group = g1;
    rect->width = static_cast<int16_t>(g2 - g1 + 1);
    rect->top = y1;
    rect->bottom = y2;
    return true;
}

uint16_t row_start(const GroupRect& rect, int16_t y) { return static_cast<uint16_t>(y * row_bytes + rect.first_group); }

}  // namespace

void fill_rect(uint16_t segment, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    GroupRect rect;
    if (!clip_to_page(x1, y1, x2, y2, &rect)) return;
    outpw(sequencer_index, 0xFF02);  // map mask: all planes, four pixels per byte
    const uint16_t width = static_cast<uint16_t>(rect.width);
    for (int16_t y = rect.top; y <= rect.bottom; ++y) fill_bytes(segment, row_start(rect, y), colour, width);
}

void copy_rect(uint16_t src_segment, uint16_t dst_segment, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    outpw(graphics_index, 0x0008);   // bit mask 0: every written bit comes from the latches
    outpw(sequencer_index, 0x0F02);  // map mask: all planes
    GroupRect rect;
    if (clip_to_page(x1, y1, x2, y2, &rect)) {
        for (int16_t y = rect.top; y <= rect.bottom; ++y) {
            uint16_t offset = row_start(rect, y);
            for (int16_t g = 0; g < rect.width; ++g, ++offset) {
                peekb(src_segment, offset);  // loads the four latches
                pokeb(dst_segment, offset, 0);
            }
        }
    }
    outp(graphics_data, 0xFF);  // the index port still selects the bit mask
}

}  // namespace dieroll
