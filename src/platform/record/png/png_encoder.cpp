#include "platform/record/png/png_encoder.h"

#include <zlib.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstring>
#include <memory>

#include "emu/picture.h"
#include "platform/record/bytes.h"
#include "platform/record/png/png_row_scan.h"

namespace host {

namespace {

// The bits and sums of the pixels from x on, into masks zeroed there.
void scan_rest(const uint8_t* row, const uint8_t* above, int x, int width, RowScan* scan, uint64_t* s, uint64_t* m) {
    for (int k = (x + 63) >> 6; k < mask_words(width); ++k) scan->as_before[k] = scan->as_above[k] = 0;
    for (; x < width; ++x) {
        const uint8_t before = x ? row[x - 1] : 0;
        scan->as_before[x >> 6] |= static_cast<uint64_t>(row[x] == before) << (x & 63);
        scan->as_above[x >> 6] |= static_cast<uint64_t>(row[x] == above[x]) << (x & 63);
        *s += row[x], *m += static_cast<uint64_t>(x) * row[x];
    }
}

// A bit for each byte of a that is b's, the first byte's lowest: a byte's
// top bit is set where the xor is not zero (its low seven bits, added to
// 0x7F, carry into it and no further), and the eight top bits are
// gathered into the top byte by one multiply.
inline uint64_t equal_bytes(uint64_t a, uint64_t b) {
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7F, d = a ^ b;
    if (d == 0) return 0xFF;
    const uint64_t differ = ((d & low7) + low7) | d;
    return ((~differ & ~low7) >> 7) * 0x0102040810204080 >> 56;
}

// The sum of four 16-bit lanes, and of each lane times its place 0..3
// (the sums on the way through the lanes each under 65536).
inline uint64_t sum_of_lanes(uint64_t lanes) { return lanes * 0x0001000100010001 >> 48; }
inline uint64_t moment_of_lanes(uint64_t lanes) { return lanes * 0x0000000100020003 >> 48; }

#if defined(__x86_64__) && defined(__GNUC__)
// Thirty-two bytes at a time: two compares and their masks, the bytes'
// sum, and each byte times its place among the 32 (the places 0..31 fit
// the bytes-times-signed-bytes multiply); a block's place in the row
// counts through the sums before it.
struct Sums32 {
    __m256i sums, sums_before, moments;
};

// The block at x: its bits as the byte before (bytes from before) and as
// the row above.
[[gnu::target("avx2"), gnu::always_inline]] inline void scan_block(const uint8_t* row, const uint8_t* above, int x,
                                                                    __m256i v, __m256i before, Sums32* t,
                                                                    uint64_t* as_before, uint64_t* as_above) {
    *as_before = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, before)));
    *as_above = static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + x)))));
    const __m256i places = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                            21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    t->sums_before = _mm256_add_epi64(t->sums_before, t->sums);
    t->sums = _mm256_add_epi64(t->sums, _mm256_sad_epu8(v, _mm256_setzero_si256()));
    t->moments =
        _mm256_add_epi32(t->moments, _mm256_madd_epi16(_mm256_maddubs_epi16(v, places), _mm256_set1_epi16(1)));
    (void)row;
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i load32(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

[[gnu::target("avx2")]] inline uint64_t lanes_sum(__m256i v) {
    const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_add_epi64(half, _mm_unpackhi_epi64(half, half))));
}
#endif

}  // namespace

