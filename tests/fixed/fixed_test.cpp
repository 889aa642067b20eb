// The arithmetic rules every picture depends on bit for bit: the rounding of
// fix_mul, the truncation and the fault of fix_div, the cosine table and the
// angle folding of sin_cos.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

#include "fixed/fixed.h"

namespace {

using dieroll::cos_table;
using dieroll::Fixed;

struct BinaryCase {
    Fixed a, b, result;
};

TEST(FixMul, RoundsHalvesUpAndWraps) {
    // clang-format off
    const BinaryCase cases[] = {
        {32768, 1, 1},                // an exact half rounds up
        {-32768, 1, 0},               // ... toward positive infinity, also when negative
        {-32769, 1, -1},
        {32767, 1, 0},
        {65536, -3, -3},
        {-65536, 65536, -65536},
        {2147483647, 131072, -2},     // the true product does not fit: low 32 bits
        {-2147483647 - 1, -2147483647 - 1, 0},  // 2^46: the largest product, wrapped
        {98304, 98304, 147456},       // 1.5 x 1.5 = 2.25
        {-98304, 98304, -147456},
        {3, 10923, 1},                // 32769 / 65536 rounds to 1
        {-3, 10923, -1},
        {-3, 10922, 0},               // -32766 / 65536 rounds to 0
    };
    // clang-format on
    for (const BinaryCase& c : cases) EXPECT_EQ(dieroll::fix_mul(c.a, c.b), c.result) << c.a << " x " << c.b;
}

TEST(FixDiv, TruncatesTowardZero) {
    // clang-format off
    const BinaryCase cases[] = {
        {65536, 196608, 21845},
        {-65536, 196608, -21845},     // toward zero, not -21846
        {65536, -196608, -21845},
        {-65536, -196608, 21845},
        {1, 131072, 0},
        {-1, 131072, 0},
        {3, 2, 98304},
        {32767, 1, 2147418112},       // the largest quotients that fit
        {-32768, 1, -2147483647 - 1},
        {-2147483647 - 1, -2147483647 - 1, 65536},
    };
    // clang-format on
    for (const BinaryCase& c : cases) EXPECT_EQ(dieroll::fix_div(c.a, c.b), c.result) << c.a << " / " << c.b;
}

TEST(FixDivDeathTest, ZeroDivisorIsADivideFault) {
    EXPECT_EXIT(dieroll::fix_div(65536, 0), testing::ExitedWithCode(3), "Divide error");
    EXPECT_EXIT(dieroll::fix_div(0, 0), testing::ExitedWithCode(3), "Divide error");
}

TEST(FixDivDeathTest, QuotientBeyondThirtyTwoBitsIsADivideFault) {
    EXPECT_EXIT(dieroll::fix_div(32768, 1), testing::ExitedWithCode(3), "Divide error");
    EXPECT_EXIT(dieroll::fix_div(-32768, -1), testing::ExitedWithCode(3), "Divide error");
    EXPECT_EXIT(dieroll::fix_div(-32769, 1), testing::ExitedWithCode(3), "Divide error");
    EXPECT_EXIT(dieroll::fix_div(2147483647, 65535), testing::ExitedWithCode(3), "Divide error");
}

// 65536 cos(n pi / 1800) in double precision; its error is far below the
// margin the tests leave.
double exact_cosine(int n) { return 65536.0 * std::cos(n * std::numbers::pi / 1800.0); }
double exact_sine(int n) { return 65536.0 * std::sin(n * std::numbers::pi / 1800.0); }

// No true value lies within 0.0006 of a half, so a distance below
// 0.5 - 1e-4 shows that the entry is the nearest integer.
constexpr double nearest_margin = 0.5 - 1e-4;

TEST(CosTable, ReferenceEntries) {
    const struct {
        int n;
        Fixed entry;
    } cases[] = {
        {0, 65536},   {1, 65536},   {2, 65536},   {3, 65535},   {4, 65534}, {100, 64540}, {241, 59824},
        {300, 56756}, {450, 46341}, {600, 32768}, {750, 16962}, {899, 114}, {900, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(cos_table[c.n], c.entry) << "entry " << c.n;
}

TEST(CosTable, EveryEntryIsTheNearestIntegerAndTheTableNeverRises) {
    for (int n = 0; n <= 900; ++n) {
        EXPECT_LT(std::fabs(cos_table[n] - exact_cosine(n)), nearest_margin) << "entry " << n;
        if (n > 0) {
            EXPECT_LE(cos_table[n], cos_table[n - 1]) << "entry " << n;
        }
    }
}

struct AngleCase {
    int16_t angle;
    Fixed cosine, sine;
};

TEST(SinCos, AxesQuadrantBoundariesAndFolding) {
    // clang-format off
    const AngleCase cases[] = {
        {0, 65536, 0},
        {3600, 65536, 0},             // 3600 is kept, read as entry 0
        {-3600, 65536, 0},
        {7200, 65536, 0},
        {900, 0, 65536},
        {1800, -65536, 0},
        {2700, 0, -65536},
        {-1, 65536, -114},
        {1, 65536, 114},
        {899, 114, 65536},
        {901, -114, 65536},
        {1799, -65536, 114},
        {1801, -65536, -114},
        {2699, -114, -65536},
        {2701, 114, -65536},
        {3599, 65536, -114},
        {3601, 65536, 114},
        {300, 56756, 32768},
        {-32768, 52477, -39258},      // normalised to 3232
        {32767, 52545, 39166},        // normalised to 367
    };
    // clang-format on
    for (const AngleCase& c : cases) {
        Fixed cosine = 12345, sine = 12345;
        dieroll::sin_cos(c.angle, &cosine, &sine);
        EXPECT_EQ(cosine, c.cosine) << "angle " << c.angle;
        EXPECT_EQ(sine, c.sine) << "angle " << c.angle;
    }
}

TEST(SinCos, EveryAngleGivesTheNearestIntegers) {
    for (int angle = INT16_MIN; angle <= INT16_MAX; ++angle) {
        Fixed cosine, sine;
        dieroll::sin_cos(static_cast<int16_t>(angle), &cosine, &sine);
        ASSERT_LT(std::fabs(cosine - exact_cosine(angle)), nearest_margin) << "angle " << angle;
        ASSERT_LT(std::fabs(sine - exact_sine(angle)), nearest_margin) << "angle " << angle;
    }
}

}  // namespace
