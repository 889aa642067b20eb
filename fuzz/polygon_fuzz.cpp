// fill_polygon on any outline, into any page, clipped to any window inside
// the page: nothing changes outside the window of the page drawn, and a
// polygon beyond the filler's limits changes nothing at all.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"

namespace {

using dieroll::ScreenPoint;

bool fits_16_bits(int32_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

// The limits that can be told from the vertices alone: a vertex above scan
// line 9999, coordinates of 16 bits and x values less than 32768 apart.
bool beyond_limits(const std::vector<ScreenPoint>& v) {
    bool has_top = false;
    int32_t x_low = INT16_MAX, x_high = INT16_MIN;
    for (const ScreenPoint& p : v) {
        if (!fits_16_bits(p.x) || !fits_16_bits(p.y)) return true;
        has_top = has_top || p.y < 9999;
        x_low = p.x < x_low ? p.x : x_low;
        x_high = p.x > x_high ? p.x : x_high;
    }
    return !has_top || (!v.empty() && x_high - x_low > 32767);
}

// A vertex near the page, anywhere in 16 bits, or anywhere at all.
ScreenPoint take_vertex(fuzz::Input& in) {
    switch (in.take<uint8_t>() % 3) {
        case 0: return {in.in_range(-64, 383), in.in_range(-64, 303)};
        case 1: return {in.take<int16_t>(), in.take<int16_t>()};
        default: return {in.take<int32_t>(), in.take<int32_t>()};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::start_machine();
    fuzz::Input in(data, size);
    const dieroll::ClipWindow window = {
        static_cast<int16_t>(in.in_range(0, 320)), static_cast<int16_t>(in.in_range(0, 240)),
        static_cast<int16_t>(in.in_range(0, 320)), static_cast<int16_t>(in.in_range(0, 240))};
    const uint16_t segment = fuzz::page_segment(in.in_range(0, 2));
    const uint16_t colour = in.take<uint16_t>();
    std::vector<ScreenPoint> vertices;  // exactly as many as passed, so a read past them is caught
    while (in.left() > 0 && vertices.size() < 256) vertices.push_back(take_vertex(in));

    fuzz::fill_memory(static_cast<uint8_t>(~colour));
    const fuzz::Snapshot before;
    dieroll::draw_segment = segment;
    dieroll::clip_window = window;
    dieroll::fill_polygon(vertices.data(), static_cast<int16_t>(vertices.size() - 1), colour);

    // The filler's window bounds x_max and y_max are exclusive.
    fuzz::check(
        fuzz::unchanged_outside(before, {segment, window.x_min, window.y_min, window.x_max - 1, window.y_max - 1}),
        "nothing outside the clip window of the page drawn changes");
    if (beyond_limits(vertices)) fuzz::check(fuzz::unchanged(before), "a polygon beyond the limits draws nothing");
    return 0;
}