#if defined(__x86_64__) && defined(__GNUC__)
// The masks go out a word (two blocks) at a time.
[[gnu::target("avx2")]] void scan_row_avx2(const uint8_t* row, const uint8_t* above, int width, RowScan* scan) {
    Sums32 t{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    int x = 0;
    uint64_t low_before, low_above, high_before, high_above;
    if (width >= 64) {
        // The first block's bytes before are its own shifted in from a 0.
        const __m256i v = load32(row);
        scan_block(row, above, 0, v, _mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, v, 0x08), 15), &t,
                   &low_before, &low_above);
        scan_block(row, above, 32, load32(row + 32), load32(row + 31), &t, &high_before, &high_above);
        scan->as_before[0] = low_before | high_before << 32;
        scan->as_above[0] = low_above | high_above << 32;
        for (x = 64; x + 64 <= width; x += 64) {
            scan_block(row, above, x, load32(row + x), load32(row + x - 1), &t, &low_before, &low_above);
            scan_block(row, above, x + 32, load32(row + x + 32), load32(row + x + 31), &t, &high_before, &high_above);
            scan->as_before[x >> 6] = low_before | high_before << 32;
            scan->as_above[x >> 6] = low_above | high_above << 32;
        }
    }
    uint64_t s = lanes_sum(t.sums), before = lanes_sum(t.sums_before);
    const __m128i moments = _mm_add_epi32(_mm256_castsi256_si128(t.moments), _mm256_extracti128_si256(t.moments, 1));
    const __m128i pairs = _mm_add_epi32(moments, _mm_shuffle_epi32(moments, 0x4E));
    uint64_t m = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, 0xB1))));
    // Block k starts at 32 k: 32 times the sum over blocks of k times the
    // block's sum, which is the whole times (blocks - 1) less the sums of
    // the blocks before each.
    if (x) m += 32 * ((static_cast<uint64_t>(x / 32) - 1) * s - before);
    if (x < width) scan_rest(row, above, x, width, scan, &s, &m);
    else scan->as_before[x >> 6] = scan->as_above[x >> 6] = 0;
    scan->sum = s, scan->moment = m;
}
#endif

// Sixty-four bytes at a time, a word of each mask, read eight at a time.
// The sums gather in four 16-bit lanes, lane l taking the bytes 2 l and
// 2 l + 1 of each word; a word's place among the eight counts through the
// sums before it, as in the AVX2 way.
void scan_row_words(const uint8_t* row, const uint8_t* above, int width, RowScan* scan) {
    const uint64_t low_bytes = 0x00FF00FF00FF00FF;
    uint64_t s = 0, m = 0, last = 0;  // last: the word before, ending in the byte before
    int x = 0;
    for (; x + 64 <= width; x += 64) {
        // Most blocks are one run of the byte before them, as the row above
        // (the floor, the sky): all bits set, the sums at once.
        const uint64_t run_byte = last >> 56, run = 0x0101010101010101 * run_byte;
        uint64_t off_run = 0, off_above = 0;
        for (int j = 0; j < 8; ++j) {
            const uint64_t v = load64(row + x + 8 * j);
            off_run |= v ^ run, off_above |= v ^ load64(above + x + 8 * j);
        }
        if ((off_run | off_above) == 0) {
            scan->as_before[x >> 6] = scan->as_above[x >> 6] = ~uint64_t{0};
            s += 64 * run_byte;
            m += run_byte * (64 * static_cast<uint64_t>(x) + 63 * 64 / 2);
            continue;
        }
        uint64_t as_before = 0, as_above = 0, pairs = 0, pairs_before = 0, odd = 0;
        for (int j = 0; j < 8; ++j) {
            const uint64_t v = load64(row + x + 8 * j);
            as_before |= equal_bytes(v, v << 8 | last >> 56) << (8 * j);
            if (off_above) as_above |= equal_bytes(v, load64(above + x + 8 * j)) << (8 * j);
            last = v;
            pairs_before += pairs;
            pairs += (v & low_bytes) + (v >> 8 & low_bytes);
            odd += v >> 8 & low_bytes;
        }
        scan->as_before[x >> 6] = as_before;
        scan->as_above[x >> 6] = off_above ? as_above : ~uint64_t{0};
        // The byte at x + 8 j + 2 l (+ 1): the sum over words of j times
        // the word's sum is 7 times the whole less the sums before each.
        const uint64_t sum = sum_of_lanes(pairs);
        s += sum;
        m += static_cast<uint64_t>(x) * sum + 8 * (7 * sum - sum_of_lanes(pairs_before)) + 2 * moment_of_lanes(pairs) +
             sum_of_lanes(odd);
    }
    scan_rest(row, above, x, width, scan, &s, &m);
    scan->sum = s, scan->moment = m;
}

