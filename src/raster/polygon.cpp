#include "raster/polygon.h"

#include "pc/pc.h"
#include "pc/ports.h"
#include "pc/state.h"
#include "vga/mode.h"

namespace dieroll {

DIEROLL_STATE SpanEntry* span_cursor = nullptr;

namespace {

constexpr int32_t no_vertex_above = 9999;
constexpr int64_t max_difference = 32767;

int16_t next_index(int16_t i, int16_t last) { return i == last ? 0 : static_cast<int16_t>(i + 1); }
int16_t previous_index(int16_t i, int16_t last) { return i == 0 ? last : static_cast<int16_t>(i - 1); }

void trace_rows(int32_t x0, int32_t dx, int32_t dy, int16_t SpanEntry::*field, int16_t skip_first, SpanEntry** cursor);

// Traces the edge from a to b unless the chain would then hold more rows than
// the span buffer; rows counts what the chain has written so far. Returns
// false when the edge does not fit. Every coordinate fits in 16 bits and
// two x differ by at most 32767, so the differences are those trace_edge
// takes in 16 bits.
bool trace_chain_edge(const ScreenPoint& a, const ScreenPoint& b, int16_t SpanEntry::*field, int16_t skip,
                      int32_t* rows) {
    const int32_t dy = b.y - a.y;
    if (dy <= 0) return true;  // an edge that does not go down writes no row
    if (*rows + dy - skip > span_capacity) return false;
    *rows += dy - skip;
    trace_rows(a.x, b.x - a.x, dy, field, skip, &span_cursor);
    return true;
}

// One row from left to right, both included, of the page at segment,
// clipped to the window's columns unless the row is known to lie in them;
// the window has already been narrowed to the page.
void fill_row(uint16_t segment, uint16_t row_offset, int left, int right, uint8_t colour, const ClipWindow& window,
              bool clip) {
    if (clip) {
        if (left < window.x_min) left = window.x_min;
        if (right >= window.x_max) right = window.x_max - 1;
    }
    if (right < left) return;
    const int left_byte = left >> 2;
    const int right_byte = right >> 2;
    const unsigned left_pixel = left & 3, right_pixel = right & 3;  // unsigned: an index as it is
    const uint16_t at = static_cast<uint16_t>(row_offset + left_byte);
    if (left_byte == right_byte) {
        outp(sequencer_data, span_left_mask[left_pixel] & span_right_mask[right_pixel]);
        pokeb(segment, at, colour);
        return;
    }
    outp(sequencer_data, span_left_mask[left_pixel]);
    pokeb(segment, at, colour);
    if (right_byte - left_byte > 1) {
        outp(sequencer_data, 0x0F);
        fill_bytes(segment, static_cast<uint16_t>(at + 1), colour, static_cast<uint16_t>(right_byte - left_byte - 1));
    }
    outp(sequencer_data, span_right_mask[right_pixel]);
    pokeb(segment, static_cast<uint16_t>(row_offset + right_byte), colour);
}

int16_t at_least(int16_t value, int16_t bound) { return value < bound ? bound : value; }
int16_t at_most(int16_t value, int16_t bound) { return value > bound ? bound : value; }

void fill_span_rows(const SpanList* list, uint16_t colour, int32_t x_low, int32_t x_high);

bool fits_16_bits(int32_t value) { return value >= INT16_MIN && value <= INT16_MAX; }

}  // namespace

// Beyond its limits the filler draws nothing: when no vertex lies above
// scan line 9999 (there is no top), when a coordinate does not fit in 16
// bits (the edges are stepped and the rows counted in 16 bits, where such a
// vertex would wrap onto the page), when two x values differ by more than
// 16 bits can hold, or when a chain would need more rows than the span
// buffer has (checked edge by edge, before the edge is traced; two y values
// that far apart always make such a chain). It reads only vertices
// 0..last_index and writes only span_buffer and, through fill_spans, the page.
void fill_polygon(const ScreenPoint* v, int16_t last_index, uint16_t colour) {
    if (last_index < 0) return;
    int16_t top = -1;
    int32_t top_y = no_vertex_above;
    int32_t x_low = v[0].x, x_high = v[0].x;
    for (int16_t i = 0; i <= last_index; ++i) {
        if (!fits_16_bits(v[i].x) || !fits_16_bits(v[i].y)) return;
        if (v[i].y < top_y) top = i, top_y = v[i].y;
        if (v[i].x < x_low) x_low = v[i].x;
        if (v[i].x > x_high) x_high = v[i].x;
    }
    if (top < 0) return;
    if (static_cast<int64_t>(x_high) - x_low > max_difference) return;

    const int16_t pointed_top =
        v[next_index(top, last_index)].y != top_y && v[previous_index(top, last_index)].y != top_y;

    span_cursor = span_list.entries;
    int32_t rows = 0;
    int16_t skip = pointed_top;
    int16_t cur = top;
    int16_t nxt = next_index(top, last_index);
    bool walk_backward = true;
    for (;;) {
        if (!trace_chain_edge(v[cur], v[nxt], &SpanEntry::first_x, skip, &rows)) return;
        if (nxt == top) {
            walk_backward = false;  // every vertex is on the top's scan line
            break;
        }
        cur = nxt;
        nxt = next_index(cur, last_index);
        if (v[nxt].y < v[cur].y) break;
        skip = 0;
    }
    const int16_t bottom = cur;
    span_list.line_count = static_cast<int16_t>(v[bottom].y - top_y - pointed_top);

    if (walk_backward) {
        span_cursor = span_list.entries;
        rows = 0;
        skip = pointed_top;
        cur = top;
        int16_t prv = previous_index(top, last_index);
        for (;;) {
            if (!trace_chain_edge(v[cur], v[prv], &SpanEntry::second_x, skip, &rows)) return;
            if (prv == bottom) break;
            cur = prv;
            prv = previous_index(cur, last_index);
            skip = 0;
        }
    }
    span_list.first_line = static_cast<int16_t>(top_y + pointed_top);
    // Every x of a row comes from an edge between two vertices, unless the
    // backward chain of an outline that is not convex left rows untraced.
    if (!walk_backward || rows >= span_list.line_count) fill_span_rows(&span_list, colour, x_low, x_high);
    else fill_spans(&span_list, colour);
}

// Row k of the edge gets x0 + ceil(k * dx / dy), with dx and dy taken in 16
// bits. x is carried in 32.32 fixed point, starting just below x0 + 1: the
// slope is rounded toward minus infinity (down for an edge going right, up
// in size for one going left), which over at most 32767 rows stays within
// 2^-32 * dy of the exact value, less than the 1 / dy that a fraction of dy
// can come near a whole pixel. So the whole part is the row's x, a row costs
// one addition and the edge one division.
void trace_edge(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t slot, int16_t skip_first, SpanEntry** cursor) {
    const int32_t dy = static_cast<int16_t>(y1 - y0);
    if (dy <= 0) return;
    trace_rows(x0, static_cast<int16_t>(x1 - x0), dy, slot == 1 ? &SpanEntry::first_x : &SpanEntry::second_x,
               skip_first, cursor);
}

namespace {

// The rows of an edge from x0 over dy > 0 rows and dx columns, both within
// 16 bits.
void trace_rows(int32_t x0, int32_t dx, int32_t dy, int16_t SpanEntry::*field, int16_t skip_first, SpanEntry** cursor) {
    const int64_t run = static_cast<int64_t>(dx) * 0x100000000;
    const int64_t quotient = run / dy;  // toward zero: one less for a leftward edge that leaves a remainder
    const int64_t step = quotient - ((run < 0) & (quotient * dy != run));
    // The whole part and the fraction in a word each, from just below x0 + 1:
    // a row stores the whole part as it is and adds the step with the
    // fraction's carry.
    const uint32_t step_whole = static_cast<uint32_t>(static_cast<uint64_t>(step) >> 32);
    const uint32_t step_fraction = static_cast<uint32_t>(step);
    uint32_t whole = static_cast<uint32_t>(x0), fraction = 0xFFFFFFFF;
    SpanEntry* out = *cursor;
    int32_t rows = dy;
    if (skip_first) {
        const uint32_t sum = fraction + step_fraction;
        whole += step_whole + (sum < fraction);
        fraction = sum;
        --rows;
    }
    for (; rows > 0; --rows) {
        out->*field = static_cast<int16_t>(whole);
        ++out;
        const uint32_t sum = fraction + step_fraction;
        whole += step_whole + (sum < fraction);
        fraction = sum;
    }
    *cursor = out;
}

}  // namespace

void fill_spans(const SpanList* list, uint16_t colour) { fill_span_rows(list, colour, INT32_MIN, INT32_MAX); }

namespace {

// The rows of list, whose x all lie in [x_low, x_high]. The window is first
// narrowed to the page, so no window, however wide, lets a write leave the
// 80 x 240 bytes at draw_segment.
void fill_span_rows(const SpanList* list, uint16_t colour, int32_t x_low, int32_t x_high) {
    outp(sequencer_index, map_mask_register);
    int32_t count = list->line_count;
    int32_t y = list->first_line;
    const SpanEntry* e = list->entries;
    if (count <= 0) return;

    const ClipWindow window = {at_least(clip_window.x_min, 0), at_least(clip_window.y_min, 0),
                               at_most(clip_window.x_max, screen_width), at_most(clip_window.y_max, screen_height)};
    if (y < window.y_min) {
        const int32_t dropped = window.y_min - y;
        if (count <= dropped) return;
        count -= dropped;
        e += dropped;
        y = window.y_min;
    }
    if (y + count > window.y_max) {
        count = window.y_max - y;
        if (count <= 0) return;
    }

    const uint8_t c = static_cast<uint8_t>(colour & 0xFF);
    const uint16_t segment = draw_segment;  // read once: no write of the filler can change it
    uint16_t row_offset = static_cast<uint16_t>(y * row_bytes);
    // Every row takes its ends from the same fields, as the first row wider
    // than a pixel orders them (rows of one pixel read the same either way).
    // One loop, so that the row's writes are made in it, not in a call.
    bool backward = false;
    for (const SpanEntry* row = e; row < e + count; ++row) {
        if (row->first_x == row->second_x) continue;
        backward = row->first_x > row->second_x;
        break;
    }
    const bool clip = x_low < window.x_min || x_high >= window.x_max;
    for (; count > 0; --count, ++e, row_offset += row_bytes) {
        const int a = e->first_x, b = e->second_x;
        fill_row(segment, row_offset, backward ? b : a, backward ? a : b, c, window, clip);
    }
}

}  // namespace

}  // namespace dieroll
