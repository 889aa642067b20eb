// The palette schemes of a throw: the generator's scaling, the face and pip
// ramps and the floor walk.
#include <cmath>
#include <vector>

#include "app/scheme.h"
#include "app_test_support.h"
#include "pc/runtime.h"
#include "scene/model.h"

namespace {

using app_test::entry;
using app_test::largest;
using app_test::Rgb;

class SchemeTest : public app_test::AppTest {};

TEST_F(SchemeTest, RandomBelowScalesOneDrawIntoItsRange) {
    // The bound scales the 15-bit draw: the top draws give n - 1, never n.
    host::srand(7);
    std::vector<int> raw;
    for (int i = 0; i < 200; ++i) raw.push_back(host::rand());
    host::srand(7);
    for (int i = 0; i < 200; ++i) {
        const int n = i % 2 ? 101 : 28;
        const int value = dieroll::random_below(n);
        EXPECT_EQ(value, raw[i] * n / 32768) << i;
        EXPECT_GE(value, 0);
        EXPECT_LT(value, n);
    }
}

TEST(LargestOfThree, TiesGoToTheEarlierArgument) {
    EXPECT_EQ(dieroll::largest_of_three(0.2, 0.9, 0.4), 0.9);
    EXPECT_EQ(dieroll::largest_of_three(0.2, 0.4, 0.9), 0.9);
    EXPECT_EQ(dieroll::largest_of_three(0.9, 0.4, 0.2), 0.9);
    // Equal values are told apart only by the sign of zero.
    EXPECT_TRUE(std::signbit(dieroll::largest_of_three(-0.0, 0.0, 0.0)));
    EXPECT_FALSE(std::signbit(dieroll::largest_of_three(0.0, -0.0, -0.0)));
    EXPECT_TRUE(std::signbit(dieroll::largest_of_three(-1.0, -0.0, 0.0)));
    EXPECT_FALSE(std::signbit(dieroll::largest_of_three(-1.0, -2.0, 0.0)));
}

// A ramp of 64 entries: starts at the offset, never darkens, and reaches 62
// in its largest component at the last entry.
void expect_ramp(int first, int offset, const char* what) {
    EXPECT_EQ(entry(first), (Rgb{offset, offset, offset})) << what;
    EXPECT_EQ(largest(entry(first + 63)), 62) << what << " " << entry(first + 63);
    for (int i = first + 1; i < first + 64; ++i) {
        const Rgb a = entry(i - 1), b = entry(i);
        EXPECT_TRUE(a.red <= b.red && a.green <= b.green && a.blue <= b.blue) << what << " entry " << i;
        EXPECT_LE(largest(b), 62) << what << " entry " << i;
    }
}

TEST_F(SchemeTest, RampsRunFromTheirOffsetToFullBrightnessWhateverTheHue) {
    for (uint32_t seed : {1u, 2u, 3u, 99u, 12345u, 203978u, 335322u, 4000000000u}) {
        SCOPED_TRACE(seed);
        host::srand(seed);
        dieroll::fill_ramp(1, 58.0, 5);
        dieroll::fill_ramp(65, 63.0, 0);
        expect_ramp(1, 5, "faces");
        expect_ramp(65, 0, "pips");
    }
}

TEST_F(SchemeTest, ARampFollowsItsHueExactly) {
    // Seed 335322 draws 0.014, 0.014 and 0.000: two equal largest components,
    // a zero one that stays at the offset, and a small largest one whose step
    // is scaled up to full brightness.
    host::srand(335322);
    dieroll::fill_ramp(1, 58.0, 5);
    for (int i = 0; i < 64; ++i) {
        const Rgb c = entry(1 + i);
        EXPECT_EQ(c.red, c.green) << i;
        EXPECT_EQ(c.blue, 5) << i;
    }
    EXPECT_EQ(entry(2), (Rgb{5, 5, 5}));  // 0.906 * 0.014 is far below one level
    EXPECT_EQ(entry(64), (Rgb{62, 62, 5}));
    EXPECT_EQ(entry(33), (Rgb{34, 34, 5}));  // 32 steps of 58 / 64 levels: 29, plus the offset
}

TEST_F(SchemeTest, AnAllBlackHueIsDrawnAgain) {
    // Seed 1052881313 draws three zeros, then 0.876, 0.976 and 0.947.
    host::srand(1052881313);
    int draws[6];
    for (int& d : draws) d = dieroll::random_below(1000);
    ASSERT_EQ(draws[0] + draws[1] + draws[2], 0);
    ASSERT_EQ(draws[3] * draws[4] * draws[5], 876 * 976 * 947);
    const int after = host::rand();

    host::srand(1052881313);
    dieroll::fill_ramp(65, 63.0, 0);
    EXPECT_EQ(host::rand(), after) << "the ramp takes exactly six draws";
    expect_ramp(65, 0, "pips");
    // The hue of the second draws: green is the largest.
    const Rgb last = entry(128);
    EXPECT_EQ(last.green, 62);
    EXPECT_EQ(last.red, static_cast<int>(static_cast<float>(63.0 / 0.976 / 64.0 * 63) * 0.876)) << last;
    EXPECT_GT(last.blue, last.red);
}

// The floor target the next walk will draw, without disturbing the generator.
Rgb next_floor_target() {
    const uint32_t seed = 4242;
    host::srand(seed);
    Rgb target;
    target.red = dieroll::random_below(28) + 9;
    target.green = dieroll::random_below(28) + 9;
    target.blue = dieroll::random_below(28) + 9;
    host::srand(seed);
    return target;
}

TEST_F(SchemeTest, TheFirstFloorWalkFadesUpFromBlackOneLevelPerStep) {
    dieroll::floor_colour = {0, 0, 0};
    const Rgb target = next_floor_target();
    const int64_t start = host::machine_now_ns();
    dieroll::step_floor_colour();
    // One write per level of the largest distance, 50 ms between writes.
    EXPECT_EQ(app_test::elapsed_ms(start), (largest(target) - 1) * 50);
    EXPECT_EQ(entry(dieroll::floor_entry), target);
    EXPECT_EQ(entry(dieroll::shadow_entry), (Rgb{target.red - 4, target.green - 4, target.blue - 4}));
    EXPECT_EQ(dieroll::floor_colour.red, target.red);
    EXPECT_EQ(dieroll::floor_colour.green, target.green);
    EXPECT_EQ(dieroll::floor_colour.blue, target.blue);
}

TEST_F(SchemeTest, AFloorWalkStepsEachComponentTowardItsTarget) {
    const Rgb target = next_floor_target();
    // Start above the target in one component, below in another, on it in the third.
    dieroll::floor_colour = {static_cast<uint8_t>(target.red + 5), static_cast<uint8_t>(target.green - 3),
                             static_cast<uint8_t>(target.blue)};
    const int64_t start = host::machine_now_ns();
    dieroll::step_floor_colour();
    EXPECT_EQ(app_test::elapsed_ms(start), 4 * 50);
    EXPECT_EQ(entry(252), target);
}

TEST_F(SchemeTest, AFloorAlreadyAtItsTargetIsWrittenOnceWithoutAPause) {
    const Rgb target = next_floor_target();
    dieroll::floor_colour = {static_cast<uint8_t>(target.red), static_cast<uint8_t>(target.green),
                             static_cast<uint8_t>(target.blue)};
    host::adapter.dac[252][0] = host::adapter.dac[253][0] = 63;
    const int64_t start = host::machine_now_ns();
    dieroll::step_floor_colour();
    EXPECT_EQ(app_test::elapsed_ms(start), 0);
    EXPECT_EQ(entry(dieroll::floor_entry), target);
    EXPECT_EQ(entry(dieroll::shadow_entry), (Rgb{target.red - 4, target.green - 4, target.blue - 4}));
}

}  // namespace