#if defined(__SSE2__)
// Sixteen bytes at a time, as the AVX2 way but with places 0..15 in 16-bit
// lanes (no bytes-times-bytes multiply here); the masks go out a word (four
// blocks) at a time.
void scan_row_sse2(const uint8_t* row, const uint8_t* above, int width, RowScan* scan) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low_places = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i high_places = _mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15);
    __m128i sums = zero, sums_before = zero, moments = zero;
    int x = 0;
    for (; x + 64 <= width; x += 64) {
        uint64_t as_before = 0, as_above = 0;
        for (int k = 0; k < 64; k += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + k));
            // The row's first bytes before are its own shifted in from a 0.
            const __m128i before = x + k ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + k - 1))
                                         : _mm_slli_si128(v, 1);
            const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + x + k));
            as_before |= static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, before))) << k;
            as_above |= static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, up))) << k;
            sums_before = _mm_add_epi64(sums_before, sums);
            sums = _mm_add_epi64(sums, _mm_sad_epu8(v, zero));
            moments = _mm_add_epi32(moments, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), low_places));
            moments = _mm_add_epi32(moments, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), high_places));
        }
        scan->as_before[x >> 6] = as_before;
        scan->as_above[x >> 6] = as_above;
    }
    uint64_t lanes[2], before[2];
    uint32_t moment_lanes[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), sums);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(before), sums_before);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(moment_lanes), moments);
    uint64_t s = lanes[0] + lanes[1];
    uint64_t m = uint64_t{moment_lanes[0]} + moment_lanes[1] + moment_lanes[2] + moment_lanes[3];
    // Block k starts at 16 k, as in the AVX2 way.
    if (x) m += 16 * ((static_cast<uint64_t>(x / 16) - 1) * s - (before[0] + before[1]));
    scan_rest(row, above, x, width, scan, &s, &m);
    scan->sum = s, scan->moment = m;
}
#endif

void scan_row(const uint8_t* row, const uint8_t* above, int width, RowScan* scan) {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return scan_row_avx2(row, above, width, scan);
#endif
#if defined(__SSE2__)
    scan_row_sse2(row, above, width, scan);
#else
    scan_row_words(row, above, width, scan);
#endif
}

