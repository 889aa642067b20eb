// Loading the program: its variables (those defined with DIEROLL_STATE) as a
// freshly loaded program has them.
#pragma once
#include <cstddef>

namespace host {

// Copies the load-time image back over the program's variables. The image
// is taken as the process starts, before anything runs.
void load_program();

// The extent of the program's variables, for tests and tools.
struct ProgramImage {
    unsigned char* first;
    size_t size;
};
ProgramImage program_variables();

}  // namespace host
