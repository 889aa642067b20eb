#include "platform/record/png/png_encoder.h"

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstring>
#include <memory>

#include "emu/picture.h"
#include "platform/record/bytes.h"

namespace host {

namespace {

constexpr uint32_t adler_base = 65521;

// The sum of a row's bytes, and of each byte times its place in the row.
void row_sums(const uint8_t* row, int width, uint64_t* sum, uint64_t* moment) {
    uint64_t s = 0, m = 0;
    int x = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: their sum, and each times its place among
    // them; a block's place in the row counts through the sums before it.
    const __m128i zero = _mm_setzero_si128();
    const __m128i low_places = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i high_places = _mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15);
    __m128i sums = zero, sums_before = zero, places = zero;
    for (; x + 16 <= width; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        sums_before = _mm_add_epi64(sums_before, sums);
        sums = _mm_add_epi64(sums, _mm_sad_epu8(v, zero));
        places = _mm_add_epi32(places, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), low_places));
        places = _mm_add_epi32(places, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), high_places));
    }
    uint64_t lanes[2], before[2];
    uint32_t place_lanes[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), sums);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(before), sums_before);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(place_lanes), places);
    s = lanes[0] + lanes[1];
    // Block k starts at 16 k: sum over blocks of 16 k times its sum, which
    // is 16 times the sum over blocks of the sums of all blocks before.
    const uint64_t blocks = static_cast<uint64_t>(x / 16);
    m = 16 * (blocks * s - (before[0] + before[1]) - s) + place_lanes[0] + place_lanes[1] + place_lanes[2] +
        place_lanes[3];
#endif
    for (; x < width; ++x) s += row[x], m += static_cast<uint64_t>(x) * row[x];
    *sum = s, *moment = m;
}

// Deflate's bits go out least significant first.
class BitWriter {
public:
    explicit BitWriter(uint8_t* out) : out_(out) {}
    void put(uint32_t bits, int count) {  // count <= 32
        pending_ |= static_cast<uint64_t>(bits) << count_;
        count_ += count;
        if (count_ >= 32) {
            uint8_t word[4];
            for (int i = 0; i < 4; ++i) word[i] = static_cast<uint8_t>(pending_ >> (8 * i));
            std::memcpy(out_, word, 4);  // one store, not four that might change this writer
            out_ += 4, pending_ >>= 32, count_ -= 32;
        }
    }
    uint8_t* finish() {
        for (; count_ > 0; count_ -= 8, pending_ >>= 8) *out_++ = static_cast<uint8_t>(pending_);
        return out_;
    }

private:
    uint8_t* out_;
    uint64_t pending_ = 0;
    int count_ = 0;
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
    const int whole_count = whole.count + distance.count;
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
        if (!remembered) rows.assign(static_cast<size_t>(height), PngFile::Row{0, false, 0, 0});
    memory->width = width;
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
        const bool as_above = same ? known.as_above : y > 0 && std::memcmp(row, above, width) == 0;
        if (same && !as_above) {
            row_sum = known.sum, row_moment = known.moment;
        } else if (!as_above) {
            row_sums(row, width, &row_sum, &row_moment);
            row_sum %= adler_base, row_moment %= adler_base;
        }
        older[y] = PngFile::Row{stamp, as_above, row_sum, row_moment};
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
        // From end on, the row is the row above.
        int end = y > 0 ? width - same_suffix(row, above, width) : width;
        if (width - end < 3) end = width;
        // x = -1 is the row's filter byte, a 0 as above.
        for (int x = -1; x < width;) {
            if (x >= 0 && x < end) {
                const uint8_t before = x ? row[x - 1] : 0;
                const int repeated = row[x] == before ? run_length(row + x, before, end - x) : 0;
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
                return x < 0 ? 1 + same_length(row, above, width) : same_length(row + x, above + x, left);
            };
            const auto run_length_here = [&] {
                if (x >= 0) return run_length(row + x, x ? row[x - 1] : 0, left);
                return y > 0 && above[width - 1] == 0 ? 1 + run_length(row, 0, width) : 0;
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
    put32(end, static_cast<uint32_t>(crc32(0, start + 4, length + 4)));
    return end + 4;
}

}  // namespace

void encode_indexed_png(const uint8_t* pixels, int width, int height, const uint8_t dac[256][3], PngFile* file,
                        const uint64_t* stamps) {
    // No byte takes more than 9 bits.
    const size_t raw = static_cast<size_t>(width + 1) * height;
    const size_t room = 8 + 25 + 780 + 8 + 2 + raw * 9 / 8 + 16 + 4 + 12;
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
