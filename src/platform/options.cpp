/*
 * Turns the command line into a HostOptions and produces the texts of --help and --version. The
 * parser splits each argument into name and value, finds the name in the option table, and checks
 * there whether a value is required or forbidden; a second step then checks the value itself and
 * stores it. The first error ends parsing with a message, and options already stored stay stored.
 * A new option needs both a table row and a branch in apply, since the table alone gives it no
 * effect. The help text walks the same table, in its order.
 */
#include "platform/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/display/host_keys.h"
#include "platform/quote.h"

namespace host {

namespace {

// The one table of options: the parser, --help and the manual read it.
const OptionRow option_table[] = {
    {"display", "KIND", "where to show the picture (see Displays below)"},
    {"clock", "KIND", "real or virtual time (default: real with a display, virtual with none)"},
    {"seed", "N", "seed the generator with N instead of the time of day"},
    {"press-after", "N", "press the space bar right after the N-th frame shown (may be repeated)"},
    {"dump", "DIR", "write every frame shown (a page flip) as DIR/frame-NNNNNN.png (indexed, DAC palette)"},
    {"record", "FILE.gif", "record what is shown as an animated GIF, written as the run goes"},
    {"record-every", "N", "record every N-th refresh: 2 (default; players keep its timing) or 1 (all)"},
    {"record-scale", "N", "record the picture N times as wide and high, 1..8 (default 1), pixels kept sharp"},
    {"hash-frames", "FILE", "write a hash of every frame shown (8-bit picture and DAC), one a line"},
    {"stats", nullptr, "print frame and timing figures on standard error at the end"},
    {"study", nullptr,
     "show how it works beside the picture: pages, DAC, the director's figures (window; with "
     "--display=none and --dump, written as DIR/study-NNNNNN.png)"},
    {"study-log", "FILE", "write the study view's text of every frame shown, one frame a line"},
    {"scale", "N", "window: scale the 320 x 240 picture by N (default: the largest that fits)"},
    {"fullscreen", nullptr, "window: start full-screen"},
    {"colours", "KIND", "terminal: 24bit, 256 or mono (default: as the terminal says; see below)"},
    {"vga", "KIND", "what the video BIOS reports: colour (default), mono or none"},
    {"heap-limit", "BYTES", "bytes the heap can give the program (default: no limit)"},
    {"help", nullptr, "show this help and exit"},
    {"version", nullptr, "show the version and exit"},
};

// The prose of --help and the manual, each said once. Wrapped for --help;
// the manual lets roff fill it.
const HelpProse prose = {
    "A die thrown onto a floor again and again; press any key to end the throws.",
    "SIZE, the one argument the program itself takes, is the size of the die: a\n"
    "whole number, clamped to 4..24 (default 12). Anything that is not a number\n"
    "counts as 4, and so do -h and -V: only what begins with -- is the host's.",
    "Every key goes to the program, and any key ends the throws; the host keeps\n"
    "only these combinations:",
    "In the terminal, F11 and Alt+Enter are kept and do nothing, and Ctrl+F5 saves\n"
    "the picture where the terminal sends it; terminals do not send Alt+Pause.",
    "The terminal display draws in 24-bit colour where COLORTERM is truecolor or\n"
    "24bit, else in the 256-colour palette; where NO_COLOR is set or TERM names a\n"
    "terminal without colour (vt100, xterm-mono, ...) it draws shades of grey as\n"
    "characters. --colours=24bit, 256 or mono chooses. With TERM unset or dumb\n"
    "the terminal cannot show the picture.",
};

// "window, terminal or none"
std::string display_names() {
    std::string names;
    const auto rows = display_rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        // The last name is joined with "or", the earlier ones with commas: with three rows, i = 1
        // adds ", " and i = 2, where i + 1 is 3, adds " or ".
        if (i > 0) names += i + 1 == rows.size() ? " or " : ", ";
        names += rows[i].name;
    }
    return names;
}

// One line of --help: the name padded to the column of the help.
std::string help_line(const std::string& left, const char* help) {
    std::string line = "  " + left;
    // The test is strict so that at least one space parts the name from its help: "  --seed=N" has
    // 10 characters and gets 14 spaces. At 24 or more the help moves to a line of its own,
    // indented to the same column.
    if (line.size() < 24) line.resize(24, ' ');
    else line += "\n" + std::string(24, ' ');
    return line + help + "\n";
}

// What an option's value is, in words, from its placeholder.
std::string value_noun(const std::string& placeholder) {
    if (placeholder == "DIR") return "a folder";
    // A prefix test, so that both FILE and FILE.gif match.
    if (placeholder.rfind("FILE", 0) == 0) return "a file name";
    if (placeholder == "N" || placeholder == "BYTES") return "a number";
    return "a value";
}

// Reads a decimal number from 0 to max that fills the whole text; out is left alone on failure.
bool parse_unsigned(const std::string& text, uint64_t max, uint64_t* out) {
    // strtoull would skip leading blanks and take a sign, and "-1" would come back as a huge
    // positive number. Requiring a digit first refuses all of these, and the empty text.
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    // strtoull reports overflow through errno but does not clear it on success, so an older error
    // would otherwise be taken for one of this number.
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // The end pointer stops at the first character that is no digit, so "12x" is refused here and
    // not read as 12.
    if (errno != 0 || *end != '\0' || value > max) return false;
    *out = value;
    return true;
}

// Checks one value and stores it, choosing the branch by the option's name. Giving an option again
// overwrites the earlier value, except press-after, which collects. For switches the value is
// empty and not looked at. A name without a branch falls through to success and stores nothing.
bool apply(const OptionRow& option, const std::string& value, HostOptions* o, std::string* error) {
    const std::string name = option.name;
    // Returns false so that a branch can report and leave in one statement. The expected text is
    // copied into the message at once, which is why a temporary string's c_str() may be passed.
    auto bad = [&](const char* expected) {
        *error = "invalid value " + quoted(value) + " for --" + name + " (expected " + expected + ")";
        return false;
    };
    uint64_t number = 0;
    if (name == "display") {
        o->display.row = find_display(value);
        if (!o->display.row) return bad(display_names().c_str());
    } else if (name == "clock") {
        if (value == "real") o->clock = ClockMode::real;
        else if (value == "virtual") o->clock = ClockMode::virtual_time;
        else return bad("real or virtual");
        o->clock_given = true;
    } else if (name == "seed") {
        // The limit makes the narrowing cast below lossless: 4294967295 passes, 4294967296 is
        // refused.
        if (!parse_unsigned(value, UINT32_MAX, &number)) return bad("a whole number 0..4294967295");
        o->seed = static_cast<uint32_t>(number);
        o->seed_given = true;
    } else if (name == "press-after") {
        if (!parse_unsigned(value, UINT64_MAX, &number) || number == 0) return bad("a frame number from 1");
        // Kept in the order given, neither sorted nor stripped of duplicates.
        o->press_after.push_back(number);
    } else if (name == "dump") {
        if (value.empty()) return bad("a directory");
        o->dump_dir = value;
    } else if (name == "record") {
        // A recording is a GIF whatever the name says: the name must say so.
        const size_t n = value.size();
        // The length is tested first because n - 4 would wrap round for a shorter name. The test
        // below asks for 5, so that something stands before the ending: "a.gif" passes, ".gif"
        // alone does not, and neither does mixed case such as "a.Gif".
        const std::string end = n >= 4 ? value.substr(n - 4) : "";
        if (n < 5 || (end != ".gif" && end != ".GIF")) return bad("a file name ending in .gif");
        o->record_file = value;
    } else if (name == "record-scale") {
        if (!parse_unsigned(value, 8, &number) || number == 0) return bad("a whole number 1..8");
        o->record_scale = static_cast<int>(number);
    } else if (name == "record-every") {
        if (!parse_unsigned(value, 2, &number) || number == 0) return bad("1 or 2");
        o->record_every = static_cast<int>(number);
    } else if (name == "hash-frames") {
        if (value.empty()) return bad("a file name");
        o->hash_file = value;
    } else if (name == "stats") {
        o->stats = true;
    } else if (name == "study") {
        o->study = true;
    } else if (name == "study-log") {
        if (value.empty()) return bad("a file name");
        o->study_log = value;
    } else if (name == "scale") {
        if (!parse_unsigned(value, 16, &number) || number == 0) return bad("a whole number 1..16");
        o->display.scale = static_cast<int>(number);
    } else if (name == "fullscreen") {
        o->display.fullscreen = true;
    } else if (name == "colours") {
        if (value == "24bit") o->display.terminal_colours = TerminalColours::true_colour;
        else if (value == "256") o->display.terminal_colours = TerminalColours::palette_256;
        else if (value == "mono") o->display.terminal_colours = TerminalColours::mono;
        else return bad("24bit, 256 or mono");
    } else if (name == "vga") {
        if (value == "colour" || value == "color") o->display_code = 0x08;
        else if (value == "mono") o->display_code = 0x07;
        else if (value == "none") o->display_code = 0;
        else return bad("colour, mono or none");
    } else if (name == "heap-limit") {
        if (!parse_unsigned(value, UINT64_MAX, &number)) return bad("a number of bytes");
        // The largest value, UINT64_MAX, is the one main compares with when it asks whether a heap
        // limit was set, so giving it counts as no limit there.
        o->heap_limit = number;
    } else if (name == "help") {
        // Only noted here: main acts on it after the whole line has been parsed, so a wrong option
        // after --help is still reported as an error.
        o->help = true;
    } else if (name == "version") {
        o->version = true;
    }
    return true;
}

}  // namespace

