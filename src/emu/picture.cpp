#include "emu/picture.h"

#include <cstring>

#include "emu/adapter.h"

namespace host {

void capture_picture(Picture* picture) {
    const uint8_t* c = adapter.crtc;
    const BeamTiming t = beam_timing();
    int scan_lines_per_row = (c[9] & 0x1F) + 1;
    if (c[9] & 0x80) scan_lines_per_row *= 2;
    int width = static_cast<int>(t.display_dots / 2);  // 256-colour modes: two dots per pixel
    int height = static_cast<int>(t.display_lines) / scan_lines_per_row;
    if (width > max_picture_width) width = max_picture_width;
    if (height > max_picture_height) height = max_picture_height;
    picture->width = width;
    picture->height = height;
    std::memcpy(picture->dac, adapter.dac, sizeof picture->dac);
    picture->dac_version = adapter.dac_version;

    // Address counter units per row, and how a counter value becomes a
    // memory address: byte mode as is, word mode doubled, doubleword mode
    // times four.
    const uint32_t pitch = c[0x13] * 2u;
    const int shift = (c[0x14] & 0x40) ? 2 : (c[0x17] & 0x40) ? 0 : 1;
    const bool chained = chain4();
    for (int y = 0; y < height; ++y) {
        uint8_t* out = &picture->pixels[y * width];
        const uint32_t row = adapter.shown_start + y * pitch;
        if (shift == 0 && !chained && (row & 0xFFFF) + width / 4 <= plane_bytes) {
            std::memcpy(out, &adapter.memory[(row & 0xFFFF) << 2], width);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            uint32_t address = ((row + x / 4) << shift) & 0xFFFF;
            out[x] = adapter.memory[(address << 2) | (x & 3)];
        }
    }
}

}  // namespace host
