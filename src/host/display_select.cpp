#include <memory>
#include <string>

#include "host/display.h"

namespace host {

std::unique_ptr<Display> make_no_display();

DisplayKind resolve_automatic_display() { return DisplayKind::none; }

std::string describe_automatic_display() {
    return "none (no window or terminal display is built in yet)";
}

std::unique_ptr<Display> make_display(const DisplaySettings& settings, std::string* error) {
    DisplayKind kind = settings.kind;
    if (kind == DisplayKind::automatic) kind = resolve_automatic_display();
    switch (kind) {
        case DisplayKind::none: return make_no_display();
        case DisplayKind::window: *error = "the window display is not built in yet"; return nullptr;
        case DisplayKind::terminal: *error = "the terminal display is not built in yet"; return nullptr;
        case DisplayKind::automatic: break;
    }
    *error = "no display";
    return nullptr;
}

}  // namespace host
