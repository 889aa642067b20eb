/*
 * Reads the command line into HostOptions and builds the help text. parse_host_options looks each
 * option up in option_table, finds its value and hands both to apply, which checks and stores it.
 * The first error ends the parse with a message and false, and whatever was stored before it
 * stays. The table decides which names exist and whether they take a value, but apply matches the
 * names again, so a new option needs an entry in both.
 */
#include "host/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

struct OptionSpec {
    const char* name;     // without the leading "--"
    const char* value;    // placeholder of its value, or nullptr for a flag
    const char* help;
};

// The one table of options: the parser and --help both read it.
const OptionSpec option_table[] = {
    {"display", "KIND", "where to show the picture: window, terminal or none (see below)"},
    {"clock", "KIND", "real or virtual time (default: real with a display, virtual with none)"},
    {"seed", "N", "seed the generator with N instead of the time of day"},
    {"press-after", "N", "press the space bar right after the N-th frame shown (may be repeated)"},
    {"dump", "DIR", "write every frame shown as DIR/frame-NNNNNN.png (indexed, DAC palette)"},
    {"record", "FILE.gif", "record what is shown as an animated GIF, written as the run goes"},
    {"record-every", "N", "record every N-th refresh: 2 (default; players keep its timing) or 1 (all)"},
    {"hash-frames", "FILE", "write a hash of every frame shown (8-bit picture and DAC), one a line"},
    {"stats", nullptr, "print frame and timing figures on standard error at the end"},
    {"scale", "N", "window: scale the 320 x 240 picture by N (default: the largest that fits)"},
    {"fullscreen", nullptr, "window: start full-screen"},
    {"vga", "KIND", "what the video BIOS reports: colour (default), mono or none"},
    {"heap-limit", "BYTES", "bytes the heap can give the program (default: no limit)"},
    {"help", nullptr, "show this help and exit"},
    {"version", nullptr, "show the version and exit"},
};

// Takes plain decimal digits up to max and writes out only on success.
bool parse_unsigned(const std::string& text, uint64_t max, uint64_t* out) {
    // strtoull would skip leading spaces and accept a sign, turning -1 into the largest value, so
    // the first character has to be a digit.
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // errno catches numbers beyond 64 bits, and the end pointer catches trailing text: 12x stops
    // at the x and is refused.
    if (errno != 0 || *end != '\0' || value > max) return false;
    *out = value;
    return true;
}

// Given twice, an option keeps its last value, except press-after, which collects them all. A
// table name without a branch here would be accepted and change nothing.
bool apply(const OptionSpec& spec, const std::string& value, HostOptions* o, std::string* error) {
    const std::string name = spec.name;
    // Returns false so that a branch can report and leave in one statement.
    auto bad = [&](const char* expected) {
        *error = "invalid value '" + value + "' for --" + name + " (expected " + expected + ")";
        return false;
    };
    uint64_t number = 0;
    if (name == "display") {
        if (value == "none") o->display.kind = DisplayKind::none;
        else if (value == "window") o->display.kind = DisplayKind::window;
        else if (value == "terminal") o->display.kind = DisplayKind::terminal;
        else return bad("window, terminal or none");
    } else if (name == "clock") {
        if (value == "real") o->clock = ClockMode::real;
        else if (value == "virtual") o->clock = ClockMode::virtual_time;
        else return bad("real or virtual");
        // Sets an explicit choice apart from the default, which depends on the display.
        o->clock_given = true;
    } else if (name == "seed") {
        // The limit makes the narrowing below lossless. Zero is a valid seed, so seed_given is
        // what tells it from no seed at all.
        if (!parse_unsigned(value, UINT32_MAX, &number)) return bad("a whole number 0..4294967295");
        o->seed = static_cast<uint32_t>(number);
        o->seed_given = true;
    } else if (name == "press-after") {
        // Frames count from 1, so 0 is refused although it parses.
        if (!parse_unsigned(value, UINT64_MAX, &number) || number == 0) return bad("a frame number from 1");
        o->press_after.push_back(number);
    } else if (name == "dump") {
        if (value.empty()) return bad("a directory");
        o->dump_dir = value;
    } else if (name == "record") {
        if (value.empty()) return bad("a file name");
        o->record_file = value;
    } else if (name == "record-every") {
        // The maximum of 2 and the test for zero together leave just 1 and 2.
        if (!parse_unsigned(value, 2, &number) || number == 0) return bad("1 or 2");
        o->record_every = static_cast<int>(number);
    } else if (name == "hash-frames") {
        if (value.empty()) return bad("a file name");
        o->hash_file = value;
    } else if (name == "stats") {
        o->stats = true;
    } else if (name == "scale") {
        if (!parse_unsigned(value, 16, &number) || number == 0) return bad("a whole number 1..16");
        o->display.scale = static_cast<int>(number);
    } else if (name == "fullscreen") {
        o->display.fullscreen = true;
    } else if (name == "vga") {
        if (value == "colour" || value == "color") o->display_code = 0x08;
        else if (value == "mono") o->display_code = 0x07;
        else if (value == "none") o->display_code = 0;
        else return bad("colour, mono or none");
    } else if (name == "heap-limit") {
        if (!parse_unsigned(value, UINT64_MAX, &number)) return bad("a number of bytes");
        o->heap_limit = number;
    } else if (name == "help") {
        o->help = true;
    } else if (name == "version") {
        o->version = true;
    }
    return true;
}

}  // namespace

