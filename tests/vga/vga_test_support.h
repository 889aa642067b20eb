// Shared set-up and plane read-back for the drawing tests.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "emu/adapter.h"
#include "emu/machine.h"
#include "vga/mode.h"

namespace vga_test {

using Pixel = std::pair<int, int>;  // x, y
using PixelList = std::vector<Pixel>;

constexpr uint32_t page_bytes = 80 * 240;

inline uint32_t page_base(uint16_t segment) { return (segment - 0xA000u) * 16u; }

inline uint8_t& page_pixel(uint16_t segment, int x, int y) {
    return host::adapter.memory[((page_base(segment) + y * 80u + x / 4u) << 2) | (x & 3)];
}

// Every nonzero pixel of the page, row by row.
inline PixelList drawn_pixels(uint16_t segment) {
    PixelList pixels;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            if (page_pixel(segment, x, y) != 0) pixels.push_back({x, y});
    return pixels;
}

// Nonzero bytes of video memory outside the page at segment.
inline int nonzero_outside(uint16_t segment) {
    const uint32_t first = page_base(segment) << 2, last = (page_base(segment) + page_bytes) << 2;
    int count = 0;
    for (uint32_t i = 0; i < sizeof host::adapter.memory; ++i)
        if ((i < first || i >= last) && host::adapter.memory[i] != 0) ++count;
    return count;
}

inline PixelList sorted_by_row(PixelList pixels) {
    std::sort(pixels.begin(), pixels.end(), [](const Pixel& a, const Pixel& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    return pixels;
}

// 320 x 240 mode with memory clear, drawing into page 0 through the initial
// clip window.
class VgaTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::machine_start(host::MachineSettings{}, nullptr);
        dieroll::set_mode_x();
    }
};

}  // namespace vga_test
