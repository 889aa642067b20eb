// What the outputs cost a picture: the PNG of a dumped frame (encoded, and
// encoded and put in a folder as its own file), and the GIF recording of a
// refresh. The pictures are those of a real throw while the die tumbles:
// sky, floor, the die and its shadow, a few rows changing each time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/director.h"
#include "emu/machine.h"
#include "pc/runtime.h"
#include "platform/record/gif/gif_recorder.h"
#include "platform/record/output_file.h"
#include "platform/record/png/png_encoder.h"
#include "raster/polygon.h"
#include "scene/model.h"
#include "vga/mode.h"

namespace {

using namespace dieroll;

constexpr int kept_pictures = 48;

// Keeps every second refresh (as the recording takes them) from the 200th.
class Keeper final : public host::FrameListener {
public:
    explicit Keeper(std::vector<std::unique_ptr<host::Picture>>* kept) : kept_(kept) {}
    void refresh(const host::Picture& picture, int64_t) override {
        if (++refreshes_ < 200 || refreshes_ % 2 || kept_->size() == kept_pictures) return;
        kept_->push_back(std::make_unique<host::Picture>(picture));
    }
    bool reads_frame_pictures() const override { return false; }

private:
    std::vector<std::unique_ptr<host::Picture>>* kept_;
    int refreshes_ = 0;
};

// Copies a kept picture into place as the capture would leave it: the
// pixels of its rows and what it knows of how they changed.
void copy_shown(const host::Picture& from, host::Picture* to) {
    const size_t rows = static_cast<size_t>(from.height);
    std::memcpy(to, &from, offsetof(host::Picture, pixels) + static_cast<size_t>(from.width) * rows);
    std::memcpy(to->row_stamps, from.row_stamps, rows * sizeof from.row_stamps[0]);
    std::memcpy(to->row_was, from.row_was, rows * sizeof from.row_was[0]);
    std::memcpy(to->row_from, from.row_from, rows * sizeof from.row_from[0]);
    std::memcpy(to->row_to, from.row_to, rows * sizeof from.row_to[0]);
}

const std::vector<std::unique_ptr<host::Picture>>& throw_pictures() {
    static std::vector<std::unique_ptr<host::Picture>> kept;
    if (!kept.empty()) return kept;
    host::machine_start(host::MachineSettings{}, nullptr);
    host::machine_add_listener(std::make_unique<Keeper>(&kept));
    set_mode_x();
    if (!span_list.entries) alloc_span_buffer();
    die_size = 12;
    host::srand(1);
    start_roll();
    ThrowState throw_state;
    set_up_throw(&throw_state);
    while (throw_frame(&throw_state) != FrameResult::settled && kept.size() < kept_pictures) {}
    host::machine_finish();
    return kept;
}

void BM_PngEncode(benchmark::State& state) {
    const auto& pictures = throw_pictures();
    host::PngFile file;
    size_t i = 0, bytes = 0;
    for (auto _ : state) {
        const host::Picture& p = *pictures[i++ % pictures.size()];
        host::encode_indexed_png(p.pixels, p.width, p.height, p.dac, &file, p.row_stamps);
        bytes += file.size;
    }
    state.counters["file_bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PngEncode)->Unit(benchmark::kMicrosecond);

// Encoded and written as a new file of a folder, as --dump does; the folder
// is emptied between batches, outside the timing.
void BM_PngDumpFile(benchmark::State& state) {
    const auto& pictures = throw_pictures();
    char pattern[] = "/tmp/dieroll-bench-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    host::PngFile file;
    size_t i = 0;
    auto folder = std::make_unique<host::OutputFolder>(dir, "the picture");
    for (auto _ : state) {
        if (i % 2000 == 1999) {
            state.PauseTiming();
            folder.reset();
            std::filesystem::remove_all(dir);
            std::filesystem::create_directory(dir);
            folder = std::make_unique<host::OutputFolder>(dir, "the picture");
            state.ResumeTiming();
        }
        const host::Picture& p = *pictures[i % pictures.size()];
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06zu.png", ++i);
        host::encode_indexed_png(p.pixels, p.width, p.height, p.dac, &file, p.row_stamps);
        std::string error;
        if (!folder->write(name, file.bytes.get(), file.size, &error)) state.SkipWithError(error.c_str());
    }
    folder.reset();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PngDumpFile)->Unit(benchmark::kMicrosecond);

// One recorded refresh: compared with the last, and the change encoded.
// Each picture is copied into place first, as the capture would (the copy
// alone is BM_PictureCopy).
void BM_GifRefresh(benchmark::State& state) {
    const auto& pictures = throw_pictures();
    std::string error;
    auto recorder = host::make_gif_recorder("/dev/null", 1, static_cast<int>(state.range(0)), &error);
    if (!recorder) return state.SkipWithError(error.c_str());
    auto shown = std::make_unique<host::Picture>();
    int64_t time_ns = 0;
    size_t i = 0;
    for (auto _ : state) {
        const host::Picture& p = *pictures[i++ % pictures.size()];
        copy_shown(p, shown.get());
        recorder->refresh(*shown, time_ns += 28536246);
    }
    recorder->abandon();
}
BENCHMARK(BM_GifRefresh)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_PictureCopy(benchmark::State& state) {
    const auto& pictures = throw_pictures();
    auto shown = std::make_unique<host::Picture>();
    size_t i = 0;
    for (auto _ : state) {
        const host::Picture& p = *pictures[i++ % pictures.size()];
        copy_shown(p, shown.get());
        benchmark::DoNotOptimize(shown->pixels[0]);
    }
}
BENCHMARK(BM_PictureCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
