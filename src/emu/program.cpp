#include "emu/program.h"

#include <memory>

// The linker gathers the DIEROLL_STATE variables in the section
// dieroll_state and marks its bounds; weak, so that a program without any
// (a test of the host alone) links with both null.
extern "C" {
extern unsigned char __start_dieroll_state[] __attribute__((weak));
extern unsigned char __stop_dieroll_state[] __attribute__((weak));
}

namespace host {

namespace {

size_t state_size() { return static_cast<size_t>(__stop_dieroll_state - __start_dieroll_state); }

// Byte by byte and unchecked: under AddressSanitizer the section may hold the
// padding it puts between variables, which a checked copy would refuse to
// touch. Volatile, so that the loop is not turned into a memcpy call.
__attribute__((no_sanitize("address"))) void copy_bytes(unsigned char* to, const unsigned char* from, size_t size) {
    volatile unsigned char* out = to;
    const volatile unsigned char* in = from;
    for (size_t i = 0; i < size; ++i) out[i] = in[i];
}

std::unique_ptr<unsigned char[]> take_load_image() {
    auto image = std::make_unique<unsigned char[]>(state_size());
    copy_bytes(image.get(), __start_dieroll_state, state_size());
    return image;
}

// Taken during static initialisation: the program's variables are all
// initialised by constants, so they hold their load-time values until a
// run (or a test) first writes them.
const std::unique_ptr<unsigned char[]> load_image = take_load_image();

}  // namespace

void load_program() { copy_bytes(__start_dieroll_state, load_image.get(), state_size()); }

ProgramImage program_variables() { return {__start_dieroll_state, state_size()}; }

}  // namespace host
