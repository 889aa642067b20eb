// An indexed PNG encoder made for the pictures the adapter shows: long runs
// of one index, and rows that repeat the row above. zlib's deflate scans
// every byte for matches of any distance and its adler32 reads every byte
// again; here a match is only ever the byte before (a run) or the row above
// (unfiltered, the row's own start included), found in two masks of the
// row made in one read of it, which also gives the row's checksum sums.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace host {

// An encoded file, in room that is kept from one picture to the next (and
// never cleared: a file is small beside the room it may need).
struct PngFile {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0, room = 0;
    // What was learnt of each row of the last two pictures (a page-flipping
    // program shows two pages in turn), kept by its stamp: whether it was
    // the row above, and its sums for the checksum (each reduced below
    // 65521).
    struct Row {
        uint64_t stamp;
        uint16_t sum, moment;
        bool as_above;
    };
    std::vector<Row> rows[2];
    int width = 0, last = 0;  // last: the newer of the two
    std::vector<uint64_t> masks;  // of the row being coded
    // The DAC whose palette chunk the bytes hold now, from the last picture
    // (the palette changes only in a fade).
    uint8_t dac[256][3];
    bool dac_written = false;
};

// The whole PNG file of width x height indices (rows of width bytes, width
// at most 32767) in 8-bit colour type 3 with the 6-bit dac as its palette,
// in *file (its earlier contents go). stamps, when given, are the
// capture's for each row (a row stamped as in the last picture holds the
// same pixels; 0: not known).
void encode_indexed_png(const uint8_t* pixels, int width, int height, const uint8_t dac[256][3], PngFile* file,
                        const uint64_t* stamps = nullptr);

// zlib's crc32, a faster way where the processor multiplies without carries.
uint32_t png_crc32(uint32_t crc, const uint8_t* p, size_t n);

}  // namespace host
