/*
 * Decides which display a run opens, from a constant table whose contents depend on the platform
 * and on whether SDL2 was built in. The automatic choice walks the rows in order and takes the
 * first that has an opener and whose check passes. The description walks the same rows again to
 * say why the earlier ones were passed over, and opening uses the row in the settings or else that
 * choice.
 */
#include "platform/display/table.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#ifdef __EMSCRIPTEN__
#include "web/page.h"
#endif

namespace host {

std::unique_ptr<Display> open_no_display(const DisplaySettings& settings, std::string* error);
#ifndef __EMSCRIPTEN__
std::unique_ptr<Display> open_terminal_display(const DisplaySettings& settings, std::string* error);
#endif
#if DIEROLL_HAVE_SDL2
std::unique_ptr<Display> open_window_display(const DisplaySettings& settings, std::string* error);
#endif

namespace {

#ifndef __EMSCRIPTEN__
bool desktop_available() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        // A variable set to an empty string counts as unset.
        if (value && *value) return true;
    }
    return false;
}

// A terminal that can place the cursor: one that says what it is, and not dumb.
bool output_is_terminal() {
    const char* term = std::getenv("TERM");
    return isatty(STDOUT_FILENO) != 0 && term && *term && std::strcmp(term, "dumb") != 0;
}
#endif

bool always() { return true; }

// In the order of preference of the automatic choice.
const DisplayRow rows[] = {
#ifdef __EMSCRIPTEN__
    // The web build: its page, or nowhere (under Node).
    {"page", "the page's canvas, in a browser", web::open_page_display, nullptr, web::in_page,
     "the page around it (a browser)", ClockMode::real},
#else
    {"window", "a window on the desktop (SDL2); Alt+Enter or F11 toggles full screen",
#if DIEROLL_HAVE_SDL2
     open_window_display,
#else
     nullptr,
#endif
     "libsdl2-dev", desktop_available, "a desktop: DISPLAY or WAYLAND_DISPLAY set", ClockMode::real},
    {"terminal", "the terminal, in colour half blocks (over SSH or without a desktop; see --colours)",
     open_terminal_display, nullptr, output_is_terminal, "standard output to be a terminal, and TERM not dumb",
     ClockMode::real},
#endif
    {"none", "nowhere: the run is instant and reproducible (virtual time)", open_no_display, nullptr, always, nullptr,
     ClockMode::virtual_time},
};

}  // namespace

std::span<const DisplayRow> display_rows() { return rows; }

// The match is exact, case included; the pointer is into the static table, so it stays valid, and
// an unknown name gives nullptr.
const DisplayRow* find_display(const std::string& name) {
    for (const auto& row : rows)
        if (name == row.name) return &row;
    return nullptr;
}

const DisplayRow& automatic_display() {
    for (const auto& row : rows)
        if (row.open && row.usable()) return row;
    // The last row has an opener and is always usable, so the loop returns before this as long as
    // that row stays last.
    return rows[std::size(rows) - 1];
}

std::string describe_automatic_display() {
    const DisplayRow& chosen = automatic_display();
    std::string why;
    for (const auto& row : rows) {
        if (&row == &chosen) break;
        why += why.empty() ? " (" : "; ";
        why += std::string("not ") + row.name + ": ";
        // A row passed over with an opener failed its check, so it must have needs; one without
        // must have package, as a null pointer cannot be appended. Without SDL2, in a terminal:
        // "terminal (not window: built without it (install libsdl2-dev and rebuild))".
        why += row.open ? std::string("it needs ") + row.needs
                        : std::string("built without it (install ") + row.package + " and rebuild)";
    }
    if (!why.empty()) why += ")";
    else if (chosen.needs) why = std::string(" (it has ") + chosen.needs + ")";
    return chosen.name + why;
}

std::unique_ptr<Display> open_display(const DisplaySettings& settings, std::string* error) {
    // A row asked for by name is opened without calling usable(), which only the automatic choice
    // consults.
    const DisplayRow& row = settings.row ? *settings.row : automatic_display();
    if (!row.open) {
        *error = std::string("this dieroll was built without the ") + row.name + " display: install " + row.package +
                 " and rebuild";
        return nullptr;
    }
    return row.open(settings, error);
}

}  // namespace host
