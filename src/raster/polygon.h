// Convex polygons filled into the draw page through a span buffer.
#pragma once
#include <cstdint>

#include "vga/mode.h"

namespace dieroll {

struct ScreenPoint {
    int32_t x, y;
};

// One scan line: the x written by the forward chain, then by the backward chain.
struct SpanEntry {
    int16_t first_x, second_x;
};

struct SpanList {
    int16_t line_count;
    int16_t first_line;
    SpanEntry* entries;
};

constexpr int span_buffer_bytes = 16384;
constexpr int span_capacity = span_buffer_bytes / static_cast<int>(sizeof(SpanEntry));

extern SpanList span_list;
extern SpanEntry* span_cursor;
// A span's end bytes take the mode's end masks.
inline constexpr auto& span_left_mask = left_end_mask;
inline constexpr auto& span_right_mask = right_end_mask;

// Takes span_buffer from the heap into span_list.entries (nullptr on failure).
void alloc_span_buffer();
void free_span_buffer();

void fill_polygon(const ScreenPoint* vertices, int16_t last_index, uint16_t colour);
void trace_edge(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t slot, int16_t skip_first, SpanEntry** cursor);
void fill_spans(const SpanList* list, uint16_t colour);

}  // namespace dieroll
