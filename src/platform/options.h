// The host's command-line options: every argument that begins with "--"
// belongs to the host; a lone "--" ends them. The rest goes to the program.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "emu/clock.h"
#include "platform/display/table.h"

namespace host {

struct HostOptions {
    DisplaySettings display;
    bool clock_given = false;
    ClockMode clock = ClockMode::virtual_time;
    bool seed_given = false;
    uint32_t seed = 0;
    std::vector<uint64_t> press_after;
    std::string dump_dir;
    std::string record_file;
    std::string hash_file;
    int record_every = 2;  // record every N-th refresh
    bool stats = false;
    bool study = false;
    std::string study_log;
    uint8_t display_code = 0x08;
    uint64_t heap_limit = UINT64_MAX;
    bool help = false;
    bool version = false;
    std::vector<std::string> program_args;  // what the program's main sees after its name
};

// Parses argv[1..argc-1]. On a bad option returns false with a one-line
// message naming it.
bool parse_host_options(int argc, char** argv, HostOptions* options, std::string* error);

// The help text: one line per option, from the same table the parser uses.
std::string host_help_text();

}  // namespace host
