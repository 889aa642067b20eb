#include "emu/picture.h"

#include <cstring>

#include "emu/adapter.h"

namespace host {

namespace {

constexpr uint32_t mark_count = plane_bytes / mark_span;
constexpr int piece_width = 4 * mark_span;  // the pixels of a Mode X row under one mark

// How the shown page is laid out: where it starts, the address counter
// units per row, and how a counter value becomes a memory address (byte
// mode as is, word mode doubled, doubleword mode times four).
struct Layout {
    int width, height;
    uint32_t start, pitch;
    int shift;
    bool chained;
    bool operator==(const Layout&) const = default;
};

Layout shown_layout() {
    const uint8_t* c = adapter.crtc;
    const BeamTiming t = beam_timing();
    int scan_lines_per_row = (c[9] & 0x1F) + 1;
    if (c[9] & 0x80) scan_lines_per_row *= 2;
    Layout l;
    l.width = static_cast<int>(t.display_dots / 2);  // 256-colour modes: two dots per pixel
    l.height = static_cast<int>(t.display_lines) / scan_lines_per_row;
    if (l.width > max_picture_width) l.width = max_picture_width;
    if (l.height > max_picture_height) l.height = max_picture_height;
    l.start = adapter.shown_start;
    l.pitch = c[0x13] * 2u;
    l.shift = (c[0x14] & 0x40) ? 2 : (c[0x17] & 0x40) ? 0 : 1;
    l.chained = chain4();
    return l;
}

// Only the unchained byte mode (Mode X) keeps a pixel's piece within the
// addresses the write marks name; other modes are copied whole.
bool follows_marks(const Layout& l) { return l.shift == 0 && !l.chained; }

// Pixels [x0, x1) of row y.
void copy_row_part(const Layout& l, int y, int x0, int x1, uint8_t* row_out) {
    const uint32_t row = l.start + y * l.pitch;
    const uint32_t first = (row + x0 / 4) & 0xFFFF;
    if (follows_marks(l) && (x0 & 3) == 0 && first + (x1 - x0 + 3) / 4 <= plane_bytes) {
        // Whole pieces at a time: a copy of a length known here is a few
        // vector moves, where one of any length costs a call or a slow string move.
        const uint8_t* from = &adapter.memory[first << 2] - x0;
        int x = x0;
        for (; x + piece_width <= x1; x += piece_width) std::memcpy(row_out + x, from + x, piece_width);
        if (x < x1) std::memcpy(row_out + x, from + x, x1 - x);
        return;
    }
    for (int x = x0; x < x1; ++x) {
        const uint32_t address = ((row + x / 4) << l.shift) & 0xFFFF;
        row_out[x] = adapter.memory[(address << 2) | (x & 3)];
    }
}

void copy_frame(const Layout& l, Picture* picture) {
    picture->width = l.width;
    picture->height = l.height;
    std::memcpy(picture->dac, adapter.dac, sizeof picture->dac);
    picture->dac_version = adapter.dac_version;
}

uint64_t stamps_given = 0;

// Which marks of a row name writes this page has not copied: the first and
// the last, as indices from the row's first mark, or false when none does.
bool written_marks(uint32_t m0, uint32_t count, uint8_t bit, uint32_t* lo, uint32_t* hi) {
    const uint8_t* marks = adapter.write_marks;
    if (count <= 8 && m0 + 8 <= mark_count) {
        // Eight marks in one load; no branch per mark, as which ones were
        // written moves with the picture and a branch would guess wrong.
        uint64_t word;
        std::memcpy(&word, &marks[m0], 8);
        word &= bit * 0x0101010101010101u;
        if (count < 8) word &= (uint64_t{1} << (8 * count)) - 1;
        if (!word) return false;
        *lo = static_cast<uint32_t>(__builtin_ctzll(word)) / 8;
        *hi = static_cast<uint32_t>(63 - __builtin_clzll(word)) / 8;
        return true;
    }
    bool any = false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!(marks[(m0 + i) % mark_count] & bit)) continue;
        if (!any) *lo = i;
        *hi = i;
        any = true;
    }
    return any;
}

