/*
 * Lists the host's keys for the user and carries out those that act on the machine or save a
 * picture. The table is text alone: take_host_key works from a HostKey the display has already
 * recognised. Changing a combination here therefore changes only what the user reads.
 */
#include "platform/display/host_keys.h"

#include <string>

#include "emu/machine.h"
#if DIEROLL_HAVE_PNG
#include "platform/record/png/png_dump.h"
#endif
#include "platform/display/run_identity.h"

namespace host {

namespace {

const HostKeyRow host_key_table[] = {
    {"Alt+Enter, F11", "window: full screen on and off"},
    {"Ctrl+F5", "save the picture as shown: indexed PNGs at 320 x 240 and at the window's scale"},
    {"Alt+Pause", "window: pause and resume; no time passes for the program meanwhile"},
    {"Alt+Right", "window: while paused, one frame forward, then paused again"},
    {"Alt+S", "window: slow motion, 1/2, 1/4, 1/8 of the real pace in turn, then the real pace"},
    {"Alt+O", "window with --study: the overlay on the picture on and off"},
};

}  // namespace

std::span<const HostKeyRow> host_key_rows() { return host_key_table; }

// Full screen, overlay and none match no branch and return an empty message, as do the three
// machine keys; only a screenshot can produce text.
std::string take_host_key(HostKey key, int scale) {
    std::string message;
    if (key == HostKey::pause) {
        machine_toggle_pause();
    } else if (key == HostKey::step) {
        machine_step_frame();
    } else if (key == HostKey::slow_motion) {
        machine_next_slow_motion();
    } else if (key == HostKey::screenshot) {
#if DIEROLL_HAVE_PNG
        save_screenshot(run_file_stem(), scale, &message);
#else
        (void)scale;
        message = "no screenshot: this dieroll was built without libpng";
#endif
    }
    return message;
}

}  // namespace host
