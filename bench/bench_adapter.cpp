// The adapter model's write path as the drawing code drives it: a Map Mask
// write before each edge byte of a span, single processor writes, short
// block fills, and a latch copy byte (a read, then a write with Bit Mask 0).
#include <benchmark/benchmark.h>

#include "emu/machine.h"
#include "pc/pc.h"

namespace {

constexpr uint16_t page = 0xA000;

void start_unchained() {
    host::machine_start(host::MachineSettings{}, nullptr);
    host::set_mode_13h();
    host::outpw(0x3C4, 0x0604);  // unchained
    host::outp(0x3C4, 0x02);     // the index stays on the Map Mask
}

// One row of a filled polygon: left edge byte, the bytes between, right edge
// byte, each part after its Map Mask, as the span filler writes them.
void BM_span_rows(benchmark::State& state) {
    start_unchained();
    const uint16_t between = static_cast<uint16_t>(state.range(0));
    uint8_t colour = 0;
    for (auto _ : state) {
        ++colour;
        for (uint16_t row = 0; row < 240; ++row) {
            const uint16_t at = static_cast<uint16_t>(row * 80 + 10);
            host::outp(0x3C5, 0x0E);
            host::pokeb(page, at, colour);
            host::outp(0x3C5, 0x0F);
            host::fill_bytes(page, static_cast<uint16_t>(at + 1), colour, between);
            host::outp(0x3C5, 0x03);
            host::pokeb(page, static_cast<uint16_t>(at + 1 + between), colour);
        }
    }
    state.SetItemsProcessed(state.iterations() * 240);
}
BENCHMARK(BM_span_rows)->Arg(0)->Arg(8)->Arg(40);

// Single bytes through every Map Mask value, as pixels and thin spans write them.
void BM_masked_writes(benchmark::State& state) {
    start_unchained();
    uint8_t colour = 0;
    for (auto _ : state) {
        ++colour;
        for (uint16_t offset = 0; offset < 4096; ++offset) {
            host::outp(0x3C5, static_cast<uint8_t>(offset & 15));
            host::pokeb(page, offset, colour);
        }
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_masked_writes);

// A page row by row through the latches (Bit Mask 0), as the label copy does.
void BM_latch_copy(benchmark::State& state) {
    start_unchained();
    host::outpw(0x3CE, 0x0008);
    host::outpw(0x3C4, 0x0F02);
    for (auto _ : state) {
        for (uint16_t offset = 0; offset < 80 * 240; ++offset) {
            host::peekb(page, offset);
            host::pokeb(page, static_cast<uint16_t>(offset + 0x4B00), 0);
        }
    }
    state.SetItemsProcessed(state.iterations() * 80 * 240);
}
BENCHMARK(BM_latch_copy);

}  // namespace

BENCHMARK_MAIN();
