// An indexed PNG encoder made for the pictures the adapter shows: long runs
// of one index, and rows that repeat the row above. zlib's deflate scans
// every byte for matches of any distance and its adler32 reads every byte
// again; here a match is only ever the byte before (a run) or the row above
// (unfiltered, the row's own start included), found eight bytes at a time,
// and the checksum is summed a run at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace host {

// An encoded file, in room that is kept from one picture to the next (and
// never cleared: a file is small beside the room it may need).
struct PngFile {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0, room = 0;
};

// The whole PNG file of width x height indices (rows of width bytes, width
// at most 32767) in 8-bit colour type 3 with the 6-bit dac as its palette,
// in *file (its earlier contents go).
void encode_indexed_png(const uint8_t* pixels, int width, int height, const uint8_t dac[256][3], PngFile* file);

}  // namespace host
