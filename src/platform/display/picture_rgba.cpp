#include "platform/display/picture_rgba.h"

#include <algorithm>
#include <cstring>

namespace host {

bool update_rgba_palette(RgbaPalette* palette, const Picture& picture) {
    if (palette->valid && palette->dac_version == picture.dac_version) return false;
    for (int i = 0; i < 256; ++i) {
        const uint8_t* c = picture.dac[i];
        const uint32_t r = widen_dac(c[0]), g = widen_dac(c[1]), b = widen_dac(c[2]);
        if (palette->order == PixelOrder::argb_word) {
            palette->entry[i] = 0xFF000000u | r << 16 | g << 8 | b;
        } else {
            const uint8_t bytes[4] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 0xFF};
            std::memcpy(&palette->entry[i], bytes, 4);
        }
    }
    palette->dac_version = picture.dac_version;
    palette->valid = true;
    return true;
}

namespace {

// Four pixels through the table.
inline void convert_four(const uint8_t* in, const uint32_t* lut, uint32_t* out) {
    uint32_t four;
    std::memcpy(&four, in, 4);
    out[0] = lut[four & 0xFF];
    out[1] = lut[(four >> 8) & 0xFF];
    out[2] = lut[(four >> 16) & 0xFF];
    out[3] = lut[four >> 24];
}

// Columns left..right-1 of rows first..end-1.
void convert_rows(const Picture& picture, const uint32_t* lut, int first, int end, ColumnSpan columns, uint32_t* out,
                  int pitch) {
    const int width = picture.width;
    for (int y = first; y < end; ++y) {
        const uint8_t* in = &picture.pixels[y * width];
        uint32_t* row = out + static_cast<ptrdiff_t>(y) * pitch;
        int x = columns.left;
        for (; x + 16 <= columns.right; x += 16) {
            // Sky and floor are long runs of one index: sixteen alike take one
            // lookup. Pictures of the run convert in well under half the time;
            // one with no two neighbours alike costs about a sixth more.
            uint64_t low, high;
            std::memcpy(&low, in + x, 8);
            std::memcpy(&high, in + x + 8, 8);
            if (low == high && low == (low & 0xFF) * 0x0101010101010101u) {
                const uint32_t colour = lut[low & 0xFF];
                for (int k = 0; k < 16; ++k) row[x + k] = colour;
                continue;
            }
            for (int k = 0; k < 16; k += 4) convert_four(in + x + k, lut, row + x + k);
        }
        for (; x < columns.right; ++x) row[x] = lut[in[x]];
    }
}

// Whether row y of the picture is the one shown.
bool same_row(const Picture& picture, const ConvertedPicture& shown, int y) {
    const size_t width = static_cast<size_t>(picture.width);
    return std::memcmp(&picture.pixels[y * width], &shown.pixels[y * width], width) == 0;
}

// Rows first..end-1 of the picture are now the ones shown.
void keep_rows(const Picture& picture, ConvertedPicture* shown, int first, int end) {
    const size_t width = static_cast<size_t>(picture.width);
    std::memcpy(&shown->pixels[first * width], &picture.pixels[first * width], (end - first) * width);
    for (int y = first; y < end; ++y) shown->stamp[y] = picture.row_stamps[y], shown->alias[y] = 0;
    shown->width = picture.width;
    shown->height = picture.height;
}

// Whether a stamp names row y as it is kept.
bool names_kept_row(const ConvertedPicture& shown, int y, uint64_t stamp) {
    return stamp != 0 && (stamp == shown.stamp[y] || stamp == shown.alias[y]);
}

// The columns in which row y of the picture differs from the row kept,
// empty (left == right) when it is the same; by its stamps, only the part
// they say changed is compared. A row found the same keeps the picture's
// stamp as another name of its pixels.
ColumnSpan changed_in_row(const Picture& picture, ConvertedPicture* shown, int y) {
    const int width = picture.width;
    const uint64_t stamp = picture.row_stamps[y];
    if (names_kept_row(*shown, y, stamp)) return ColumnSpan{0, 0};
    int left = 0, right = width;
    if (names_kept_row(*shown, y, picture.row_was[y])) left = picture.row_from[y], right = picture.row_to[y];
    const uint8_t* p = &picture.pixels[y * width];
    const uint8_t* q = &shown->pixels[y * width];
    const auto same8 = [](const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 8) == 0; };
    while (left + 8 <= right && same8(p + left, q + left)) left += 8;
    while (left < right && p[left] == q[left]) ++left;
    if (left == right) {
        if (stamp != 0) shown->alias[y] = shown->stamp[y], shown->stamp[y] = stamp;
        return ColumnSpan{0, 0};
    }
    while (right - 8 >= left && same8(p + right - 8, q + right - 8)) right -= 8;
    while (p[right - 1] == q[right - 1]) --right;
    return ColumnSpan{left, right};
}