namespace {

constexpr uint32_t adler_base = 65521;

// How many bits of mask are set from bit x on, at most limit.
inline int ones_from(const uint64_t* mask, int x, int limit) {
    int k = x >> 6;
    uint64_t zeros = ~mask[k] >> (x & 63);
    int n = 0;
    if (zeros == 0) {
        n = 64 - (x & 63);
        while ((zeros = ~mask[++k]) == 0) n += 64;  // a mask ends in zero bits
    }
    n += std::countr_zero(zeros);
    return n < limit ? n : limit;
}

// How many of the row's last pixels are as the row above.
int same_at_end(const uint64_t* as_above, int width) {
    for (int k = (width - 1) >> 6; k >= 0; --k) {
        const int bits = k == (width - 1) >> 6 ? width - 64 * k : 64;
        const uint64_t valid = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
        const uint64_t differ = ~as_above[k] & valid;
        if (differ) return width - 1 - (64 * k + 63 - std::countl_zero(differ));
    }
    return width;
}

// Deflate's bits go out least significant first. Each put stores eight
// bytes and moves on by the whole bytes among them, without a test (the
// room past the end takes the overhang).
class BitWriter {
public:
    explicit BitWriter(uint8_t* out) : out_(out) {}
    void put(uint64_t bits, int count) {  // count <= 56
        pending_ |= bits << count_;
        count_ += count;
        uint8_t word[8];
        for (int i = 0; i < 8; ++i) word[i] = static_cast<uint8_t>(pending_ >> (8 * i));
        std::memcpy(out_, word, 8);  // one store, not eight that might change this writer
        out_ += count_ >> 3;
        pending_ >>= count_ & ~7;
        count_ &= 7;
    }
    uint8_t* finish() {
        if (count_ > 0) *out_++ = static_cast<uint8_t>(pending_);
        return out_;
    }

private:
    uint8_t* out_;
    uint64_t pending_ = 0;
    int count_ = 0;  // under 8 between puts
};

struct Code {
    uint32_t bits;  // in the order they are written
    int count;
};

// Huffman codes are sent most significant bit first.
constexpr uint32_t reversed(uint32_t code, int count) {
    uint32_t r = 0;
    for (int i = 0; i < count; ++i) r |= ((code >> i) & 1) << (count - 1 - i);
    return r;
}

// The fixed Huffman codes of deflate's block type 1.
constexpr Code literal_code(int symbol) {
    if (symbol < 144) return {reversed(0x30 + symbol, 8), 8};
    if (symbol < 256) return {reversed(0x190 + symbol - 144, 9), 9};
    if (symbol < 280) return {reversed(symbol - 256, 7), 7};
    return {reversed(0xC0 + symbol - 280, 8), 8};
}

struct Tables {
    Code literal[256];
    Code length[259];  // code and extra bits of each match length 3..258
};

constexpr Tables make_tables() {
    constexpr int base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                              31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    constexpr int extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    Tables t{};
    for (int i = 0; i < 256; ++i) t.literal[i] = literal_code(i);
    for (int s = 0; s < 29; ++s) {
        const int last = s == 28 ? 258 : base[s + 1] - 1;
        for (int length = base[s]; length <= last; ++length) {
            const Code c = literal_code(257 + s);
            t.length[length] = {c.bits | static_cast<uint32_t>(length - base[s]) << c.count, c.count + extra[s]};
        }
    }
    return t;
}

constexpr Tables tables = make_tables();

// The fixed code of a distance, 1..32768, with its extra bits.
Code distance_code(int distance) {
    const int d = distance - 1;
    if (d < 4) return {reversed(d, 5), 5};
    const int top = std::bit_width(static_cast<unsigned>(d)) - 1;  // 2..14
    const int extra = top - 1;
    const int symbol = 2 * top + ((d >> extra) & 1);
    return {reversed(symbol, 5) | static_cast<uint32_t>(d & ((1 << extra) - 1)) << 5, 5 + extra};
}

// A match of 3..258 bytes: its length code and the distance's, one put.
inline void put_short_match(BitWriter* out, int length, Code distance) {
    const Code c = tables.length[length];
    out->put(c.bits | distance.bits << c.count, c.count + distance.count);
}

// A match of any length at one distance, as pieces of 3..258 bytes: whole
// pieces of 258, all of one code (the sky, a floor copied row after row),
// then what is left, which is never less than 3.
void put_match(BitWriter* out, int64_t length, Code distance) {
    const Code whole = tables.length[258];
    const uint32_t whole_bits = whole.bits | distance.bits << whole.count;
    const int whole_count = whole.count + distance.count;  // at most 26
    // As many whole pieces a put as fit in one.
    const int per_put = 56 / whole_count;
    uint64_t group_bits = 0;
    for (int i = 0; i < per_put; ++i) group_bits |= static_cast<uint64_t>(whole_bits) << (i * whole_count);
    for (; length >= 258 * per_put + 3; length -= 258 * per_put) out->put(group_bits, per_put * whole_count);
    for (; length >= 258 + 3; length -= 258) out->put(whole_bits, whole_count);
    if (length > 258) {
        put_short_match(out, static_cast<int>(length - 3), distance);
        length = 3;
    }
    put_short_match(out, static_cast<int>(length), distance);
}

// Deflates the unfiltered rows (each a 0, then its pixels) as one block of
// fixed codes. A match is a run of the byte before or a copy of the row
// above, and goes on across rows for as long as it holds. Where a row starts
// and ends as the row above, the longer of the two is taken; in between,
// where it changed, runs only.
uint8_t* deflate_rows(const uint8_t* pixels, int width, int height, const uint64_t* stamps, PngFile* memory, uint8_t* out,
                      uint32_t* adler) {
    // adler32 = (1 + S) | (N + sum over bytes of (N - i) * byte i) << 16,
    // i counted from 0 over all N bytes: summed a row at a time, and not
    // again for a row as the one above.
    const uint64_t total = static_cast<uint64_t>(width + 1) * height;
    // The weighted sum gathers unreduced, reduced only should it near
    // the top of its bits.
    uint64_t sum = 0, weighted = 0, moments = 0, row_sum = 0, row_moment = 0;
    BitWriter bits(out);
    bits.put(1 | 1 << 1, 3);  // the last block, fixed codes
    enum Kind { none, run, copy };
    const Code distance[3] = {{0, 0}, distance_code(1), distance_code(width + 1)};
    Kind pending = none;
    int64_t pending_length = 0;
    const auto flush = [&] {
        // The usual match, a run within the die, without a call.
        if (pending != none && pending_length <= 258)
            put_short_match(&bits, static_cast<int>(pending_length), distance[pending]);
        else if (pending != none) put_match(&bits, pending_length, distance[pending]);
        pending = none;
        pending_length = 0;
    };
    // Takes length bytes as a match of kind, or one as a literal (kind none).
    const auto take = [&](Kind kind, int length, uint8_t literal) {
        if (kind != pending) flush();
        pending = kind;
        if (kind != none) return void(pending_length += length);
        const Code c = tables.literal[literal];
        bits.put(c.bits, c.count);
    };
    // A row stamped as in the last picture, below one stamped so too, is
    // what it was then.
    const bool remembered = stamps && memory->width == width && memory->rows[0].size() == static_cast<size_t>(height);
    for (auto& rows : memory->rows)
        if (!remembered) rows.assign(static_cast<size_t>(height), PngFile::Row{0, 0, 0, false});
    memory->width = width;
    memory->masks.resize(2 * static_cast<size_t>(mask_words(width)));
    RowScan scan{memory->masks.data(), memory->masks.data() + mask_words(width), 0, 0};
    // What is learnt now takes the place of the older, each row once read.
    // Plain pointers: the vectors' own would be read again after every
    // byte written out.
    PngFile::Row* older = memory->rows[1 - memory->last].data();
    const PngFile::Row* newer = memory->rows[memory->last].data();
    memory->last = 1 - memory->last;
    bool above_in[2] = {true, true};  // the row above as in the older, the newer picture
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * width;
        const uint8_t* above = row - width;
        const uint64_t stamp = stamps ? stamps[y] : 0;
        const bool in[2] = {stamp != 0 && stamp == older[y].stamp, stamp != 0 && stamp == newer[y].stamp};
        const bool same = remembered && ((in[0] && above_in[0]) || (in[1] && above_in[1]));
        const PngFile::Row known = in[0] && above_in[0] ? older[y] : newer[y];
        above_in[0] = in[0], above_in[1] = in[1];
        // A row not known is read for its masks, which also say whether it
        // is as the row above: cheaper in all than comparing it first.
        bool scanned = !same;
        if (scanned) scan_row(row, y > 0 ? above : row, width, &scan);
        const int same_end = scanned && y > 0 ? same_at_end(scan.as_above, width) : 0;
        const bool as_above = same ? known.as_above : y > 0 && same_end == width;
        if (same && !as_above) {
            row_sum = known.sum, row_moment = known.moment;
        } else if (!as_above) {
            row_sum = scan.sum % adler_base, row_moment = scan.moment % adler_base;
        }
        older[y] = PngFile::Row{stamp, static_cast<uint16_t>(row_sum), static_cast<uint16_t>(row_moment), as_above};
        const uint64_t first = static_cast<uint64_t>(width + 1) * y + 1;  // of the row's pixels
        sum += row_sum;
        weighted += (total - first) * row_sum;
        moments += row_moment;
        if (weighted >> 62) weighted %= adler_base;
        // A row as the one above goes on with what is pending: a copy, or
        // a run that took the whole row above, its 0 before it included.
        if (as_above && (pending == copy || (pending == run && pending_length > width))) {
            pending_length += width + 1;
            continue;
        }
        if (!scanned) scan_row(row, y > 0 ? above : row, width, &scan);
        // From end on, the row is the row above.
        int end = y == 0 ? width : width - (scanned ? same_end : same_at_end(scan.as_above, width));
        if (width - end < 3) end = width;
        // x = -1 is the row's filter byte, a 0 as above.
        for (int x = -1; x < width;) {
            if (x >= 0 && x < end) {
                const int repeated = ones_from(scan.as_before, x, end - x);
                if (repeated >= 3 || (pending == run && repeated > 0)) {
                    take(run, repeated, 0);
                    x += repeated;
                } else {
                    take(none, 1, row[x]);
                    x += 1;
                }
                continue;
            }
            // What is pending is looked at first: when it goes on to the
            // end of the row (the sky, the floor away from the die), the
            // other kind is not looked for.
            const int left = width - x;
            const auto copy_length = [&] {
                if (y == 0) return 0;
                return x < 0 ? 1 + ones_from(scan.as_above, 0, width) : ones_from(scan.as_above, x, left);
            };
            const auto run_length_here = [&] {
                if (x >= 0) return ones_from(scan.as_before, x, left);
                return y > 0 && above[width - 1] == 0 ? 1 + ones_from(scan.as_before, 0, width) : 0;
            };
            int copied = pending == copy ? copy_length() : -1;
            const int repeated = pending == run || copied != left ? run_length_here() : 0;
            if (copied < 0) copied = repeated == left ? 0 : copy_length();
            Kind kind = none;
            int length = 1;
            if (pending == copy && copied > 0 && copied >= repeated) kind = copy, length = copied;
            else if (pending == run && repeated > 0 && repeated >= copied) kind = run, length = repeated;
            else if (copied >= 3 && copied >= repeated) kind = copy, length = copied;
            else if (repeated >= 3) kind = run, length = repeated;
            else if (pending == copy && copied > 0) kind = copy, length = copied;
            else if (pending == run && repeated > 0) kind = run, length = repeated;
            take(kind, length, x < 0 ? 0 : row[x]);
            x += length;
        }
    }
    flush();
    bits.put(0, 7);  // end of block
    weighted = (weighted % adler_base + adler_base - moments % adler_base) % adler_base;
    *adler = static_cast<uint32_t>((total + weighted) % adler_base) << 16 | static_cast<uint32_t>((1 + sum) % adler_base);
    return bits.finish();
}

