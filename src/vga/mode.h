// The unchained 320 x 240 mode, its pages and the page flip.
//
// Pixel (x, y) of a page is plane x mod 4 of byte y * 80 + x / 4 of the
// page's segment. Pages 0 and 1 are shown in turn; the label page is never
// shown and only serves as a source for latch copies.
#pragma once
#include <cstdint>

namespace dieroll {

struct PageSet {
    uint16_t start_address[2];  // CRTC start address, indexed by shown_page
    uint16_t segment[2];        // indexed by draw_page or shown_page
    uint16_t page_segment[2];   // the same, for callers that name a page by number
    uint16_t label_segment;
};

struct ClipWindow {
    int16_t x_min, y_min, x_max, y_max;
};

extern const PageSet page_set;
extern uint16_t draw_page;
extern uint16_t shown_page;
extern uint16_t draw_segment;
extern ClipWindow clip_window;

// The planes of a byte from pixel x mod 4 to its right end, and from its
// left end to pixel x mod 4: the Map Mask of a horizontal run's end bytes.
inline constexpr uint8_t left_end_mask[4] = {0x0F, 0x0E, 0x0C, 0x08};
inline constexpr uint8_t right_end_mask[4] = {0x01, 0x03, 0x07, 0x0F};

constexpr int screen_width = 320;
constexpr int screen_height = 240;
constexpr int row_bytes = 80;

void set_mode_x();
// Shows the page at start_address; returns at the start of a vertical retrace.
void show_page(uint16_t start_address);
// Swaps the roles of the two pages and shows the one just drawn.
void flip_pages();

}  // namespace dieroll
