/*
 * Manages the heap block behind span_list.entries; freeing also clears the pointer, so a second
 * free does nothing.
 */
#include "pc/runtime.h"
#include "pc/state.h"
#include "raster/polygon.h"

namespace dieroll {

DIEROLL_STATE SpanList span_list = {0, 0, nullptr};

void alloc_span_buffer() { span_list.entries = static_cast<SpanEntry*>(malloc(span_buffer_bytes)); }

void free_span_buffer() {
    free(span_list.entries);
    span_list.entries = nullptr;
}

}  // namespace dieroll
