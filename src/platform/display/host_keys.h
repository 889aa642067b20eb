// The keys the host keeps for itself. As emulators do, it takes only
// combinations a PC program of the time would not see; every other key
// goes to the program. One table for the displays, --help and the manual.
#pragma once
#include <span>
#include <string>

namespace host {

enum class HostKey { none, fullscreen, screenshot, pause, step, slow_motion, overlay };

struct HostKeyRow {
    const char* keys;  // as a user names them
    const char* help;  // one line for --help and the manual
};
std::span<const HostKeyRow> host_key_rows();

// What the host does for a key the display took (full screen is the
// window's own business): a screenshot of the picture as shown, at 320 x
// 240 and at the display's scale; pausing or resuming the machine. Returns
// a line for the user (where the screenshot went), or nothing.
std::string take_host_key(HostKey key, int scale);

}  // namespace host