bool parse_host_options(int argc, char** argv, HostOptions* options, std::string* error) {
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Only a double dash starts an option: -5 goes to the program unchanged, and after a lone
        // -- so does --seed.
        if (options_ended || arg.rfind("--", 0) != 0) {
            options->program_args.push_back(arg);
            continue;
        }
        // Reached only while options are still being read, so a second -- is passed on to the
        // program.
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        std::string name = arg.substr(2), value;
        bool has_inline_value = false;
        // Splits at the first equals sign, so --dump=a=b gives the name dump and the value a=b.
        if (size_t eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            has_inline_value = true;
        }
        const OptionSpec* spec = nullptr;
        // Names must match in full; abbreviations are unknown options.
        for (const auto& candidate : option_table)
            if (name == candidate.name) spec = &candidate;
        if (!spec) {
            *error = "unknown option --" + name + " (see --help)";
            return false;
        }
        // An inline value counts even when empty: --dump= does not take the next argument, and
        // apply then refuses the empty name.
        if (spec->value && !has_inline_value) {
            if (i + 1 >= argc) {
                *error = "option --" + name + " needs a value (" + spec->value + ")";
                return false;
            }
            // The next argument is the value whatever it looks like, so --dump --stats names a
            // directory called --stats. The increment keeps the loop from reading it again.
            value = argv[++i];
        } else if (!spec->value && has_inline_value) {
            *error = "option --" + name + " takes no value";
            return false;
        }
        if (!apply(*spec, value, options, error)) return false;
    }
    return true;
}

std::string host_help_text() {
    std::string text =
        "Usage: dieroll [OPTION]... [SIZE]\n"
        "A die thrown onto a floor again and again; press a key to end.\n"
        "SIZE is the die size, 4..24 (default 12).\n\nOptions:\n";
    for (const auto& spec : option_table) {
        std::string left = std::string("  --") + spec.name + (spec.value ? std::string("=") + spec.value : "");
        // Help text starts in column 24. The 10 characters of --seed=N with its indent get 14
        // spaces; a left part of 24 or more puts its help on the next line.
        if (left.size() < 24) left.resize(24, ' ');
        else left += "\n" + std::string(24, ' ');
        text += left + spec.help + "\n";
    }
    text += "\nWith no --display, this machine uses: " + describe_automatic_display() + ".\n";
    text += "Options may also be given as --name value. A lone -- ends the options.\n";
    return text;
}

}  // namespace host
