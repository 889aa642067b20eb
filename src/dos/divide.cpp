// The 64-bit division the compiler calls for a 64-bit quotient, in 16-bit
// code: no run-time library from the 32-bit world is linked. A divisor that
// fits in 32 bits (the fixed-point divide's case) takes two of the
// processor's 64-by-32-bit unsigned divides; a zero divisor faults there, as
// the processor does. Wider divisors take the long division bit by bit.
#include <cstdint>

namespace {

uint64_t unsigned_divide(uint64_t dividend, uint64_t divisor) {
    if ((divisor >> 32) == 0) {
        const uint32_t d = static_cast<uint32_t>(divisor);
        uint32_t high, low, remainder;
        // The high half first; its remainder is below d, so the second
        // quotient fits in 32 bits.
        asm("divl %4" : "=a"(high), "=d"(remainder) : "a"(static_cast<uint32_t>(dividend >> 32)), "d"(0u), "rm"(d));
        asm("divl %4" : "=a"(low), "=d"(remainder) : "a"(static_cast<uint32_t>(dividend)), "d"(remainder), "rm"(d));
        return (static_cast<uint64_t>(high) << 32) | low;
    }
    uint64_t quotient = 0, remainder = 0;
    for (int bit = 63; bit >= 0; --bit) {
        remainder = (remainder << 1) | ((dividend >> bit) & 1);
        if (remainder >= divisor) {
            remainder -= divisor;
            quotient |= static_cast<uint64_t>(1) << bit;
        }
    }
    return quotient;
}

}  // namespace

extern "C" int64_t __divdi3(int64_t dividend, int64_t divisor) {
    const uint64_t n = dividend < 0 ? 0 - static_cast<uint64_t>(dividend) : static_cast<uint64_t>(dividend);
    const uint64_t d = divisor < 0 ? 0 - static_cast<uint64_t>(divisor) : static_cast<uint64_t>(divisor);
    const uint64_t q = unsigned_divide(n, d);
    return static_cast<int64_t>((dividend < 0) != (divisor < 0) ? 0 - q : q);
}