#if defined(__x86_64__) && defined(__GNUC__)
// The CRC of whole blocks of 16 bytes (at least 64) by carry-less
// multiplication: four lanes fold 64 bytes at a time, then into one, then
// 128 bits are reduced to the 32 of the CRC. crc and the result are the
// register as it runs (inverted before and after, as zlib's is).
[[gnu::target("pclmul,sse4.1"), gnu::always_inline]] inline __m128i load(const uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// x times the constants of the distance it moves, added to what is there.
[[gnu::target("pclmul,sse4.1"), gnu::always_inline]] inline __m128i fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

[[gnu::target("pclmul,sse4.1")]] uint32_t crc32_blocks(uint32_t crc, const uint8_t* p, size_t n) {
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
    for (p += 64, n -= 64; n >= 64; p += 64, n -= 64) {
        x1 = fold(x1, k1k2, load(p));
        x2 = fold(x2, k1k2, load(p + 16));
        x3 = fold(x3, k1k2, load(p + 32));
        x4 = fold(x4, k1k2, load(p + 48));
    }
    x1 = fold(fold(fold(x1, k3k4, x2), k3k4, x3), k3k4, x4);
    for (; n >= 16; p += 16, n -= 16) x1 = fold(x1, k3k4, load(p));
    // 128 bits to 64, to 32 more, then Barrett's reduction.
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00));
    __m128i x2r = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10), low32);
    x1 = _mm_xor_si128(x1, _mm_clmulepi64_si128(x2r, poly, 0x00));
    return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}
