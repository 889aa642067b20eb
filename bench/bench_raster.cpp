// What a filled polygon costs: a 50 x 50 quad (a die face at the default
// size is of that order) and a 5 x 5 quad (a pip), into page 0 of the
// adapter model.
#include <benchmark/benchmark.h>

#include "emu/machine.h"
#include "raster/polygon.h"
#include "vga/mode.h"

namespace {

void set_up() {
    host::machine_start(host::MachineSettings{}, nullptr);
    dieroll::set_mode_x();
    dieroll::alloc_span_buffer();
    dieroll::draw_segment = dieroll::page_set.segment[0];
    dieroll::clip_window = {0, 0, 320, 240};
}

// A square whose rows cover side pixels: its right edge is drawn, its
// bottom row is not.
void fill_quad(benchmark::State& state, int side) {
    set_up();
    const int x = 101, y = 100, last = side - 1;
    const dieroll::ScreenPoint quad[4] = {{x, y}, {x + last, y}, {x + last, y + side}, {x, y + side}};
    uint16_t colour = 1;
    for (auto _ : state) {
        dieroll::fill_polygon(quad, 3, colour);
        colour = static_cast<uint16_t>(colour % 64 + 1);
    }
    state.SetItemsProcessed(state.iterations());
    dieroll::free_span_buffer();
}

void BM_FillQuad50(benchmark::State& state) { fill_quad(state, 50); }
void BM_FillQuad5(benchmark::State& state) { fill_quad(state, 5); }

BENCHMARK(BM_FillQuad50);
BENCHMARK(BM_FillQuad5);

}  // namespace

BENCHMARK_MAIN();
