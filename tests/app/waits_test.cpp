// How often a run waits on its clock: a run that no one watches may run
// ahead of the clock and wake once for several refreshes, and must show
// the same frames at the same machine times as one that is watched.
#include <gtest/gtest.h>

#include <memory>

#include "app/main.h"
#include "emu/machine.h"

namespace {

// Virtual time that counts the waits that would sleep.
class CountingClock final : public host::Clock {
public:
    explicit CountingClock(int* waits) : waits_(waits) {}
    int64_t now_ns() override { return now_; }
    void wait_until(int64_t time_ns, host::Display*) override {
        if (time_ns > now_) ++*waits_, now_ = time_ns;
    }

private:
    int64_t now_ = 0;
    int* waits_;
};

// Shows nothing and takes no keys, like --display=none; or, when watched,
// looks at every refresh.
class QuietDisplay final : public host::Display {
public:
    explicit QuietDisplay(bool watched) : watched_(watched) {}
    bool wants_pictures() const override { return watched_; }
    bool takes_input() const override { return false; }
    void present(const host::Picture&) override {}

private:
    bool watched_;
};

struct RunSeen {
    int waits = 0;
    uint64_t frames = 0;
    int64_t end_ns = 0;
};

RunSeen run(bool watched) {
    RunSeen result;
    host::MachineSettings settings;
    settings.fixed_seed = 3;
    settings.press_after = {1200};
    host::machine_start(settings, std::make_unique<QuietDisplay>(watched),
                        std::make_unique<CountingClock>(&result.waits));
    char name[] = "dieroll";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(dieroll::main(1, argv), 0);
    result.frames = host::machine_frames_shown();
    result.end_ns = host::machine_now_ns();
    EXPECT_TRUE(host::machine_finish());
    return result;
}

TEST(Waits, ARunNoOneWatchesWakesOnceForSeveralRefreshesAndRunsTheSame) {
    const RunSeen watched = run(true);
    const RunSeen unwatched = run(false);
    EXPECT_EQ(unwatched.frames, watched.frames);
    EXPECT_EQ(unwatched.end_ns, watched.end_ns);
    // A watched run waits for every refresh; one that no one watches wakes
    // about every 100 ms (six refreshes), and the long waits of the ending.
    EXPECT_GE(watched.waits, static_cast<int>(watched.frames));
    EXPECT_LE(unwatched.waits, watched.waits / 5);
    EXPECT_GT(unwatched.waits, 0);
}

}  // namespace
