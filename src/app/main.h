// The program's entry and run sequence.
#pragma once
#include <cstdint>

namespace dieroll {

extern int16_t die_size;

int main(int argc, char** argv);
int is_vga_present();
// The die size from the first argument: 12 without one, else clamped to 4..24.
int16_t die_size_from_argument(const char* argument);

}  // namespace dieroll
