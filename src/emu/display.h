// What a display backend does for the machine: it is shown one picture per
// refresh, it feeds the keyboard queue, and it may wait for input while the
// machine has nothing to do. The backends themselves are the platform's.
#pragma once
#include <cstdint>

#include "emu/picture.h"

namespace host {

class Display {
public:
    virtual ~Display() = default;
    // The adapter entered a graphics mode, or went back to text mode.
    virtual void begin_graphics() {}
    virtual void end_graphics() {}
    // Whether present() wants pictures at all (none does not).
    virtual bool wants_pictures() const { return true; }
    // One refresh: the picture scanned out from this retrace on.
    virtual void present(const Picture& picture) = 0;
    // Whether keys can come from this display at all.
    virtual bool takes_input() const { return true; }
    // Moves waiting input into the keyboard queue without blocking.
    virtual void pump_input() {}
    // Real time only: returns at deadline_ns (monotonic) or earlier when
    // input arrived. The default sleeps.
    virtual void idle_until(int64_t deadline_ns);
    // Undo whatever the backend did to the user's screen or terminal.
    // Called on every way out, also from a signal handler.
    virtual void restore() {}
};

}  // namespace host
