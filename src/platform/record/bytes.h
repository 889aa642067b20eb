// Comparing runs of bytes sixteen or eight at a time, for the encoders of
// pictures: where two rows part, how far a run of one index goes.
#pragma once
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstdint>
#include <cstring>

namespace host {

// Eight bytes as one word, the first in the lowest byte: the scans count
// the bytes before a difference from the word's low end.
inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// How many of the first n bytes of p and q are equal. Where more than n of
// each may be read (readable), what is left after the blocks of sixteen
// takes one more look at sixteen, not one at each byte.
inline int same_length(const uint8_t* p, const uint8_t* q, int n, int readable = 0) {
    int i = 0;
#if defined(__SSE2__)
    // Long equal stretches (a row of the floor) are passed 64 bytes at a time.
    for (; i + 64 <= n; i += 64) {
        __m128i equal = _mm_set1_epi8(-1);
        for (int k = 0; k < 64; k += 16)
            equal = _mm_and_si128(equal, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + k)),
                                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i + k))));
        if (_mm_movemask_epi8(equal) != 0xFFFF) break;
    }
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i));
        const unsigned equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
        if (equal != 0xFFFF) return i + std::countr_one(equal);
    }
    if (i < n && i + 16 <= readable) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i));
        const int length = std::countr_one(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))));
        return i + (length < n - i ? length : n - i);
    }
#endif
    (void)readable;
    for (; i + 8 <= n; i += 8) {
        const uint64_t d = load64(p + i) ^ load64(q + i);
        if (d) return i + std::countr_zero(d) / 8;
    }
    while (i < n && p[i] == q[i]) ++i;
    return i;
}

// How many of the first n bytes of p are v. Where more than n may be read
// (readable), what is left of n after the blocks of sixteen (a short run
// that can go no further, the end of a row) takes one more look at sixteen
// bytes, not one at each byte.
inline int run_length(const uint8_t* p, uint8_t v, int n, int readable = 0) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i all16 = _mm_set1_epi8(static_cast<char>(v));
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const unsigned equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, all16)));
        if (equal != 0xFFFF) return i + std::countr_one(equal);
    }
    if (i < n && i + 16 <= readable) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const int length = std::countr_one(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, all16))));
        return i + (length < n - i ? length : n - i);
    }
#endif
    (void)readable;
    const uint64_t all = 0x0101010101010101u * v;
    for (; i + 8 <= n; i += 8) {
        const uint64_t d = load64(p + i) ^ all;
        if (d) return i + std::countr_zero(d) / 8;
    }
    while (i < n && p[i] == v) ++i;
    return i;
}

// How many of the last n bytes of p and q are equal; readable, as above,
// counts the bytes that may be read back from the end, at least n.
inline int same_suffix(const uint8_t* p, const uint8_t* q, int n, int readable = 0) {
    int i = 0;  // equal so far, from the end
#if defined(__SSE2__)
    for (; i + 64 <= n; i += 64) {
        __m128i equal = _mm_set1_epi8(-1);
        for (int k = 16; k <= 64; k += 16)
            equal = _mm_and_si128(equal, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - i - k)),
                                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + n - i - k))));
        if (_mm_movemask_epi8(equal) != 0xFFFF) break;
    }
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - i - 16));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + n - i - 16));
        const auto equal = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
        if (equal != 0xFFFF) return i + std::countl_one(equal);
    }
    if (i < n && i + 16 <= readable) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - i - 16));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + n - i - 16));
        const int length = std::countl_one(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))));
        return i + (length < n - i ? length : n - i);
    }
#endif
    (void)readable;
    for (; i + 8 <= n; i += 8) {
        const uint64_t d = load64(p + n - i - 8) ^ load64(q + n - i - 8);
        if (d) return i + std::countl_zero(d) / 8;
    }
    while (i < n && p[n - i - 1] == q[n - i - 1]) ++i;
    return i;
}

}  // namespace host
