// The console and run-time facilities the program takes from the host.
#include <gtest/gtest.h>

#include "emu/machine.h"
#include "pc/runtime.h"

namespace {

TEST(Generator, IsTheFixedLinearCongruentialSequence) {
    host::srand(1);
    EXPECT_EQ(host::rand(), 16838);
    EXPECT_EQ(host::rand(), 5758);
    EXPECT_EQ(host::rand(), 10113);

    // Seed 0 and the full 32-bit state wrap the same way everywhere.
    uint32_t state = 0xFFFFFFFFu;
    // The expected state steps in uint32_t, so the product wraps modulo 2^32. From 0xFFFFFFFF the
    // first step gives 3191464396, whose bits 16 to 30 are 15929.
    host::srand(state);
    for (int i = 0; i < 1000; ++i) {
        state = state * 1103515245u + 12345u;
        ASSERT_EQ(host::rand(), static_cast<int>((state >> 16) & 0x7FFF));
    }
}

TEST(Generator, AFixedSeedReplacesTheProgramsSeedForOneRun) {
    host::MachineSettings settings;
    settings.fixed_seed = 7;
    host::machine_start(settings, nullptr);
    host::srand(12345);
    const int first = host::rand();
    // A different seed restarts the sequence at the same number, because the fixed 7 stands in for
    // both 12345 and 999.
    host::srand(999);
    EXPECT_EQ(host::rand(), first);
    host::srand(7);
    EXPECT_EQ(host::rand(), first);

    // Starting again with default settings drops the fixed seed. Seed 12345 then gives 21468
    // first, where seed 7 gave 19564.
    host::machine_start(host::MachineSettings{}, nullptr);
    host::srand(12345);
    EXPECT_NE(host::rand(), first);
}

struct AtolCase {
    const char* text;
    long value;
};

class AtolTest : public ::testing::TestWithParam<AtolCase> {};

TEST_P(AtolTest, Converts) { EXPECT_EQ(host::atol(GetParam().text), GetParam().value) << GetParam().text; }

// A sign counts only directly before a digit, and values out of range stop at the 32-bit limits
// even where long has 64 bits.
INSTANTIATE_TEST_SUITE_P(Cases, AtolTest,
                         ::testing::Values(AtolCase{"12", 12}, AtolCase{"  \t-7", -7}, AtolCase{"+25", 25},
                                           AtolCase{"12abc", 12}, AtolCase{"abc", 0}, AtolCase{"", 0},
                                           AtolCase{"- 3", 0}, AtolCase{"--3", 0}, AtolCase{"2147483647", 2147483647L},
                                           AtolCase{"99999999999999999999", 2147483647L},
                                           AtolCase{"-99999999999999999999", -2147483647L - 1}));

class KeyboardTest : public ::testing::Test {
protected:
    // A fresh start before each test empties the key queue, which the first kbhit check relies on.
    void SetUp() override { host::machine_start(host::MachineSettings{}, nullptr); }
};

TEST_F(KeyboardTest, KbhitDoesNotConsumeAndGetchTakesOneByte) {
    EXPECT_EQ(host::kbhit(), 0);
    host::machine_push_key(0);
    host::machine_push_key(0x48);  // an extended key: 0, then its scan code
    EXPECT_NE(host::kbhit(), 0);
    EXPECT_NE(host::kbhit(), 0);
    // Zero is a real key byte here, so only kbhit can tell whether a key waits.
    EXPECT_EQ(host::getch(), 0);
    EXPECT_NE(host::kbhit(), 0);
    EXPECT_EQ(host::getch(), 0x48);
    EXPECT_EQ(host::kbhit(), 0);
}

TEST_F(KeyboardTest, DelayAdvancesTheVirtualClock) {
    const int64_t before = host::machine_now_ns();
    host::delay(50);
    // 50 ms is exactly 50000000 ns; a real clock could not meet this equality.
    EXPECT_EQ(host::machine_now_ns() - before, 50000000);
}

TEST_F(KeyboardTest, TheHeapGivesNoMoreThanItsLimit) {
    host::MachineSettings settings;
    settings.heap_limit = 20000;
    // This second start replaces the one from SetUp, so the limit holds before the first
    // allocation. One block of 16384 fits into 20000, two would need 32768.
    host::machine_start(settings, nullptr);
    void* block = host::malloc(16384);
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(host::malloc(16384), nullptr);
    host::free(block);
}

}  // namespace
