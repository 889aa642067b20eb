// Which display the machine gets: the one asked for, or the best one this
// machine can offer: a window on a desktop, the terminal over a plain
// session, nothing when the output goes to a file or a pipe.
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "host/display.h"

namespace host {

// Turns the requested kind of display into an object. make_display settles an automatic request
// from the environment and standard output, then calls the maker for that kind. A kind that was
// not built in gives null and a message in error. describe_automatic_display puts the same
// decision into words for the help text, so a change to the order of choice belongs in both.
std::unique_ptr<Display> make_no_display();
std::unique_ptr<Display> make_terminal_display(std::string* error);
#if DIEROLL_HAVE_SDL2
std::unique_ptr<Display> make_window_display(const DisplaySettings& settings, std::string* error);
#endif

namespace {

bool desktop_available() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as no desktop.
        if (value && *value) return true;
    }
    return false;
}

}  // namespace

DisplayKind resolve_automatic_display() {
#if DIEROLL_HAVE_SDL2
    // Tested before the terminal, so a shell inside a desktop session still gets the window.
    if (desktop_available()) return DisplayKind::window;
#endif
    if (isatty(STDOUT_FILENO)) return DisplayKind::terminal;
    return DisplayKind::none;
}

std::string describe_automatic_display() {
    const bool desktop = desktop_available();
    const bool terminal = isatty(STDOUT_FILENO);
#if DIEROLL_HAVE_SDL2
    if (desktop) return "window (a desktop is available: DISPLAY or WAYLAND_DISPLAY is set)";
    const char* why = "terminal (no desktop: neither DISPLAY nor WAYLAND_DISPLAY is set, and standard output "
                      "is a terminal)";
    const char* why_not = "none (no desktop: neither DISPLAY nor WAYLAND_DISPLAY is set, and standard output "
                          "is not a terminal)";
#else
    (void)desktop;
    const char* why = "terminal (built without the window, as SDL2 was not found, and standard output is a "
                      "terminal)";
    const char* why_not = "none (built without the window, as SDL2 was not found, and standard output is not "
                          "a terminal)";
#endif
    return terminal ? why : why_not;
}

// The chosen maker's result is returned as it is: a window that cannot be opened does not fall
// back to the terminal.
std::unique_ptr<Display> make_display(const DisplaySettings& settings, std::string* error) {
    DisplayKind kind = settings.kind;
    if (kind == DisplayKind::automatic) kind = resolve_automatic_display();
    switch (kind) {
        case DisplayKind::none: return make_no_display();
        case DisplayKind::window:
#if DIEROLL_HAVE_SDL2
            return make_window_display(settings, error);
#else
            *error = "this dieroll was built without the window display: install libsdl2-dev and rebuild";
            return nullptr;
#endif
        case DisplayKind::terminal: return make_terminal_display(error);
        // Resolution has already replaced this kind; leaving the switch still ends in a message
        // and null.
        case DisplayKind::automatic: break;
    }
    *error = "no display";
    return nullptr;
}

}  // namespace host
