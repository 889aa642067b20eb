// INT 10h, the few video BIOS functions the program calls.
#include "emu/adapter.h"
#include "emu/machine.h"
#include "pc/pc.h"

namespace host {

void video_bios(Registers* regs) {
    const uint8_t function = static_cast<uint8_t>(regs->ax >> 8);
    const uint8_t argument = static_cast<uint8_t>(regs->ax & 0xFF);
    if (function == 0x00) {
        // Set video mode. Only the two modes the program uses are known;
        // bit 7 (keep memory) is not honoured.
        const uint8_t mode = argument & 0x7F;
        if (mode == 0x13) {
            set_mode_13h();
            machine_mode_changed();
        } else if (mode == 0x03) {
            adapter.graphics = false;
            machine_mode_changed();
        }
        return;
    }
    if (regs->ax == 0x1A00) {
        // Read display combination code. Without it (code 0) the BIOS
        // leaves AL as it was, which callers take as "no VGA".
        if (adapter.display_code != 0) {
            regs->ax = 0x001A;
            regs->bx = adapter.display_code;
        }
    }
}

}  // namespace host
