// 16.16 fixed-point arithmetic and the decidegree angle table.
#pragma once
#include <cstdint>

namespace dieroll {

// r stands for r / 65536; one is 65536.
using Fixed = int32_t;

constexpr Fixed fixed_one = 65536;

// The nearest integers to 65536 cos(n / 10 degrees), n = 0..900.
extern const Fixed cos_table[901];

// Product rounded to nearest, halves toward positive infinity; wraps.
// Inline because the matrix code and the projection run it per vertex: one
// 64-bit product, the half added in 64 bits so that its carry reaches the
// integer part, an arithmetic shift (floor), and the low 32 bits kept.
inline Fixed fix_mul(Fixed a, Fixed b) { return static_cast<Fixed>((static_cast<int64_t>(a) * b + 0x8000) >> 16); }
// Quotient truncated toward zero; a zero divisor or a quotient outside 32
// bits is a divide fault.
Fixed fix_div(Fixed a, Fixed b);
// Cosine and sine of an angle in decidegrees (any 16-bit value).
void sin_cos(int16_t angle, Fixed* cosine, Fixed* sine);

}  // namespace dieroll
