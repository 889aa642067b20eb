// The VGA's I/O ports and register indices, as every routine that talks to
// the adapter names them: the program's drawing code and the adapter model.
#pragma once
#include <cstdint>

namespace host {

constexpr uint16_t misc_output = 0x3C2;      // Miscellaneous Output, write
constexpr uint16_t sequencer_index = 0x3C4;  // index 2: Map Mask, 4: Memory Mode, 0: Reset
constexpr uint16_t sequencer_data = 0x3C5;
constexpr uint16_t dac_read_index = 0x3C7;
constexpr uint16_t dac_write_index = 0x3C8;
constexpr uint16_t dac_data = 0x3C9;
constexpr uint16_t misc_output_read = 0x3CC;  // Miscellaneous Output, read
constexpr uint16_t graphics_index = 0x3CE;    // index 8: Bit Mask
constexpr uint16_t graphics_data = 0x3CF;
constexpr uint16_t crtc_index = 0x3D4;
constexpr uint16_t crtc_data = 0x3D5;
constexpr uint16_t input_status_1 = 0x3DA;  // bit 0: display disabled, bit 3: vertical retrace

constexpr uint8_t map_mask_register = 2;
constexpr uint8_t memory_mode_register = 4;
constexpr uint8_t bit_mask_register = 8;

}  // namespace host

namespace dieroll {
using host::bit_mask_register;
using host::crtc_data;
using host::crtc_index;
using host::dac_data;
using host::dac_read_index;
using host::dac_write_index;
using host::graphics_data;
using host::graphics_index;
using host::input_status_1;
using host::map_mask_register;
using host::memory_mode_register;
using host::misc_output;
using host::sequencer_data;
using host::sequencer_index;
}  // namespace dieroll
