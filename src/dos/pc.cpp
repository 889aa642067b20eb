// The PC interface on the real machine: I/O instructions, video memory
// through a segment register, the video BIOS by its interrupt.
#include "pc/pc.h"
#include "dos/dos.h"

namespace host {

namespace {

constexpr uint16_t crtc_index_port = 0x3D4, crtc_data_port = 0x3D5, input_status_port = 0x3DA;
constexpr uint8_t start_high = 0x0C, start_low = 0x0D;

uint8_t crtc_index;  // the last index written, for writes that come as two bytes

}  // namespace

void outp(uint16_t port, uint8_t value) {
    dos::out_byte(port, value);
    if (port == crtc_index_port) crtc_index = value;
    if (port == crtc_data_port && (crtc_index == start_high || crtc_index == start_low)) dos::start_address_written();
}

void outpw(uint16_t port, uint16_t value) {
    asm volatile("outw %w0, %w1" : : "a"(value), "Nd"(port));
    if (port == crtc_index_port) {
        crtc_index = static_cast<uint8_t>(value);
        if (crtc_index == start_high || crtc_index == start_low) dos::start_address_written();
    }
}

uint8_t inp(uint16_t port) {
    const uint8_t value = dos::in_byte(port);
    if (port == input_status_port) dos::input_status_read(value);
    return value;
}

uint8_t peekb(uint16_t segment, uint16_t offset) { return dos::far_byte(segment, offset); }

void pokeb(uint16_t segment, uint16_t offset, uint8_t value) {
    asm volatile("movw %w0, %%fs\n\tmovb %b2, %%fs:(%k1)"
                 :
                 : "r"(segment), "r"(static_cast<uint32_t>(offset)), "q"(value)
                 : "memory");
}

void fill_bytes(uint16_t segment, uint16_t offset, uint8_t value, uint16_t count) {
    // REP STOSB with 16-bit DI and CX, as the caller expects: the offset wraps
    // inside the segment. ES is the program's own everywhere else.
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep stosb\n\tpopw %%es"
                 : "+D"(offset), "+c"(count)
                 : "a"(value), "r"(segment)
                 : "memory");
}

void video_bios(Registers* regs) {
    // A BIOS may use any register; only the four given back are kept.
    uint32_t ax = regs->ax, bx = regs->bx, cx = regs->cx, dx = regs->dx;
    asm volatile("pushl %%ebp\n\tpushw %%es\n\tint $0x10\n\tpopw %%es\n\tpopl %%ebp"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
                 :
                 : "esi", "edi", "memory", "cc");
    regs->ax = static_cast<uint16_t>(ax);
    regs->bx = static_cast<uint16_t>(bx);
    regs->cx = static_cast<uint16_t>(cx);
    regs->dx = static_cast<uint16_t>(dx);
}

}  // namespace host
