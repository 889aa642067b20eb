// The display primitives on the adapter model: a page clear, a page copy
// through the latches, a panel of horizontal lines, a long slanted line and a
// line of text with its shadow.
#include <benchmark/benchmark.h>

#include "emu/machine.h"
#include "vga/block.h"
#include "vga/draw.h"
#include "vga/mode.h"

namespace {

using namespace dieroll;

void start_mode_x() {
    host::machine_start(host::MachineSettings{}, nullptr);
    set_mode_x();
    draw_segment = page_set.segment[1];
    clip_window = {0, 0, 320, 240};
}

void BM_fill_rect_page(benchmark::State& state) {
    start_mode_x();
    uint8_t colour = 0;
    for (auto _ : state) fill_rect(page_set.segment[1], 0, 0, 319, 239, ++colour);
    state.SetItemsProcessed(state.iterations() * 320 * 240);
}
BENCHMARK(BM_fill_rect_page);

void BM_copy_rect_page(benchmark::State& state) {
    start_mode_x();
    for (auto _ : state) copy_rect(page_set.segment[0], page_set.segment[1], 0, 0, 319, 239);
    state.SetItemsProcessed(state.iterations() * 320 * 240);
}
BENCHMARK(BM_copy_rect_page);

void BM_horizontal_lines_page(benchmark::State& state) {
    start_mode_x();
    uint8_t colour = 0;
    for (auto _ : state) {
        ++colour;
        for (int16_t y = 0; y < 240; ++y) draw_line(0, y, 319, y, colour);
    }
    state.SetItemsProcessed(state.iterations() * 320 * 240);
}
BENCHMARK(BM_horizontal_lines_page);

void BM_slanted_line(benchmark::State& state) {
    start_mode_x();
    uint8_t colour = 0;
    for (auto _ : state) draw_line(-100, -50, 400, 300, ++colour);
    state.SetItemsProcessed(state.iterations() * 320);
}
BENCHMARK(BM_slanted_line);

void BM_draw_text_with_shadow(benchmark::State& state) {
    start_mode_x();
    for (auto _ : state) draw_text(100, 200, "Sample label", 122, 153, 2);
    state.SetItemsProcessed(state.iterations() * 12);
}
BENCHMARK(BM_draw_text_with_shadow);

}  // namespace

BENCHMARK_MAIN();
