// The encoder's one read of a row, apart from it so that the tests can hold
// each way of reading to a plain one.
#pragma once
#include <cstdint>

namespace host {

// A row's bytes as the encoder needs them: a bit a pixel where it is as
// the row above (none for the first row) and where it is as the byte
// before it (the row's filter byte, 0, before the first), each mask ending
// in zero bits past the row; and the sum of the bytes and of each byte
// times its place in the row, for the checksum.
struct RowScan {
    uint64_t* as_above;  // mask_words(width) words each
    uint64_t* as_before;
    uint64_t sum, moment;
};

// Words of a mask for a row of width pixels: at least one zero bit past it.
inline int mask_words(int width) { return width / 64 + 1; }

// The fastest way this processor has. above: the row above, or for the
// first row any row (its bits are not looked at).
void scan_row(const uint8_t* row, const uint8_t* above, int width, RowScan* scan);

// Eight bytes at a time, on any processor (the one way of those without
// SSE2).
void scan_row_words(const uint8_t* row, const uint8_t* above, int width, RowScan* scan);

#if defined(__SSE2__)
// Sixteen bytes at a time (every x86-64 processor).
void scan_row_sse2(const uint8_t* row, const uint8_t* above, int width, RowScan* scan);
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// Thirty-two bytes at a time, only where the processor has AVX2.
void scan_row_avx2(const uint8_t* row, const uint8_t* above, int width, RowScan* scan);
#endif

}  // namespace host
