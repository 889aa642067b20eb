// The real clock under slow motion and pauses: where its waits end on the
// monotonic clock, read from the deadline it hands the display.
#include "emu/clock.h"

#include <gtest/gtest.h>

#include "emu/display.h"

namespace {

// Remembers the deadline of the wait instead of waiting.
class DeadlineDisplay final : public host::Display {
public:
    void present(const host::Picture&) override {}
    void idle_until(int64_t deadline_ns) override { deadline = deadline_ns; }
    int64_t deadline = 0;
};

constexpr int64_t ms = 1000000;

// How far ahead of the real clock a wait of 100 ms of machine time ends.
int64_t real_length_of_a_wait(host::Clock* clock) {
    DeadlineDisplay display;
    const int64_t real_now = host::monotonic_ns();
    clock->wait_until(clock->now_ns() + 100 * ms, &display);
    return display.deadline - real_now;
}

TEST(RealClock, SlowMotionStretchesEveryWaitAndTheRealPaceComesBack) {
    const auto clock = host::make_clock(host::ClockMode::real);
    // A margin for the time the test itself takes between two readings.
    for (int factor : {1, 2, 4, 8, 1}) {
        clock->slow_down(factor);
        const int64_t length = real_length_of_a_wait(clock.get());
        EXPECT_GE(length, factor * 100 * ms - 5 * ms) << "1/" << factor;
        EXPECT_LE(length, factor * 100 * ms + 5 * ms) << "1/" << factor;
    }
}

TEST(RealClock, AChangeOfPaceKeepsTheTimeReached) {
    const auto clock = host::make_clock(host::ClockMode::real);
    const int64_t at = clock->now_ns();
    clock->slow_down(8);
    EXPECT_GE(clock->now_ns(), at) << "time went back";
    EXPECT_LT(clock->now_ns() - at, 5 * ms) << "time jumped";
}

}  // namespace
