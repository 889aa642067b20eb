// What showing one refresh costs the host: the picture scanned out of the
// planes, and its conversion to 32-bit pixels through the palette table.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "emu/adapter.h"
#include "emu/machine.h"
#include "pc/pc.h"
#include "platform/display/picture_rgba.h"
#include "platform/display/terminal/terminal.h"
#include "vga/mode.h"

namespace {

// Mode X with a busy picture in the shown page: no two neighbours alike,
// the worst case for the conversion.
void set_up_screen() {
    host::machine_start(host::MachineSettings{}, nullptr);
    dieroll::set_mode_x();
    for (uint32_t i = 0; i < host::plane_bytes * 4; ++i) host::adapter.memory[i] = static_cast<uint8_t>(i * 37 >> 3);
}

// A picture like the run's: sky, floor, and a busy 100 x 90 die with its
// shadow in the middle.
void set_up_scene(host::Picture* picture) {
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            uint8_t index = y < 162 ? 0 : 252;
            if (x >= 110 && x < 210 && y >= 100 && y < 190) index = static_cast<uint8_t>(1 + (x * 7 + y * 3) % 120);
            picture->pixels[y * 320 + x] = index;
        }
    }
}

void BM_CapturePicture(benchmark::State& state) {
    set_up_screen();
    auto picture = std::make_unique<host::Picture>();
    for (auto _ : state) {
        host::capture_picture(picture.get());
        benchmark::DoNotOptimize(picture->pixels[0]);
    }
}
BENCHMARK(BM_CapturePicture)->Unit(benchmark::kMicrosecond);

// A whole picture through the palette table. range(0): 0 for the worst
// case (no two neighbours alike), 1 for a picture like the run's (sky,
// floor, a die); range(1): 1 when the DAC changed since the last picture
// (the floor walk, the fade), so that the table is rebuilt each time.
void BM_ConvertPicture(benchmark::State& state) {
    set_up_screen();
    auto picture = std::make_unique<host::Picture>();
    host::capture_picture(picture.get());
    if (state.range(0)) set_up_scene(picture.get());
    const bool new_palette = state.range(1) != 0;
    host::RgbaPalette palette{};
    std::vector<uint32_t> out(320 * 240);
    for (auto _ : state) {
        if (new_palette) picture->dac_version++;
        host::convert_picture(*picture, &palette, out.data(), 320);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ConvertPicture)
    ->ArgNames({"scene", "new_dac"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

// The window's path: only the rows that changed since the last picture.
// state.range(0) rows in the middle change every frame (0: none, 240: all).
void BM_ConvertChanges(benchmark::State& state) {
    set_up_screen();
    auto picture = std::make_unique<host::Picture>();
    host::capture_picture(picture.get());
    auto shown = std::make_unique<host::ConvertedPicture>();
    std::vector<uint32_t> out(320 * 240);
    host::convert_changes(*picture, shown.get(), out.data(), 320);
    const int rows = static_cast<int>(state.range(0));
    const int first = (240 - rows) / 2;
    uint8_t tone = 0;
    for (auto _ : state) {
        tone++;
        for (int y = first; y < first + rows; ++y) picture->pixels[y * 320 + (y * 7) % 320] = tone;
        benchmark::DoNotOptimize(host::convert_changes(*picture, shown.get(), out.data(), 320));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ConvertChanges)->Arg(0)->Arg(100)->Arg(240)->Unit(benchmark::kMicrosecond);

// The terminal's path at 160 x 50: the picture scaled down to 130 x 98
// pixels, all of it through a new palette (0) or only the rows and columns
// of a die box of 100 x 90 (1).
void BM_TerminalRescale(benchmark::State& state) {
    auto picture = std::make_unique<host::Picture>();
    set_up_scene(picture.get());
    uint32_t palette[256];
    for (uint32_t i = 0; i < 256; ++i) palette[i] = i * 0x010203u;
    host::AreaScaler scaler;
    scaler.resize(320, 240, 130, 98);
    scaler.set_palette(palette);
    for (int y = 0; y < 240; ++y) scaler.take_row(y, 0, 320);
    scaler.finish(picture->pixels);
    for (auto _ : state) {
        const bool box = state.range(0) != 0;
        if (!box) scaler.set_palette(palette);
        for (int y = box ? 100 : 0; y < (box ? 190 : 240); ++y)
            scaler.take_row(y, box ? 110 : 0, box ? 210 : 320);
        benchmark::DoNotOptimize(scaler.finish(picture->pixels));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TerminalRescale)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
