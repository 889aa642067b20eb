// The VGA's I/O ports, as every routine that talks to the adapter names them.
#pragma once
#include <cstdint>

namespace dieroll {

constexpr uint16_t misc_output = 0x3C2;      // Miscellaneous Output, write
constexpr uint16_t sequencer_index = 0x3C4;  // index 2: Map Mask, 4: Memory Mode, 0: Reset
constexpr uint16_t sequencer_data = 0x3C5;
constexpr uint16_t dac_read_index = 0x3C7;
constexpr uint16_t dac_write_index = 0x3C8;
constexpr uint16_t dac_data = 0x3C9;
constexpr uint16_t graphics_index = 0x3CE;   // index 8: Bit Mask
constexpr uint16_t graphics_data = 0x3CF;
constexpr uint16_t crtc_index = 0x3D4;
constexpr uint16_t crtc_data = 0x3D5;
constexpr uint16_t input_status_1 = 0x3DA;   // bit 0: display disabled, bit 3: vertical retrace

constexpr uint8_t map_mask_register = 2;

}  // namespace dieroll
