// The encoders' scans of runs and of equal bytes against a byte at a time,
// with and without leave to read past what they are asked about.
#include "platform/record/bytes.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

int run_reference(const uint8_t* p, uint8_t v, int n) {
    int i = 0;
    while (i < n && p[i] == v) ++i;
    return i;
}

int same_reference(const uint8_t* p, const uint8_t* q, int n) {
    int i = 0;
    while (i < n && p[i] == q[i]) ++i;
    return i;
}

int suffix_reference(const uint8_t* p, const uint8_t* q, int n) {
    int i = 0;
    while (i < n && p[n - 1 - i] == q[n - 1 - i]) ++i;
    return i;
}

TEST(ByteScans, EqualAByteAtATimeWhateverTheyMayReadBeyond) {
    // Two buffers that mostly agree, of few values, so that runs and equal
    // stretches of every length end at every place, and go on past n.
    std::mt19937 random(7);
    constexpr int size = 4096;
    std::vector<uint8_t> a(size), b(size);
    for (int i = 0; i < size; ++i) {
        a[i] = random() % 8 < 7 ? (i / (1 + random() % 40)) % 2 : static_cast<uint8_t>(random());
        b[i] = random() % 16 ? a[i] : static_cast<uint8_t>(a[i] + 1);
    }
    for (int trial = 0; trial < 20000; ++trial) {
        const int n = static_cast<int>(random() % 80);
        const int at = 100 + static_cast<int>(random() % (size - 300));
        const int spare = static_cast<int>(random() % 3) == 0 ? 0 : static_cast<int>(random() % 40);
        const uint8_t* p = &a[at];
        const uint8_t* q = &b[at];
        SCOPED_TRACE(testing::Message() << "n " << n << " at " << at << " readable " << n + spare);
        ASSERT_EQ(host::run_length(p, p[0], n, n + spare), run_reference(p, p[0], n));
        ASSERT_EQ(host::same_length(p, q, n, n + spare), same_reference(p, q, n));
        // Back from the end: the readable bytes end where the n do.
        ASSERT_EQ(host::same_suffix(p, q, n, n + spare), suffix_reference(p, q, n));
    }
}

}  // namespace
