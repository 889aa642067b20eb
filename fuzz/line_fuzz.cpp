// draw_line with any end points and any clip window: nothing changes outside
// the window (narrowed to the page), end points inside it are drawn, and no
// more pixels change than the line has.
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "vga/draw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::start_machine();
    fuzz::Input in(data, size);
    const dieroll::ClipWindow window = fuzz::take_window(in);
    const uint16_t segment = fuzz::page_segment(in.in_range(0, 2));
    const uint8_t colour = in.take<uint8_t>();
    const int16_t x1 = in.take<int16_t>(), y1 = in.take<int16_t>(), x2 = in.take<int16_t>(), y2 = in.take<int16_t>();

    fuzz::fill_memory(static_cast<uint8_t>(~colour));
    const fuzz::Snapshot before;
    dieroll::draw_segment = segment;
    dieroll::clip_window = window;
    dieroll::draw_line(x1, y1, x2, y2, colour);

    const fuzz::Area inside = fuzz::drawing_area(segment, window);
    fuzz::check(fuzz::unchanged_outside(before, inside), "nothing outside the clip window changes");
    auto holds = [&](int x, int y) {
        return x >= inside.x_min && x <= inside.x_max && y >= inside.y_min && y <= inside.y_max;
    };
    const uint8_t* memory = host::adapter.memory;
    if (holds(x1, y1)) fuzz::check(memory[fuzz::pixel_index(segment, x1, y1)] == colour, "the first end is drawn");
    if (holds(x2, y2)) fuzz::check(memory[fuzz::pixel_index(segment, x2, y2)] == colour, "the last end is drawn");
    int changed = 0;
    const uint8_t* page = memory + fuzz::pixel_index(segment, 0, 0);
    for (int i = 0; i < 320 * 240; ++i) changed += page[i] == colour;
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    fuzz::check(changed <= (dx > dy ? dx : dy) + 1, "no more pixels than the line has");
    return 0;
}
