/*
 * Supplies the display that shows nothing, and the sleep to an absolute monotonic time behind
 * Display::idle_until.
 */
#include <ctime>

#include "host/display.h"

namespace host {

void Display::idle_until(int64_t deadline_ns) { sleep_until_monotonic(deadline_ns); }

void sleep_until_monotonic(int64_t deadline_ns) {
    timespec at{static_cast<time_t>(deadline_ns / 1000000000), static_cast<long>(deadline_ns % 1000000000)};
    // An absolute deadline lets a sleep cut short by a signal start again without lengthening the
    // wait; a time already past returns at once.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
    }
}

namespace {

class NoDisplay final : public Display {
public:
    bool wants_pictures() const override { return false; }
    bool takes_input() const override { return false; }
    void present(const Picture&) override {}
};

}  // namespace

std::unique_ptr<Display> make_no_display() { return std::make_unique<NoDisplay>(); }

}  // namespace host
