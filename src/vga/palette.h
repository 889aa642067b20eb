// The DAC's 256 colour entries, six bits per component.
#pragma once
#include <cstdint>

namespace dieroll {

void set_palette_entry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void get_palette_entry(uint8_t index, uint8_t* red, uint8_t* green, uint8_t* blue);

}  // namespace dieroll
