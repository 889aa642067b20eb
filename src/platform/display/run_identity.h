// What names this run, so that a run someone liked can be run again: the
// seed and the die size, in the window's title, the terminal's first line
// and the names of screenshots.
#pragma once
#include <cstdint>
#include <string>

namespace host {

void set_run_identity(uint32_t seed, long size);
std::string run_title();      // "dieroll - seed 1234, size 12"
std::string run_file_stem();  // "dieroll-seed1234-size12"

}  // namespace host
