// The host's command-line options: every argument that begins with "--"
// belongs to the host; a lone "--" ends them. The rest goes to the program.
#pragma once
#include <cstdint>
#include <span>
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
    int record_scale = 1;
    bool stats = false;
    bool study = false;
    std::string study_log;
    uint8_t display_code = 0x08;
    uint64_t heap_limit = UINT64_MAX;
    bool help = false;
    bool version = false;
    std::vector<std::string> program_args;  // what the program's main sees after its name
};

// One option: the parser, --help and the manual read the same table.
struct OptionRow {
    const char* name;   // without the leading "--"
    const char* value;  // placeholder of its value, or nullptr for a flag
    const char* help;
};
std::span<const OptionRow> option_rows();

// What --help and the manual say besides the tables, lines wrapped.
struct HelpProse {
    const char* summary;        // one line
    const char* size;           // the program's argument
    const char* keys;           // before the table of host keys
    const char* terminal_keys;  // after it
    const char* colours;        // how the terminal display chooses its colours
};
const HelpProse& help_prose();

// Parses argv[1..argc-1]. On a bad option returns false with a one-line
// message naming it.
bool parse_host_options(int argc, char** argv, HostOptions* options, std::string* error);

// The help text: one line per option, from the same table the parser uses.
std::string host_help_text();

// For --version: the optional parts this build has, and those it lacks.
std::string built_parts_text();

}  // namespace host