// Splits the arguments between the host and the program. Returns false with error set at the first
// mistake; the options may then be partly filled.
bool parse_host_options(int argc, char** argv, HostOptions* options, std::string* error) {
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Anything not starting with two hyphens goes to the program, so -h and a negative number
        // do too. After a lone -- everything does, even a second --.
        if (options_ended || arg.rfind("--", 0) != 0) {
            options->program_args.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        std::string name = arg.substr(2), value;
        bool has_inline_value = false;
        // Only the first = divides, so the value may hold more of them: --record=a=b.gif gives the
        // name record and the value a=b.gif.
        if (size_t eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            // Kept apart from the value because --dump= has a value, an empty one. It must reach
            // apply to be refused there, and must not swallow the next argument.
            has_inline_value = true;
        }
        const OptionRow* row = nullptr;
        // Names must match in full; a shortened option is unknown.
        for (const auto& candidate : option_table)
            if (name == candidate.name) row = &candidate;
        if (!row) {
            *error = "unknown option " + quoted("--" + name) + " (see --help)";
            return false;
        }
        if (row->value && !has_inline_value) {
            // An option never takes the next option as its value: "--dump
            // --press-after 3" is a mistake, not a folder named --press-after.
            if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0) {
                *error = "--" + name + " needs " + value_noun(row->value) + " (--" + name + "=" + row->value + ")";
                return false;
            }
            // Moves past the value, so the loop does not see it again as an argument. A value that
            // itself begins with -- can only be given with =. A switch takes nothing from here: in
            // "--stats 5" the 5 goes to the program.
            value = argv[++i];
        } else if (!row->value && has_inline_value) {
            *error = "--" + name + " takes no value";
            return false;
        }
        if (!apply(*row, value, options, error)) return false;
    }
    return true;
}