// The rows that can hold marks of the bit: rows [*y0, *y1). Each other row
// is skipped without a look at its marks (a page drawn nowhere since, the
// sky above a die). The first and the last mark of the bit are found from
// either end of the page's marks, eight at a time.
void marked_rows(const Layout& l, uint32_t row_units, uint8_t bit, int* y0, int* y1) {
    const uint32_t first = l.start & 0xFFFF;
    const uint32_t m0 = first / mark_span, m1 = (first + (l.height - 1) * l.pitch + row_units - 1) / mark_span + 1;
    if (l.pitch == 0 || m1 > mark_count) return;  // rows on one another, or past the end: every row is looked at
    const uint8_t* marks = adapter.write_marks;
    const uint64_t bits = bit * 0x0101010101010101u;
    auto clean = [&](uint32_t m) {
        uint64_t word;
        std::memcpy(&word, &marks[m], 8);
        return !(word & bits);
    };
    uint32_t lo = m0, hi = m1;  // the marks of the bit lie in [lo, hi)
    while (lo + 8 <= m1 && clean(lo)) lo += 8;
    while (lo < m1 && !(marks[lo] & bit)) ++lo;
    while (hi >= lo + 8 && clean(hi - 8)) hi -= 8;
    while (hi > lo && !(marks[hi - 1] & bit)) --hi;
    if (lo == hi) {
        *y0 = *y1 = 0;
        return;
    }
    // Row y holds units [first + y pitch, first + y pitch + row_units).
    const int64_t pitch = l.pitch;
    const int64_t before = static_cast<int64_t>(lo) * mark_span + 1 - first - row_units;
    *y0 = before <= 0 ? 0 : static_cast<int>((before + pitch - 1) / pitch);
    const int64_t after = (static_cast<int64_t>(hi) * mark_span - 1 - first) / pitch + 1;
    *y1 = after < l.height ? static_cast<int>(after) : l.height;
    if (*y0 > *y1) *y0 = *y1;
}

// The page's bit of the marks of units [first, first + count), which it has
// all copied now.
void clear_marks(uint32_t first, uint32_t count, uint8_t bit) {
    uint8_t* marks = adapter.write_marks;
    const uint32_t m0 = first / mark_span;
    const uint32_t m1 = count >= plane_bytes ? m0 + mark_count : (first + count - 1) / mark_span + 1;
    const uint8_t keep = static_cast<uint8_t>(~bit);
    const uint32_t end = m1 < mark_count ? m1 : mark_count;
    for (uint32_t m = m0; m < end; ++m) marks[m] &= keep;
    for (uint32_t m = 0; m + mark_count < m1; ++m) marks[m] &= keep;
}

}  // namespace

void capture_picture(Picture* picture) {
    const Layout l = shown_layout();
    copy_frame(l, picture);
    for (int y = 0; y < l.height; ++y) {
        copy_row_part(l, y, 0, l.width, &picture->pixels[y * l.width]);
        picture->row_stamps[y] = 0;
    }
    picture->stamp = picture->was = 0;
    picture->changed_count = 0;
}

struct PictureCapture::Page {
    Picture picture;
    bool valid = false;
    Layout layout{};
    uint32_t generation = 0;
};

namespace {
uint8_t mark_bits_taken = 0;  // by the captures alive
}

PictureCapture::PictureCapture() {
    for (uint8_t& bit : mark_bits_) {
        bit = 0;
        for (unsigned b = 1; b < 0x100 && !bit; b <<= 1)
            if (!(mark_bits_taken & b)) bit = static_cast<uint8_t>(b);
        mark_bits_taken |= bit;
    }
}

PictureCapture::~PictureCapture() { mark_bits_taken &= static_cast<uint8_t>(~(mark_bits_[0] | mark_bits_[1])); }

