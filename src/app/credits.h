// The ending: the credits panel sliding up over the last picture, and the
// fade of the whole palette to black.
#pragma once

namespace dieroll {

// The two texts stand on one baseline: the title is drawn in the run of
// spaces in the middle of the credit line, in a colour of its own.
extern const char credit_line[];
extern const char title_line[];

// Freezes the picture, colours the panel, slides it up from below the screen
// and waits up to five seconds or until a key is waiting (left unread).
void show_credits();
// Dims entries 1..255 by one level per step, 64 steps; stops after the first
// step that finds a key waiting.
void fade_out();

}  // namespace dieroll
