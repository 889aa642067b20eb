// The DOS build's 64-bit division, run here against the compiler's own: the
// fixed-point divide's case (a 32-bit divisor) and the long division that
// wider divisors take, with every sign.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

extern "C" int64_t __divdi3(int64_t dividend, int64_t divisor);

namespace {

TEST(DosDivide, GivesTheQuotientTruncatedTowardZero) {
    constexpr int64_t most = std::numeric_limits<int64_t>::max(), least = std::numeric_limits<int64_t>::min();
    // clang-format off
    const int64_t cases[][2] = {
        {7, 2}, {-7, 2}, {7, -2}, {-7, -2}, {0, 5}, {5, 7}, {-5, 7},
        {int64_t{0x7FFFFFFF} << 16, 3},          // fix_div's shape: a 16.16 value shifted up
        {-(int64_t{0x12345678} << 16), 0x10001},
        {most, 1}, {least, 1}, {least + 1, -1}, {most, 0xFFFFFFFF}, {least, 0x7FFFFFFF},
        {int64_t{1} << 62, int64_t{1} << 40},    // wider than 32 bits: the long division
        {-(int64_t{1} << 62) + 5, (int64_t{1} << 33) + 7}, {5, int64_t{1} << 40}, {most, most - 1},
        {least, most}, {most, least},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(__divdi3(c[0], c[1]), c[0] / c[1]) << c[0] << " / " << c[1];
}

TEST(DosDivide, AgreesOnSeededDividendsAndDivisorsOfEveryWidth) {
    std::mt19937_64 random(17);
    for (int i = 0; i < 200000; ++i) {
        const int64_t dividend = static_cast<int64_t>(random());
        // Divisors from 1 bit to 64 bits wide, either sign.
        int64_t divisor = static_cast<int64_t>(random() >> (random() % 64));
        if (random() & 1) divisor = -divisor;
        if (divisor == 0) continue;
        ASSERT_EQ(__divdi3(dividend, divisor), dividend / divisor) << dividend << " / " << divisor;
    }
}

}  // namespace
