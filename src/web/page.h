// The page around the web build: its canvas as the machine's display and
// its animation frames as the clock's pace.
#pragma once
#include <memory>
#include <string>

#include "emu/clock.h"
#include "emu/display.h"

namespace host {
struct DisplaySettings;
}

namespace web {

// Whether the module runs in its page (the page's script is there to draw
// and to pass keys), not under Node.
bool in_page();

// The canvas: each refresh is converted to RGBA in the module's memory and
// the page puts it on the canvas at its next animation frame. Text mode is
// not drawn: the canvas keeps the last picture.
std::unique_ptr<host::Display> open_page_display(const host::DisplaySettings& settings, std::string* error);

// Real time for the page. The emulated PC runs on its own time, stepping as
// in virtual time, but never more than one refresh ahead of real time: when
// it is, the module waits for the page's next animation frame, unwound back
// to the browser (ASYNCIFY), which draws, takes keys and resumes it. So the
// page never spins, and the 59.94 Hz of the mode keeps in step with the
// browser's frames as the window keeps it with the screen.
std::unique_ptr<host::Clock> make_page_clock();

// The run in the page is over; the page says so and offers another.
void page_run_ended(int status);

}  // namespace web
