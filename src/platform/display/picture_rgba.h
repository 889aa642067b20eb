// The shown picture in true colour: 8-bit indices through the DAC into
// 32-bit opaque pixels, 0xAARRGGBB words (the window and the terminal) or
// the bytes R, G, B, A in memory (a canvas's image data).
#pragma once
#include <cstddef>
#include <cstdint>

#include "emu/adapter.h"

namespace host {

enum class PixelOrder { argb_word, rgba_bytes };

// The DAC widened to 32-bit pixels; rebuilt only when the DAC changed.
struct RgbaPalette {
    uint32_t entry[256];
    PixelOrder order;  // the first value, argb_word, when value-initialised
    uint32_t dac_version;
    bool valid;
};

// Brings palette up to the picture's DAC; true when it had to be rebuilt.
bool update_rgba_palette(RgbaPalette* palette, const Picture& picture);

// One pass over the whole picture; out holds picture.height rows of pitch pixels.
void convert_picture(const Picture& picture, RgbaPalette* palette, uint32_t* out, int pitch);

// What a converted image shows now, so that the next picture costs only the
// rows that changed. Large: allocate it.
struct ConvertedPicture {
    RgbaPalette palette;
    int width, height;  // 0 x 0 until the first conversion
    uint8_t pixels[max_picture_width * max_picture_height];
    // The picture's stamps known to name each row's pixels as kept here (0:
    // none): the row's last stamp and, when another page's row was found to
    // hold the same pixels, that one's.
    uint64_t stamp[max_picture_height], alias[max_picture_height];
};

// Rows first..end-1 of an image.
struct RowBand {
    int first, end;
    bool empty() const { return first >= end; }
};

// Columns left..right-1 of an image.
struct ColumnSpan {
    int left, right;
};

// Brings out (pitch pixels a row, holding what shown describes) up to
// picture: only the band of rows that changed, or everything when the
// palette or the size changed. Returns the band rewritten, empty when the
// picture is the one already shown.
RowBand convert_changes(const Picture& picture, ConvertedPicture* shown, uint32_t* out, int pitch);

// The same, a strip of change_strip_rows rows at a time: each strip in which
// some row changed gives the rectangle of its changed rows and columns, so
// that a die and its shadow are two small areas rather than one box around
// both. A row whose stamp names what is kept is not compared, nor a row
// beyond the part its stamps say changed. Returns how many areas it wrote
// (at most max_changed_areas): one for the whole picture when the size
// changed, none when nothing did. A new palette changes the pixels whose
// entries it changed (a fade of the floor, one entry, is the floor's rows).
// With no out, only what is kept in shown is brought up to date (a caller
// that draws from its indices).
struct ChangedArea {
    int left, top, width, height;
};
constexpr int change_strip_rows = 8;
constexpr int max_changed_areas = max_picture_height / change_strip_rows;
int convert_changed_areas(const Picture& picture, ConvertedPicture* shown, uint32_t* out, int pitch,
                          ChangedArea* areas);

}  // namespace host
