// draw_text with any bytes, anywhere, with any shadow and any clip window:
// nothing changes outside the window narrowed to the page.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "vga/draw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::start_machine();
    fuzz::Input in(data, size);
    const dieroll::ClipWindow window = fuzz::take_window(in);
    const uint16_t segment = fuzz::page_segment(in.in_range(0, 2));
    const uint8_t colour = in.take<uint8_t>(), shadow_colour = in.take<uint8_t>();
    const int16_t x = in.take<int16_t>(), y = in.take<int16_t>(), shadow_offset = in.take<int16_t>();
    const std::string text(reinterpret_cast<const char*>(in.rest()), in.left());  // the text ends at its first 0

    uint8_t background = 0;
    while (background == colour || background == shadow_colour) ++background;
    fuzz::fill_memory(background);
    const fuzz::Snapshot before;
    dieroll::draw_segment = segment;
    dieroll::clip_window = window;
    dieroll::draw_text(x, y, text.c_str(), colour, shadow_colour, shadow_offset);

    const fuzz::Area inside = fuzz::drawing_area(segment, window);
    fuzz::check(fuzz::unchanged_outside(before, inside), "nothing outside the clip window changes");
    return 0;
}