// The columns of row y from the first to the last pixel whose entry a new
// palette changed; empty when none is.
ColumnSpan recoloured_in_row(const Picture& picture, const bool* recoloured, int y) {
    const int width = picture.width;
    const uint8_t* p = &picture.pixels[y * width];
    int left = 0;
    while (left < width && !recoloured[p[left]]) ++left;
    if (left == width) return ColumnSpan{0, 0};
    int right = width;
    while (!recoloured[p[right - 1]]) --right;
    return ColumnSpan{left, right};
}

// The columns of both (an empty span is left == right).
ColumnSpan joined(ColumnSpan a, ColumnSpan b) {
    if (a.left == a.right) return b;
    if (b.left == b.right) return a;
    return ColumnSpan{std::min(a.left, b.left), std::max(a.right, b.right)};
}

}  // namespace

void convert_picture(const Picture& picture, RgbaPalette* palette, uint32_t* out, int pitch) {
    update_rgba_palette(palette, picture);
    convert_rows(picture, palette->entry, 0, picture.height, ColumnSpan{0, picture.width}, out, pitch);
}

int convert_changed_areas(const Picture& picture, ConvertedPicture* shown, uint32_t* out, int pitch,
                          ChangedArea* areas) {
    const int width = picture.width, height = picture.height;
    const bool same_size = shown->width == width && shown->height == height;
    // The colours shown, to tell which entries a new palette changes.
    const bool had_palette = shown->palette.valid && same_size;
    uint32_t shown_colours[256];
    if (had_palette) std::memcpy(shown_colours, shown->palette.entry, sizeof shown_colours);
    const bool new_palette = update_rgba_palette(&shown->palette, picture);
    if (!had_palette) {
        if (out) convert_rows(picture, shown->palette.entry, 0, height, ColumnSpan{0, width}, out, pitch);
        keep_rows(picture, shown, 0, height);
        areas[0] = ChangedArea{0, 0, width, height};
        return 1;
    }
    bool recoloured[256] = {};
    bool any_recoloured = false;
    if (new_palette)
        for (int i = 0; i < 256; ++i)
            any_recoloured |= recoloured[i] = shown_colours[i] != shown->palette.entry[i];
    int count = 0;
    for (int strip = 0; strip < height; strip += change_strip_rows) {
        const int strip_end = std::min(strip + change_strip_rows, height);
        int first = strip_end, end = strip;
        ColumnSpan span{width, 0};
        for (int y = strip; y < strip_end; ++y) {
            ColumnSpan row = changed_in_row(picture, shown, y);
            if (any_recoloured) row = joined(row, recoloured_in_row(picture, recoloured, y));
            if (row.left == row.right) continue;
            first = std::min(first, y), end = y + 1;
            span.left = std::min(span.left, row.left), span.right = std::max(span.right, row.right);
        }
        if (first >= end) continue;
        if (out) convert_rows(picture, shown->palette.entry, first, end, span, out, pitch);
        // Only the changed rows: one found the same keeps its other name.
        for (int y = first; y < end; ++y)
            if (!names_kept_row(*shown, y, picture.row_stamps[y])) keep_rows(picture, shown, y, y + 1);
        areas[count++] = ChangedArea{span.left, first, span.right - span.left, end - first};
    }
    return count;
}

RowBand convert_changes(const Picture& picture, ConvertedPicture* shown, uint32_t* out, int pitch) {
    const int width = picture.width, height = picture.height;
    const bool new_palette = update_rgba_palette(&shown->palette, picture);
    RowBand band{0, height};
    if (!new_palette && shown->width == width && shown->height == height) {
        while (band.first < height && same_row(picture, *shown, band.first)) band.first++;
        while (band.end > band.first && same_row(picture, *shown, band.end - 1)) band.end--;
    }
    if (band.empty()) return band;
    convert_rows(picture, shown->palette.entry, band.first, band.end, ColumnSpan{0, width}, out, pitch);
    keep_rows(picture, shown, band.first, band.end);
    return band;
}

}  // namespace host
