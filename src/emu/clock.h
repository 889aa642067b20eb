// The time the emulated PC runs on, and how it waits for a moment to come.
// The machine reads and waits only through this, so that a host whose waits
// must give way (to a browser's frame loop, say) brings its own clock.
#pragma once
#include <cstdint>
#include <memory>

namespace host {

class Display;

class Clock {
public:
    virtual ~Clock() = default;
    // Nanoseconds since the run started.
    virtual int64_t now_ns() = 0;
    // Lets time pass up to time_ns. A real wait idles in display (when there
    // is one), so that input can end it early; the machine then looks again.
    // Never spins.
    virtual void wait_until(int64_t time_ns, Display* display) = 0;
    // The machine stood still for real_ns of real time (a pause): that
    // time does not count. Virtual time does not pass while it stands.
    virtual void take_out(int64_t real_ns) { (void)real_ns; }
    // From now on time passes factor times slower than real time (slow
    // motion; 1 is the real pace). Virtual time keeps no pace to slow.
    virtual void slow_down(int factor) { (void)factor; }
};

// The two clocks of the emulated PC. Real: monotonic time counted from the
// moment the clock is made. Virtual: simulated time, in which a wait jumps
// straight to its end, so that runs are instant and the same bit for bit.
enum class ClockMode { real, virtual_time };
std::unique_ptr<Clock> make_clock(ClockMode mode);

// Sleeps until the monotonic clock reads deadline_ns.
void sleep_until_monotonic(int64_t deadline_ns);
int64_t monotonic_ns();

}  // namespace host
