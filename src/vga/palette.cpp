#include "vga/palette.h"

#include "pc/pc.h"
#include "pc/ports.h"

namespace dieroll {

// Each call sets the index afresh rather than trusting the DAC's advance
// after three transfers: the other routine may have left it mid-entry.
void set_palette_entry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    outp(dac_write_index, index);
    outp(dac_data, red);
    outp(dac_data, green);
    outp(dac_data, blue);
}

void get_palette_entry(uint8_t index, uint8_t* red, uint8_t* green, uint8_t* blue) {
    outp(dac_read_index, index);
    *red = inp(dac_data);
    *green = inp(dac_data);
    *blue = inp(dac_data);
}

}  // namespace dieroll
