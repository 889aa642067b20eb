// What the adapter shows: the picture it scans out now, with the DAC it is
// seen through. Displays, recordings and tests all take this one capture.
#pragma once
#include <cstdint>
#include <memory>

namespace host {

// The picture as the adapter scans it out now: 8-bit indices, row-major.
constexpr int max_picture_width = 1024;
constexpr int max_picture_height = 512;
struct Picture {
    int width, height;
    uint8_t dac[256][3];
    uint32_t dac_version;
    uint8_t pixels[max_picture_width * max_picture_height];
    // What changed, where known: a stamp names the pixels of a row as they
    // are in this picture. No stamp is given twice in a process, so a stamp
    // seen before means the very pixels seen then, in the same row; 0 means
    // not known.
    uint64_t row_stamps[max_picture_height];
    // And how it changed: row y held the pixels stamped row_was[y] before
    // and differs from them only in pixels [row_from[y], row_to[y]); a
    // row_was of 0 means not known.
    uint64_t row_was[max_picture_height];
    uint16_t row_from[max_picture_height], row_to[max_picture_height];
    // The same for the picture as a whole: stamp names all of it as it is
    // (0: not known); it was the picture stamped was, but for the rows
    // changed[0, changed_count), which were stamped anew.
    uint64_t stamp, was;
    int changed_count;
    uint16_t changed[max_picture_height];
};
// The whole picture, copied afresh; it carries no stamps.
void capture_picture(Picture* picture);

// The picture shown now, read in place, for a reader that is done with it
// before the program runs again and keeps no copy of its own making: in the
// unchained byte mode a row's pixels lie in order in video memory (the
// planes are interleaved), so the rows are read where they lie. A page that
// wraps past the end of memory, and any other mode, is copied whole.
struct ShownRows {
    int width, height;
    const uint8_t (*dac)[3];
    const uint8_t* pixels;  // row y at pixels + y * pitch: the same place for the same page
    size_t pitch;
    const uint8_t* row(int y) const { return pixels + static_cast<size_t>(y) * pitch; }
};

// The capture for a run: it keeps the pictures of the last two pages shown
// (a page-flipping program alternates between two start addresses) and
// brings the one shown now up to date from the writes marked since it was
// taken, copying only the parts of rows they touched and stamping the rows
// that changed. Other modes than the unchained byte mode are copied whole
// each time. Each capture alive takes two of the eight bits of the write
// marks; past four at once, a capture copies whole pictures.
class PictureCapture {
public:
    PictureCapture();
    ~PictureCapture();
    // The picture shown now. It stays as it is until a capture of the same
    // page, and lives as long as this capture.
    const Picture& capture();
    // The picture last captured (a blank one before the first).
    const Picture& last() const;
    // The picture shown now in place, as ShownRows tells; it holds until
    // memory or a register changes. It takes no capture and needs no marks.
    ShownRows shown_rows();

private:
    struct Page;
    std::unique_ptr<Page> pages_[2];
    uint8_t mark_bits_[2];  // 0: none was free
    int last_ = -1;
    std::unique_ptr<Picture> copied_;  // for the pictures shown_rows() cannot read in place
};

// 6-bit DAC component widened to 8 bits; every output uses this one rule.
constexpr uint8_t widen_dac(uint8_t c) { return static_cast<uint8_t>(((c & 63) << 2) | ((c & 63) >> 4)); }

// The whole DAC so widened, its 768 components in order (a palette).
inline void widen_palette(const uint8_t dac[256][3], uint8_t* out) {
    const uint8_t* in = &dac[0][0];
    for (int i = 0; i < 768; ++i) out[i] = widen_dac(in[i]);
}

}  // namespace host
