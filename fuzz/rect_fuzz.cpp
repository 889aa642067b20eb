// fill_rect with any corners into any page: exactly the pixels of the
// rectangle cut to the page and widened to whole 4-pixel column groups take
// the colour, and nothing else changes.
#include <cstdint>

#include "fuzz_support.h"
#include "vga/block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::start_machine();
    fuzz::Input in(data, size);
    const uint16_t segment = fuzz::page_segment(in.in_range(0, 2));
    const uint8_t colour = in.take<uint8_t>();
    const int16_t x1 = in.take<int16_t>(), y1 = in.take<int16_t>(), x2 = in.take<int16_t>(), y2 = in.take<int16_t>();

    fuzz::fill_memory(static_cast<uint8_t>(~colour));
    const fuzz::Snapshot before;
    dieroll::fill_rect(segment, x1, y1, x2, y2, colour);

    const fuzz::Area area = fuzz::widened_rect(segment, x1, y1, x2, y2);
    fuzz::check(fuzz::unchanged_outside(before, area), "nothing outside the widened rectangle changes");
    for (int y = area.y_min; y <= area.y_max; ++y)
        for (int x = area.x_min; x <= area.x_max; ++x)
            fuzz::check(host::adapter.memory[fuzz::pixel_index(segment, x, y)] == colour, "the rectangle is filled");
    return 0;
}
