// What a whole throw costs headless: set-up with its floor walk, about 830
// tumble and settle frames and the 140 roll-out frames, in virtual time, so
// the waits for the retrace and the walk's pauses cost nothing. Target: 250 k
// frames a second on one core (the fps counter; under 3.9 ms for the 977
// frames of seed 1).
#include <benchmark/benchmark.h>

#include "app/director.h"
#include "emu/machine.h"
#include "pc/runtime.h"
#include "raster/polygon.h"
#include "scene/model.h"
#include "vga/mode.h"

namespace {

using namespace dieroll;

void BM_WholeThrow(benchmark::State& state) {
    uint64_t frames = 0;
    for (auto _ : state) {
        host::machine_start(host::MachineSettings{}, nullptr);
        set_mode_x();
        if (!span_list.entries) alloc_span_buffer();
        die_size = 12;
        host::srand(static_cast<uint32_t>(state.range(0)));
        start_roll();
        ThrowState throw_state;
        set_up_throw(&throw_state);
        while (throw_frame(&throw_state) != FrameResult::settled) {}
        start_roll_out(&throw_state);
        for (int16_t n = 1; n <= roll_out_frames; ++n) roll_out_frame(&throw_state, n);
        frames += host::machine_frames_shown();
    }
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeThrow)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
