// copy_rect with any corners between any two pages: the rectangle cut to
// the page and widened to whole column groups is copied, nothing else
// changes, and the Bit Mask is back at 0xFF.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "vga/block.h"

namespace {

// Video memory where neighbouring pixels and the same pixel of two pages
// mostly differ, so that a copy shows.
const std::vector<uint8_t>& pattern() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(sizeof host::adapter.memory);
        uint32_t state = 0x9E3779B9u;
        for (uint8_t& byte : b) {
            state ^= state << 13, state ^= state >> 17, state ^= state << 5;
            byte = static_cast<uint8_t>(state >> 24);
        }
        return b;
    }();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::start_machine();
    fuzz::Input in(data, size);
    const uint16_t source = fuzz::page_segment(in.in_range(0, 2));
    const uint16_t target = fuzz::page_segment(in.in_range(0, 2));
    const int16_t x1 = in.take<int16_t>(), y1 = in.take<int16_t>(), x2 = in.take<int16_t>(), y2 = in.take<int16_t>();

    std::memcpy(host::adapter.memory, pattern().data(), pattern().size());
    const fuzz::Snapshot before;
    dieroll::copy_rect(source, target, x1, y1, x2, y2);

    const fuzz::Area area = fuzz::widened_rect(target, x1, y1, x2, y2);
    fuzz::check(fuzz::unchanged_outside(before, area), "nothing outside the widened rectangle changes");
    for (int y = area.y_min; y <= area.y_max; ++y)
        for (int x = area.x_min; x <= area.x_max; ++x)
            fuzz::check(
                host::adapter.memory[fuzz::pixel_index(target, x, y)] == before.bytes[fuzz::pixel_index(source, x, y)],
                "the rectangle is copied");
    fuzz::check(host::adapter.gc[8] == 0xFF, "the Bit Mask is 0xFF again");
    return 0;
}
