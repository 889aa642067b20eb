/*
 * Gives the machine either simulated time, a number that waits push forward, or real time, mapped
 * from the monotonic clock by two base points and a divisor. Reading and waiting use that mapping
 * in opposite directions, so a new divisor needs both bases moved to the present first.
 */
#include "emu/clock.h"

#include <algorithm>
#include <ctime>

#include "emu/display.h"

namespace host {

int64_t monotonic_ns() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void sleep_until_monotonic(int64_t deadline_ns) {
    timespec at{static_cast<time_t>(deadline_ns / 1000000000), static_cast<long>(deadline_ns % 1000000000)};
    // A signal can end the sleep early; the deadline is absolute, so sleeping again does not
    // lengthen the wait.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {}
}

void Display::idle_until(int64_t deadline_ns) { sleep_until_monotonic(deadline_ns); }

namespace {

class VirtualClock final : public Clock {
public:
    int64_t now_ns() override { return now_; }
    void wait_until(int64_t time_ns, Display*) override { now_ = std::max(now_, time_ns); }

private:
    int64_t now_ = 0;
};

class RealClock final : public Clock {
public:
    // From base_real_ on, machine time runs at 1/slowdown_ of real time.
    int64_t now_ns() override { return base_machine_ + (monotonic_ns() - base_real_) / slowdown_; }
    void wait_until(int64_t time_ns, Display* display) override {
        const int64_t deadline = base_real_ + (time_ns - base_machine_) * slowdown_;
        if (display) display->idle_until(deadline);
        else sleep_until_monotonic(deadline);
    }

    void take_out(int64_t real_ns) override { base_real_ += real_ns; }

    void slow_down(int factor) override {
        const int64_t real = monotonic_ns();
        // Time so far is banked at the old rate before the factor changes, so the reading does not
        // jump: 8 s at factor 1, then 2 s at factor 2, reads 9 s.
        base_machine_ += (real - base_real_) / slowdown_;
        base_real_ = real;
        slowdown_ = factor;
    }

private:
    int64_t base_real_ = monotonic_ns();
    int64_t base_machine_ = 0;
    int64_t slowdown_ = 1;
};

}  // namespace

std::unique_ptr<Clock> make_clock(ClockMode mode) {
    if (mode == ClockMode::real) return std::make_unique<RealClock>();
    return std::make_unique<VirtualClock>();
}

}  // namespace host
