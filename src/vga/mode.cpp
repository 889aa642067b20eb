#include "vga/mode.h"

#include "pc/pc.h"
#include "pc/ports.h"
#include "pc/state.h"

namespace dieroll {

const PageSet page_set = {
    {0x0000, 0x4B00},
    {0xA000, 0xA4B0},
    {0xA000, 0xA4B0},
    0xA960,
};

DIEROLL_STATE uint16_t draw_page = 0;
DIEROLL_STATE uint16_t shown_page = 0;
DIEROLL_STATE uint16_t draw_segment = 0xA000;
DIEROLL_STATE ClipWindow clip_window = {0, 0, 320, 240};

namespace {

// Index and value of the CRTC writes that turn 400 lines of 200 rows into
// 480 lines of 240 rows, byte mode on.
struct CrtcWrite {
    uint8_t index, value;
};
constexpr CrtcWrite mode_x_crtc[10] = {
    {0x06, 0x0D},  // vertical total
    {0x07, 0x3E},  // overflow
    {0x09, 0x41},  // maximum scan line: every row twice
    {0x10, 0xEA},  // vertical retrace start
    {0x11, 0xAC},  // vertical retrace end (protects 0..7 again)
    {0x12, 0xDF},  // vertical display end
    {0x14, 0x00},  // underline location: doubleword mode off
    {0x15, 0xE7},  // start vertical blanking
    {0x16, 0x06},  // end vertical blanking
    {0x17, 0xE3},  // mode control: byte mode on
};

}  // namespace

void set_mode_x() {
    Registers regs = {0x0013, 0, 0, 0};
    video_bios(&regs);

    outpw(sequencer_index, 0x0604);  // memory mode: chain-4 off
    outpw(sequencer_index, 0x0100);  // synchronous reset
    outp(misc_output, 0xE3);         // 25 MHz dot clock, 480-line sync polarity
    outpw(sequencer_index, 0x0300);  // run again

    outp(crtc_index, 0x11);
    outp(crtc_data, inp(crtc_data) & 0x7F);  // lift the write protection of 0..7
    for (const CrtcWrite& w : mode_x_crtc) outpw(crtc_index, static_cast<uint16_t>(w.index | (w.value << 8)));

    outpw(sequencer_index, 0x0F02);         // map mask: all planes
    fill_bytes(0xA000, 0x0000, 0, 0x8000);  // every byte address, all four planes
    fill_bytes(0xA000, 0x8000, 0, 0x8000);
}

void show_page(uint16_t start_address) {
    while (inp(input_status_1) & 0x01) {}
    outpw(crtc_index, static_cast<uint16_t>(0x0D | ((start_address & 0xFF) << 8)));
    outpw(crtc_index, static_cast<uint16_t>(0x0C | (start_address & 0xFF00)));
    while (!(inp(input_status_1) & 0x08)) {}
}

void flip_pages() {
    uint16_t was_drawn = draw_page;
    draw_page = shown_page;
    shown_page = was_drawn;
    draw_segment = page_set.segment[draw_page];
    show_page(page_set.start_address[shown_page]);
}

}  // namespace dieroll
