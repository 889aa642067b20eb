// The frame hash, word by word, as the native host and the DOS build both
// compute it (freestanding: the DOS build includes it too).
//
// The picture's rows, each padded with zero bytes to whole 16-byte pairs of
// words, then the 768 DAC components, are read as little-endian 64-bit
// words w_0, w_1, ... The hash is
//     mix(S ^ (width << 32 | height)),
//     S = sum over pairs m of fold((w_2m ^ key(2m)) * (w_2m+1 ^ key(2m+1))) mod 2^64,
// where key(n) = (n + 1) * word_key, the product is the full 128-bit one and
// fold is the exclusive or of its halves. A sum, so that a part of the
// picture whose words did not change keeps its share and need not be read
// again; one multiplication per 16 bytes, the pairs independent of each
// other, so that the processor works on several at once. For telling frames
// apart, not for an adversary.
#pragma once
#include <cstdint>

namespace frame_hash {

constexpr uint64_t word_key = 0x9E3779B97F4A7C15u;

// A bijective mixer of 64 bits (the finalizer of SplitMix64).
constexpr uint64_t mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// The 128-bit product of a and b, its high half xor its low half: out of
// four 32-bit products where the processor has no wider multiplication.
constexpr uint64_t fold_product_portable(uint64_t a, uint64_t b) {
    const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const uint64_t low = a0 * b0, cross0 = a1 * b0, cross1 = a0 * b1, high = a1 * b1;
    const uint64_t middle = (low >> 32) + (cross0 & 0xFFFFFFFFu) + (cross1 & 0xFFFFFFFFu);
    const uint64_t lo = (middle << 32) | (low & 0xFFFFFFFFu);
    const uint64_t hi = high + (cross0 >> 32) + (cross1 >> 32) + (middle >> 32);
    return hi ^ lo;
}

inline uint64_t fold_product(uint64_t a, uint64_t b) {
#if defined(__x86_64__) && defined(__GNUC__)
    // The one instruction, where GCC would move a 128-bit result through
    // memory.
    uint64_t low, high;
    __asm__("mulq %3" : "=a"(low), "=d"(high) : "a"(a), "rm"(b) : "cc");
    return high ^ low;
#elif defined(__SIZEOF_INT128__)
    __extension__ typedef unsigned __int128 product_type;
    const product_type product = static_cast<product_type>(a) * b;
    return static_cast<uint64_t>(product >> 64) ^ static_cast<uint64_t>(product);
#else
    return fold_product_portable(a, b);
#endif
}

// A little-endian word; written out so that the compiler makes it one load.
inline uint64_t load_word(const uint8_t* b) {
    return static_cast<uint64_t>(b[0]) | static_cast<uint64_t>(b[1]) << 8 | static_cast<uint64_t>(b[2]) << 16 |
           static_cast<uint64_t>(b[3]) << 24 | static_cast<uint64_t>(b[4]) << 32 | static_cast<uint64_t>(b[5]) << 40 |
           static_cast<uint64_t>(b[6]) << 48 | static_cast<uint64_t>(b[7]) << 56;
}

// The share in S of bytes[0, count), the first of them starting word n of
// the picture (n even); a last partial pair is padded with zero bytes.
inline uint64_t share(const uint8_t* bytes, uint32_t count, uint64_t n) {
    uint64_t sum = 0, key = (n + 1) * word_key;
    uint32_t i = 0;
#pragma GCC unroll 4
    for (; i + 16 <= count; i += 16, key += 2 * word_key)
        sum += fold_product(load_word(bytes + i) ^ key, load_word(bytes + i + 8) ^ (key + word_key));
    if (i < count) {
        uint8_t last[16] = {};
        for (uint32_t b = 0; i + b < count; ++b) last[b] = bytes[i + b];
        sum += fold_product(load_word(last) ^ key, load_word(last + 8) ^ (key + word_key));
    }
    return sum;
}

// Words in a row of the given width: whole pairs.
constexpr uint32_t row_words(uint32_t width) { return (width + 15) / 16 * 2; }

constexpr uint64_t finish(uint64_t sum, uint32_t width, uint32_t height) {
    return mix(sum ^ (static_cast<uint64_t>(width) << 32 | height));
}

}  // namespace frame_hash
