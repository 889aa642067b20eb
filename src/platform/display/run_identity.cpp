/*
 * Holds the run's seed and die size in two file-local values, 0 and 12 until set, and builds both
 * strings from them afresh on each call.
 */
#include "platform/display/run_identity.h"

namespace host {

namespace {
uint32_t run_seed = 0;
long run_size = 12;
}  // namespace

void set_run_identity(uint32_t seed, long size) { run_seed = seed, run_size = size; }

std::string run_title() { return "dieroll - seed " + std::to_string(run_seed) + ", size " + std::to_string(run_size); }

std::string run_file_stem() { return "dieroll-seed" + std::to_string(run_seed) + "-size" + std::to_string(run_size); }

}  // namespace host
