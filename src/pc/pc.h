// The PC as the program sees it: I/O ports, the video memory window and the
// video BIOS. The program reaches the display adapter only through these
// calls, exactly as it would on the real machine; the host decides what
// stands behind them.
#pragma once
#include <cstdint>

namespace host {

// I/O ports. outpw writes the low byte to port and the high byte to port + 1,
// as a 16-bit OUT to an index/data pair does.
void outp(uint16_t port, uint8_t value);
void outpw(uint16_t port, uint16_t value);
uint8_t inp(uint16_t port);

// Real-mode memory, addressed by segment and offset. Only the video window
// (linear 0xA0000..0xAFFFF) is backed; other writes are dropped and other
// reads give 0xFF. A read of video memory loads the adapter's latches.
uint8_t peekb(uint16_t segment, uint16_t offset);
void pokeb(uint16_t segment, uint16_t offset, uint8_t value);
// count processor byte writes of value from segment:offset upwards (REP STOSB).
void fill_bytes(uint16_t segment, uint16_t offset, uint8_t value, uint16_t count);

// The registers a software interrupt takes and gives back.
struct Registers {
    uint16_t ax, bx, cx, dx;
};
// INT 10h, the video BIOS: AX=0013h and AX=0003h set a mode, AX=1A00h reads
// the display combination code (AL=1Ah, BL = active display).
void video_bios(Registers* regs);

}  // namespace host

namespace dieroll {
using host::fill_bytes;
using host::inp;
using host::outp;
using host::outpw;
using host::peekb;
using host::pokeb;
using host::Registers;
using host::video_bios;
}  // namespace dieroll
