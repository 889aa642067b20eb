// A machine in the unchained mode with the span buffer taken, drawing into
// page 0, and ways to read the pages back from the planes.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "emu/adapter.h"
#include "emu/machine.h"
#include "raster/polygon.h"
#include "vga/mode.h"

namespace raster_test {

constexpr dieroll::ClipWindow full_window = {0, 0, 320, 240};

// The planes store the four pixels of one byte address side by side, so a
// page's pixels are one linear run in the model's memory.
inline uint32_t page_base(uint16_t segment) { return (static_cast<uint32_t>(segment) - 0xA000u) * 16u * 4u; }

inline uint8_t pixel(uint16_t segment, int x, int y) {
    const uint32_t page_offset = (static_cast<uint32_t>(segment) - 0xA000u) * 16u;
    return host::plane_byte(x & 3, static_cast<uint16_t>(page_offset + y * 80 + x / 4));
}

class RasterTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::machine_start(host::MachineSettings{}, nullptr);
        dieroll::set_mode_x();
        dieroll::alloc_span_buffer();
        ASSERT_NE(dieroll::span_list.entries, nullptr);
    }
    void TearDown() override { dieroll::free_span_buffer(); }

    static void fill_memory(uint8_t value) { std::memset(host::adapter.memory, value, sizeof host::adapter.memory); }
};

}  // namespace raster_test