const Picture& PictureCapture::last() const {
    static const Picture blank{};
    return last_ < 0 ? blank : pages_[last_]->picture;
}

ShownRows PictureCapture::shown_rows() {
    const Layout l = shown_layout();
    ShownRows shown{l.width, l.height, adapter.dac, nullptr, 0};
    const uint32_t first = l.start & 0xFFFF, row_units = static_cast<uint32_t>(l.width + 3) / 4;
    if (follows_marks(l) && (l.height == 0 || first + (l.height - 1) * l.pitch + row_units <= plane_bytes)) {
        // As copy_row_part would copy them: row y's pixels are the bytes from
        // its first unit on, four to a unit.
        shown.pixels = &adapter.memory[first << 2];
        shown.pitch = 4 * l.pitch;
        return shown;
    }
    if (!copied_) copied_.reset(new Picture);
    capture_picture(copied_.get());
    shown.pixels = copied_->pixels;
    shown.pitch = static_cast<size_t>(l.width);
    return shown;
}

const Picture& PictureCapture::capture() {
    if (!adapter.marking_writes) {
        // Nothing was marked so far: no page kept can be brought up to date.
        mark_writes(true);
        for (auto& page : pages_)
            if (page) page->valid = false;
    }
    const Layout l = shown_layout();
    int index = -1;
    for (int i = 0; i < 2; ++i)
        if (pages_[i] && pages_[i]->valid && pages_[i]->layout == l &&
            pages_[i]->generation == adapter.memory_generation)
            index = i;
    const bool kept = index >= 0;
    if (!kept) index = last_ == 0 ? 1 : 0;  // the page not shown last makes way
    const uint8_t bit = mark_bits_[index];
    const bool whole = !kept || !follows_marks(l) || !bit;
    if (!pages_[index]) pages_[index].reset(new Page);
    Page& page = *pages_[index];
    Picture& picture = page.picture;

    copy_frame(l, &picture);
    // Mode X: the pixels of a row are the units from first on, four to a
    // unit; a mark covers 16 units. Only the units under marks written since
    // this page was copied are copied again, from the first such mark of the
    // row to the last.
    const uint32_t row_units = static_cast<uint32_t>(l.width + 3) / 4;
    int y_from = 0, y_to = l.height;
    if (!whole && l.height > 0) marked_rows(l, row_units, bit, &y_from, &y_to);
    picture.was = whole ? 0 : picture.stamp;
    picture.changed_count = 0;
    for (int y = y_from; y < y_to; ++y) {
        const uint32_t first = (l.start + y * l.pitch) & 0xFFFF;
        const uint32_t m0 = first / mark_span;
        int x0 = 0, x1 = l.width;
        if (!whole) {
            uint32_t lo = 0, hi = 0;
            if (!written_marks(m0, (first + row_units - 1) / mark_span - m0 + 1, bit, &lo, &hi)) continue;
            const int from = static_cast<int>((m0 + lo) * mark_span) - static_cast<int>(first);
            const int to = static_cast<int>((m0 + hi + 1) * mark_span) - static_cast<int>(first);
            x0 = from > 0 ? 4 * from : 0;
            x1 = 4 * to < l.width ? 4 * to : l.width;
        }
        copy_row_part(l, y, x0, x1, &picture.pixels[y * l.width]);
        picture.row_was[y] = whole ? 0 : picture.row_stamps[y];
        picture.row_from[y] = static_cast<uint16_t>(x0), picture.row_to[y] = static_cast<uint16_t>(x1);
        picture.row_stamps[y] = ++stamps_given;
        picture.changed[picture.changed_count++] = static_cast<uint16_t>(y);
    }
    picture.stamp = ++stamps_given;
    if (follows_marks(l) && bit && l.height > 0) clear_marks(l.start & 0xFFFF, (l.height - 1) * l.pitch + row_units, bit);
    page.valid = true;
    page.layout = l;
    page.generation = adapter.memory_generation;
    last_ = index;
    return picture;
}

}  // namespace host
