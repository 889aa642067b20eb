// What the adapter shows: the picture it scans out now, with the DAC it is
// seen through. Displays, recordings and tests all take this one capture.
#pragma once
#include <cstdint>

namespace host {

// The picture as the adapter scans it out now: 8-bit indices, row-major.
constexpr int max_picture_width = 1024;
constexpr int max_picture_height = 512;
struct Picture {
    int width, height;
    uint8_t dac[256][3];
    uint32_t dac_version;
    uint8_t pixels[max_picture_width * max_picture_height];
};
void capture_picture(Picture* picture);

// 6-bit DAC component widened to 8 bits; every output uses this one rule.
constexpr uint8_t widen_dac(uint8_t c) { return static_cast<uint8_t>(((c & 63) << 2) | ((c & 63) >> 4)); }

}  // namespace host