#endif

}  // namespace

uint32_t png_crc32(uint32_t crc, const uint8_t* p, size_t n) {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool clmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    if (clmul && n >= 64) {
        const size_t blocks = n & ~size_t{15};
        crc = ~crc32_blocks(~crc, p, blocks);
        p += blocks, n -= blocks;
    }
#endif
    return static_cast<uint32_t>(crc32(crc, p, static_cast<uInt>(n)));
}

namespace {

void put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24), p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8), p[3] = static_cast<uint8_t>(v);
}

// Appends a chunk whose data is already in place after room for its length
// and type; returns the end.
uint8_t* close_chunk(uint8_t* start, const char* type, uint8_t* end) {
    const uint32_t length = static_cast<uint32_t>(end - start - 8);
    put32(start, length);
    std::memcpy(start + 4, type, 4);
    put32(end, png_crc32(0, start + 4, length + 4));
    return end + 4;
}

}  // namespace

void encode_indexed_png(const uint8_t* pixels, int width, int height, const uint8_t dac[256][3], PngFile* file,
                        const uint64_t* stamps) {
    // No byte takes more than 9 bits; the bit writer's last store reaches
    // up to 8 bytes past its end.
    const size_t raw = static_cast<size_t>(width + 1) * height;
    const size_t room = 8 + 25 + 780 + 8 + 2 + raw * 9 / 8 + 16 + 8 + 4 + 12;
    if (file->room < room) {
        file->bytes.reset(new uint8_t[room]);
        file->room = room;
        file->dac_written = false;
    }
    uint8_t* p = file->bytes.get();
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::memcpy(p, signature, 8);
    p += 8;

    uint8_t* chunk = p;
    put32(chunk + 8, static_cast<uint32_t>(width));
    put32(chunk + 12, static_cast<uint32_t>(height));
    const uint8_t header[5] = {8, 3, 0, 0, 0};  // 8 bits, indexed, deflate, no filter choice, not interlaced
    std::memcpy(chunk + 16, header, 5);
    p = close_chunk(chunk, "IHDR", chunk + 21);

    chunk = p;
    if (file->dac_written && std::memcmp(file->dac, dac, sizeof file->dac) == 0) {
        p = chunk + 8 + 768 + 4;  // the last picture's, in place
    } else {
        widen_palette(dac, chunk + 8);
        p = close_chunk(chunk, "PLTE", chunk + 8 + 768);
        std::memcpy(file->dac, dac, sizeof file->dac);
        file->dac_written = true;
    }

    chunk = p;
    uint8_t* data = chunk + 8;
    data[0] = 0x78, data[1] = 0x01;  // deflate, 32 KB window, the fastest level
    uint32_t adler = 0;
    uint8_t* end = deflate_rows(pixels, width, height, stamps, file, data + 2, &adler);
    put32(end, adler);
    p = close_chunk(chunk, "IDAT", end + 4);

    p = close_chunk(p, "IEND", p + 8);
    file->size = static_cast<size_t>(p - file->bytes.get());
}

}  // namespace host
