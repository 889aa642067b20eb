// The displays this program can show itself on: one row each. The option
// list, --help, the README's table and the automatic choice all come from
// this table; a new display is a folder under display/ and one row here.
#pragma once
#include <memory>
#include <span>
#include <string>

#include "emu/clock.h"
#include "emu/display.h"
#include "platform/display/composer.h"

namespace host {

struct DisplaySettings;

// Opens the backend, or gives nullptr with a one-line reason.
using OpenDisplay = std::unique_ptr<Display> (*)(const DisplaySettings& settings, std::string* error);

struct DisplayRow {
    const char* name;     // the value of --display
    const char* help;     // one line for --help and the README
    OpenDisplay open;     // nullptr when this build has no such display
    const char* package;  // what to install to build it, when it can be missing
    bool (*usable)();     // whether it can show itself here, for the automatic choice
    const char* needs;    // what usable() looks for, in words
    ClockMode clock;      // the clock a run on it takes unless --clock says
};

std::span<const DisplayRow> display_rows();
const DisplayRow* find_display(const std::string& name);

// How the terminal display shows colour: 24-bit, the 256-colour palette, or
// none (shades of grey as denser characters, with no colour codes at all).
enum class TerminalColours { automatic, true_colour, palette_256, mono };

struct DisplaySettings {
    const DisplayRow* row = nullptr;  // nullptr: the automatic choice
    int scale = 0;                    // 0: choose
    bool fullscreen = false;
    std::shared_ptr<Composer> composer;  // the window shows what it composes instead of the picture
    TerminalColours terminal_colours = TerminalColours::automatic;
};

// The first row that is built and usable here.
const DisplayRow& automatic_display();
// What automatic picks here and why, for --help.
std::string describe_automatic_display();

// The backend for the settings (the automatic choice resolved), or nullptr
// with a one-line reason.
std::unique_ptr<Display> open_display(const DisplaySettings& settings, std::string* error);

}  // namespace host
