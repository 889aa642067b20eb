// The truncating divide and the sine and cosine lookup.
#include "fixed/fixed.h"

#include "pc/runtime.h"

namespace dieroll {

Fixed fix_div(Fixed a, Fixed b) {
    // The 64-by-32-bit divide faults, as the processor's does, when there is
    // no 32-bit quotient to give.
    if (b == 0) divide_error();
    const int64_t quotient = static_cast<int64_t>(a) * fixed_one / b;
    if (quotient < INT32_MIN || quotient > INT32_MAX) divide_error();
    return static_cast<Fixed>(quotient);
}

void sin_cos(int16_t angle, Fixed* cosine, Fixed* sine) {
    // 3600 stays 3600: the last quadrant reads entry 0 for it.
    int n = angle;
    while (n < 0) n += 3600;
    while (n > 3600) n -= 3600;
    if (n <= 900) {
        *cosine = cos_table[n];
        *sine = cos_table[900 - n];
    } else if (n <= 1800) {
        *cosine = -cos_table[1800 - n];
        *sine = cos_table[n - 900];
    } else if (n < 2700) {
        *cosine = -cos_table[n - 1800];
        *sine = -cos_table[2700 - n];
    } else {
        *cosine = cos_table[3600 - n];
        *sine = -cos_table[n - 2700];
    }
}

}  // namespace dieroll
