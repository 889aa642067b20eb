// What the DOS host's files share: the DOS and BIOS services they call, and
// the host's own bookkeeping that the PC interface and the run-time feed.
#pragma once
#include <cstdint>

namespace dos {

// Port and memory access for the host's own use; the program goes through
// the PC interface, which adds the host's watch on the retrace.
inline uint8_t in_byte(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
    return value;
}
inline void out_byte(uint16_t port, uint8_t value) { asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port)); }
inline uint8_t far_byte(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%k2), %b0"
                 : "=q"(value)
                 : "r"(segment), "r"(static_cast<uint32_t>(offset)));
    return value;
}

// DOS files (int 21h). Text written to the standard handles gets CR LF.
constexpr uint16_t standard_output = 1, standard_error = 2;
int create_file(const char* path);  // a handle, or -1
bool write_file(int handle, const void* bytes, uint16_t count);
bool close_file(int handle);
void write_text(int handle, const char* text);
[[noreturn]] void terminate(uint8_t status);

// Timer ticks since midnight as the BIOS counts them, 1193182 / 65536 a second.
uint32_t bios_ticks();
void set_text_mode();

// The heap runs from the end of the BSS to stack_limit (runtime.cpp).
void start_heap(uint16_t stack_limit);

// The host's bookkeeping (host.cpp).
void start_address_written();           // the program wrote CRTC 0Ch or 0Dh
void input_status_read(uint8_t value);  // the program read Input Status 1
bool scripted_key_waiting();
int take_scripted_key();
bool fixed_seed(uint32_t* seed);
bool finish_run();  // writes the host's files; false on a failure

}  // namespace dos
