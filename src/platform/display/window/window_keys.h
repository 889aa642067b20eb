// Key presses in the window as the PC keyboard gives them to getch:
// printable keys and control keys as their byte, extended keys (arrows,
// function keys, ...) as 0 and then the scan code.
#pragma once
#include <SDL.h>

#include <string>

namespace host {

// A key going down: appends the bytes of the keys that give no text (the
// control keys, the extended keys). Returns true for Alt+Enter, which is
// the host's own key (full screen) and gives nothing.
bool pc_keys_of_key(const SDL_Keysym& keysym, std::string* keys);

// Text typed, in the user's layout: ASCII as its byte, any other
// character (the program only takes it as "a key") as '?'.
void pc_keys_of_text(const char* text, std::string* keys);

}  // namespace host
