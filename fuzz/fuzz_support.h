// What the fuzz targets share: a machine in the unchained mode, a reader
// that turns the fuzzer's bytes into arguments, and a check that stops the
// run with a message when a property breaks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "emu/adapter.h"
#include "emu/machine.h"
#include "raster/polygon.h"
#include "vga/mode.h"

namespace fuzz {

// The bytes the fuzzer gives, read from the front; zeros once they run out.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    template <typename T>
    T take() {
        T value{};
        const size_t n = size_ < sizeof value ? size_ : sizeof value;
        std::memcpy(&value, data_, n);
        data_ += n, size_ -= n;
        return value;
    }
    // A number in lo..hi.
    int in_range(int lo, int hi) { return lo + static_cast<int>(take<uint16_t>() % (hi - lo + 1)); }
    const uint8_t* rest() const { return data_; }
    size_t left() const { return size_; }

private:
    const uint8_t* data_;
    size_t size_;
};

inline void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

// Once per process: the machine, the mode and the span buffer, as main sets
// them up before the first drawing.
inline void start_machine() {
    static bool started = false;
    if (started) return;
    started = true;
    host::machine_start(host::MachineSettings{}, nullptr);
    dieroll::set_mode_x();
    dieroll::alloc_span_buffer();
    check(dieroll::span_list.entries != nullptr, "the span buffer is there");
}

inline uint16_t page_segment(int which) {
    const dieroll::PageSet& p = dieroll::page_set;
    return which == 0 ? p.segment[0] : which == 1 ? p.segment[1] : p.label_segment;
}

// The model stores the planes interleaved, so pixel (x, y) of the page at
// segment s is one byte of one linear run.
inline size_t pixel_index(uint16_t segment, int x, int y) {
    return (static_cast<size_t>(segment) - 0xA000u) * 64u + static_cast<size_t>(y) * 320u + static_cast<size_t>(x);
}

// Video memory before a call, to compare with after it.
struct Snapshot {
    std::vector<uint8_t> bytes;
    Snapshot() : bytes(host::adapter.memory, host::adapter.memory + sizeof host::adapter.memory) {}
};

// A rectangle of pixels of one page, bounds inclusive; empty when a max is
// below its min.
struct Area {
    uint16_t segment;
    int x_min, y_min, x_max, y_max;
};

inline int clamp(int value, int lo, int hi) { return value < lo ? lo : value > hi ? hi : value; }

// Any window at all, for the routines that narrow it to the page.
inline dieroll::ClipWindow take_window(Input& in) {
    return {in.take<int16_t>(), in.take<int16_t>(), in.take<int16_t>(), in.take<int16_t>()};
}

// Where lines and text may draw: the window, bounds inclusive, narrowed to
// the page.
inline Area drawing_area(uint16_t segment, const dieroll::ClipWindow& w) {
    return {segment, clamp(w.x_min, 0, 320), clamp(w.y_min, 0, 240), clamp(w.x_max, -1, 319), clamp(w.y_max, -1, 239)};
}

// The rectangle (x1, y1)-(x2, y2) as fill_rect and copy_rect cover it: cut
// to the page, then from the column group of x1 to that of x2 (corners in
// the wrong order within one group still cover it).
inline Area widened_rect(uint16_t segment, int x1, int y1, int x2, int y2) {
    const Area none = {segment, 0, 0, -1, -1};
    if (x2 < 0 || x1 > 319 || y2 < 0 || y1 > 239) return none;
    const int first_group = (x1 < 0 ? 0 : x1) / 4, last_group = (x2 > 319 ? 319 : x2) / 4;
    const int top = y1 < 0 ? 0 : y1, bottom = y2 > 239 ? 239 : y2;
    if (last_group < first_group || bottom < top) return none;
    return {segment, first_group * 4, top, last_group * 4 + 3, bottom};
}

// True when no byte of video memory outside the area has changed.
inline bool unchanged_outside(const Snapshot& before, const Area& area) {
    const uint8_t* now = host::adapter.memory;
    const uint8_t* was = before.bytes.data();
    const size_t first = pixel_index(area.segment, 0, 0);
    const size_t end = first + 320u * 240u;
    if (std::memcmp(now, was, first) != 0) return false;
    if (std::memcmp(now + end, was + end, before.bytes.size() - end) != 0) return false;
    for (int y = 0; y < 240; ++y) {
        const size_t row = first + static_cast<size_t>(y) * 320u;
        const bool crossed = y >= area.y_min && y <= area.y_max && area.x_min <= area.x_max;
        const int from = crossed ? clamp(area.x_min, 0, 320) : 320;
        const int to = crossed ? clamp(area.x_max + 1, from, 320) : 320;
        if (std::memcmp(now + row, was + row, static_cast<size_t>(from)) != 0) return false;
        if (std::memcmp(now + row + to, was + row + to, static_cast<size_t>(320 - to)) != 0) return false;
    }
    return true;
}

inline bool unchanged(const Snapshot& before) {
    return std::memcmp(host::adapter.memory, before.bytes.data(), before.bytes.size()) == 0;
}

// Fills all of video memory with one value; a caller picks one that differs
// from the colour it draws, so that every write shows.
inline void fill_memory(uint8_t value) { std::memset(host::adapter.memory, value, sizeof host::adapter.memory); }

}  // namespace fuzz
