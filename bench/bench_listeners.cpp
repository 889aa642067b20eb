// What a frame costs the listeners that read it: the capture of the shown
// page and the frame hash, for a page-flipping program that changes a box
// of 100 x 90 pixels (the die and its shadow) in each frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "emu/adapter.h"
#include "emu/machine.h"
#include "pc/pc.h"
#include "platform/record/hash/frame_hash.h"
#include "vga/mode.h"

namespace {

constexpr uint16_t page_start[2] = {0, 19200};
constexpr int box_width = 100, box_height = 90, box_y = 100;

// Rows [y0, y0 + rows) of pixels [x, x + box_width) of a page in one colour,
// four pixels to a byte as the program fills with every plane enabled.
void fill_box(uint16_t start, int x, int y0, int rows, uint8_t colour) {
    for (int y = y0; y < y0 + rows; ++y)
        host::fill_bytes(0xA000, static_cast<uint16_t>(start + y * 80 + x / 4), colour, box_width / 4);
}

void show(uint16_t start) {
    host::adapter.crtc[0x0C] = static_cast<uint8_t>(start >> 8);
    host::adapter.crtc[0x0D] = static_cast<uint8_t>(start);
    host::adapter.start_written = true;
    host::take_over_start_address();
}

// range(0): 0 the drawing and the flip alone, 1 with the capture, 2 with
// the capture and the hash, 3 with the capture and the hash of the whole
// picture as if nothing were known of what changed, 4 with the hash of the
// picture read in place (no capture, no marks), as --hash-frames alone.
void BM_FrameListeners(benchmark::State& state) {
    host::machine_start(host::MachineSettings{}, nullptr);
    dieroll::set_mode_x();
    host::outpw(0x3C4, 0x0F02);  // every plane
    for (uint16_t start : page_start) {
        for (int y = 0; y < 240; ++y)
            host::fill_bytes(0xA000, static_cast<uint16_t>(start + y * 80), y < 162 ? 3 : 252, 80);
    }
    auto capture = std::make_unique<host::PictureCapture>();
    auto hasher = std::make_unique<host::PictureHasher>();
    int box_x[2] = {0, 0};
    unsigned frame = 0;
    for (auto _ : state) {
        const int page = frame++ & 1;
        const uint16_t start = page_start[page];
        fill_box(start, box_x[page], box_y, box_height, 3);
        box_x[page] = (box_x[page] + 8) % (320 - box_width);
        fill_box(start, box_x[page], box_y, box_height, static_cast<uint8_t>(frame));
        show(start);
        if (state.range(0) == 0) continue;
        if (state.range(0) == 4) {
            benchmark::DoNotOptimize(hasher->hash(capture->shown_rows()));
            continue;
        }
        const host::Picture& picture = capture->capture();
        if (state.range(0) == 2) benchmark::DoNotOptimize(hasher->hash(picture));
        if (state.range(0) == 3) benchmark::DoNotOptimize(host::hash_picture(picture));
    }
}
BENCHMARK(BM_FrameListeners)->ArgName("listeners")->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