// A view of the static table, valid for the whole run.
std::span<const OptionRow> option_rows() { return option_table; }

const HelpProse& help_prose() { return prose; }

std::string host_help_text() {
    std::string text =
        std::string("Usage: dieroll [OPTION]... [SIZE]\n") + prose.summary + "\n\n" + prose.size + "\n\nOptions:\n";
    for (const auto& row : option_table)
        text += help_line(std::string("--") + row.name + (row.value ? std::string("=") + row.value : ""), row.help);
    text += "\nDisplays (--display=KIND):\n";
    for (const auto& row : display_rows()) {
        std::string help = row.help;
        // A row without an open function is a display left out of this build. Such a row must name
        // its package, which is appended here without a null check.
        if (!row.open) help += std::string(" [not built: install ") + row.package + "]";
        text += help_line(row.name, help.c_str());
    }
    // This line depends on the machine asked, so the help can differ between two machines with the
    // same build.
    text += "With no --display, this machine uses: " + describe_automatic_display() + ".\n";
    text += std::string("\nKeys:\n") + prose.keys + "\n";
    for (const auto& row : host_key_rows()) text += help_line(row.keys, row.help);
    text += std::string(prose.terminal_keys) + "\n\nTerminal colours:\n" + prose.colours + "\n\n";
    text += "Options may also be given as --name value. A lone -- ends the options.\n";
    return text;
}

// Lists what was compiled in and what was not, each missing part with the package that adds it.
// The answers are fixed by the preprocessor, not by looking at the machine.
std::string built_parts_text() {
    struct Part {
        bool built;
        const char* name;
        const char* package;
    };
    // Each #if must leave exactly one row, built with a null package or absent with its package
    // name; the null is what drops the install hint below.
    const Part parts[] = {
#if DIEROLL_HAVE_SDL2
        {true, "window (SDL2)", nullptr},
#else
        {false, "window", "libsdl2-dev"},
#endif
        {true, "terminal", nullptr},
#if DIEROLL_HAVE_GIF
        {true, "GIF recording (giflib)", nullptr},
#else
        {false, "GIF recording", "libgif-dev"},
#endif
#if DIEROLL_HAVE_PNG
        {true, "frame dumps and screenshots (libpng)", nullptr},
#else
        {false, "frame dumps and screenshots", "libpng-dev"},
#endif
    };
    std::string with, without;
    for (const auto& part : parts) {
        // A reference, so the part is appended to the chosen list itself. Without giflib the
        // second list reads "GIF recording (install libgif-dev)".
        std::string& list = part.built ? with : without;
        list += (list.empty() ? "" : ", ") + std::string(part.name) +
                (part.package ? std::string(" (install ") + part.package + ")" : "");
    }
    // The terminal is built in every configuration, so the first list is never empty; only the
    // second needs the test, and its line is left out when nothing is missing.
    return "built with: " + with + "\n" + (without.empty() ? "" : "built without: " + without + "\n");
}

}  // namespace host
