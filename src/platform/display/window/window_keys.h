// Key presses in the window as the PC keyboard gives them to getch:
// printable keys and control keys as their byte, extended keys (arrows,
// function keys, ...) as 0 and then the scan code.
#pragma once
#include <SDL.h>

#include <string>

#include "platform/display/host_keys.h"

namespace host {

// A key going down: appends the bytes of the keys that give no text (the
// control keys, the extended keys). A host key gives nothing to the program
// and is returned instead; otherwise HostKey::none.
HostKey pc_keys_of_key(const SDL_Keysym& keysym, std::string* keys);

// The largest whole factor by which the content (the 320 x 240 picture, or
// the study view) fits an area of width x height (the desktop's usable
// area); at least 1.
int largest_fitting_scale(int width, int height, int content_width = 320, int content_height = 240);

// Text typed, in the user's layout: ASCII as its byte, any other
// character (the program only takes it as "a key") as '?'.
void pc_keys_of_text(const char* text, std::string* keys);

}  // namespace host
