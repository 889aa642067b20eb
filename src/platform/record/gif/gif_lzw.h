// GIF's LZW for 8-bit pixels, made for pictures of long runs of one index.
// It gives the codes that any greedy LZW coder gives (the table grows and is
// cleared as giflib's does), but a string of one index repeated is followed
// a run at a time: the table holds every such string up to the longest one
// made, so the codes of a run are worked out from its length instead of
// looking up each pixel. Other strings go through a small hash table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

class LzwEncoder {
public:
    LzwEncoder();
    // A new image: the table is cleared, and the stream starts with the
    // clear code (the code size is 8).
    void start();
    // The next rows rows of width pixels, each stride bytes after the one
    // before; the first readable bytes from pixels (at least as far as the
    // last row's end) may all be read, which spares a run near a row's end
    // a look at each pixel.
    void add(const uint8_t* pixels, int width, int rows, size_t stride, size_t readable);
    // Ends the image: its codes, packed least significant bit first,
    // without the sub-block lengths, are the first size bytes of data().
    size_t finish();
    const uint8_t* data() const { return out_.data(); }

private:
    // What changes with every code, held in registers while pixels are
    // coded (defined with the coder).
    struct Stream;
    Stream stream();
    void keep(const Stream& s);
    void make_room(int count);
    void clear_table();
    void restart(Stream& s);
    // current did not go on with pixel: its code goes out, and the table
    // learns the string current + pixel, which is not a run.
    void miss(Stream& s, uint8_t pixel);
    // The codes of a run of pixel: current, a run of it, goes on for ahead
    // more pixels.
    void run(Stream& s, uint8_t pixel, int ahead);
    int find(int prefix, uint8_t pixel) const;

    static constexpr int clear_code = 256, end_code = 257, first_free = 258, last_code = 4095;
    static constexpr int hash_bits = 13;

    std::vector<uint8_t> out_;  // room, of which size_ bytes are written
    size_t size_ = 0;
    uint64_t pending_ = 0;  // bits not yet a whole byte
    int pending_bits_ = 0;
    int bits_ = 9, next_ = first_free;
    int current_ = -1;  // the code of the string matched so far
    // For each code: the index it repeats (-1: not one index) and its length.
    int16_t run_index_[4096];
    uint16_t run_length_[4096];
    // The strings of one index i longer than one pixel, all lengths from 2
    // on: their codes by length, few and close together. The indices that
    // have some are listed, for the clear.
    std::vector<uint16_t> runs_[256];
    uint8_t run_indices_[256];
    int run_index_count_ = 0;
    uint16_t child_code_[4096];  // 0: none yet
    uint8_t child_pixel_[4096];
    // Other strings: the first that each code was followed by, which is
    // mostly the only one (the same edge in row after row), and then
    // prefix << 8 | pixel in the low 20 bits under the
    // table's generation, so that a clear need not wipe it.
    uint32_t keys_[1 << hash_bits];
    uint16_t codes_[1 << hash_bits];
    uint32_t generation_ = 0;
};

}  // namespace host
