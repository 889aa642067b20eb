// DOS and BIOS services the host itself calls.
#include "dos/dos.h"

namespace dos {

int create_file(const char* path) {
    uint16_t ax = 0x3C00;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "c"(0), "d"(path) : "memory");
    // With carry set, AX holds a DOS error code instead of a handle, so the caller gets -1.
    return failed ? -1 : ax;
}

bool write_file(int handle, const void* bytes, uint16_t count) {
    uint16_t ax = 0x4000;
    bool failed;
    asm volatile("int $0x21"
                 : "+a"(ax), "=@ccc"(failed)
                 : "b"(static_cast<uint16_t>(handle)), "c"(count), "d"(bytes)
                 : "memory");
    // On a full disk DOS leaves carry clear and returns a smaller count in AX, so only the
    // comparison catches a short write.
    return !failed && ax == count;
}

bool close_file(int handle) {
    uint16_t ax = 0x3E00;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "b"(static_cast<uint16_t>(handle)) : "memory");
    return !failed;
}

void write_text(int handle, const char* text) {
    static const char line_end[2] = {'\r', '\n'};
    const char* run = text;
    for (;; ++text) {
        if (*text != '\n' && *text != '\0') continue;
        // The text "a\nb" goes out as "a", CR LF, "b"; a failed write does not stop the rest.
        write_file(handle, run, static_cast<uint16_t>(text - run));
        if (*text == '\0') return;
        write_file(handle, line_end, 2);
        run = text + 1;
    }
}

void terminate(uint8_t status) {
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | status)));
    __builtin_unreachable();
}

uint32_t bios_ticks() {
    // The BIOS data area keeps the count at 0040:006C.
    uint32_t ticks;
    // A single 32-bit load, so the timer interrupt cannot change the count between its two halves.
    asm volatile("movw %w1, %%fs\n\tmovl %%fs:0x6C, %0" : "=r"(ticks) : "r"(static_cast<uint16_t>(0x40)));
    return ticks;
}

void set_text_mode() {
    uint16_t ax = 0x0003;
    // A BIOS may change EBP, which can be the frame pointer, so it is saved by hand and not listed
    // as clobbered.
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(ax)
                 :
                 : "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
}

}  // namespace dos
