// Whole runs replayed from a seed, a size and a scripted key, frame by frame
// against the hashes of runs whose pictures were checked by eye. A change
// that alters any picture (the die, the colours, the timing of a frame)
// shows here with the first frame that differs, written out as a PNG.
//
// After a deliberate change of the pictures, look at the new frames and
// regenerate with: DIEROLL_UPDATE_GOLDEN=1 ./test_app --gtest_filter='Replay*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/main.h"
#include "host/machine.h"
#include "host/png_dump.h"

namespace {

namespace fs = std::filesystem;

// The frame as the adapter shows it: the 8-bit picture and the DAC, not any
// display's colours.
uint64_t hash_picture(const host::Picture& picture) {
    uint64_t h = 0xCBF29CE484222325u;
    auto add = [&h](const uint8_t* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) h = (h ^ bytes[i]) * 0x100000001B3u;
    };
    add(picture.pixels, static_cast<size_t>(picture.width) * picture.height);
    add(&picture.dac[0][0], sizeof picture.dac);
    return h;
}

struct Recording {
    std::vector<uint64_t> hashes;
    uint64_t wanted_frame = 0;          // frame to keep as a picture, 0: none
    host::Picture kept{};
};

class FrameHasher final : public host::FrameListener {
public:
    explicit FrameHasher(Recording* recording) : recording_(recording) {}
    void frame_shown(const host::Picture& picture, uint64_t frame) override {
        recording_->hashes.push_back(hash_picture(picture));
        if (frame == recording_->wanted_frame) recording_->kept = picture;
    }

private:
    Recording* recording_;
};

struct ReplayCase {
    const char* name;
    uint32_t seed;
    uint64_t press_after;
    const char* size;
};

void replay(const ReplayCase& c, Recording* recording) {
    host::MachineSettings settings;
    settings.fixed_seed = c.seed;
    settings.press_after = {c.press_after};
    host::machine_start(settings, nullptr);
    host::machine_add_listener(std::make_unique<FrameHasher>(recording));
    char name[] = "dieroll";
    std::string size = c.size;
    char* argv[] = {name, size.data(), nullptr};
    ASSERT_EQ(dieroll::main(2, argv), 0);
    host::machine_finish();
}

fs::path golden_path(const ReplayCase& c) {
    return fs::path(DIEROLL_SOURCE_DIR) / "tests/app/golden" / (std::string(c.name) + ".txt");
}

class ReplayTest : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(ReplayTest, EveryFrameMatchesTheCheckedRun) {
    const ReplayCase& c = GetParam();
    Recording run;
    replay(c, &run);
    ASSERT_GT(run.hashes.size(), c.press_after);

    if (std::getenv("DIEROLL_UPDATE_GOLDEN")) {
        std::ofstream out(golden_path(c));
        for (uint64_t h : run.hashes) out << std::hex << h << "\n";
        GTEST_SKIP() << "wrote " << golden_path(c);
    }

    std::ifstream in(golden_path(c));
    ASSERT_TRUE(in) << "no golden hashes at " << golden_path(c);
    std::vector<uint64_t> golden;
    for (std::string line; std::getline(in, line);) golden.push_back(std::stoull(line, nullptr, 16));

    size_t first_difference = 0;
    while (first_difference < golden.size() && first_difference < run.hashes.size() &&
           golden[first_difference] == run.hashes[first_difference])
        first_difference++;
    if (first_difference == golden.size() && golden.size() == run.hashes.size()) return;

    // Run again to keep the differing frame, and say where it is.
    Recording again;
    again.wanted_frame = first_difference + 1;
    replay(c, &again);
    const fs::path png = fs::temp_directory_path() / (std::string("dieroll-replay-") + c.name + ".png");
    std::string error;
    if (again.wanted_frame <= again.hashes.size()) host::write_indexed_png(png.string(), again.kept, &error);
    ADD_FAILURE() << c.name << ": " << run.hashes.size() << " frames against " << golden.size()
                  << " checked ones; the first that differs is frame " << again.wanted_frame
                  << " (written to " << png.string() << ")";
}

INSTANTIATE_TEST_SUITE_P(Runs, ReplayTest,
                         ::testing::Values(ReplayCase{"seed2-size12-label", 2, 1200, "12"},
                                           ReplayCase{"seed7-size20", 7, 700, "20"}),
                         [](const ::testing::TestParamInfo<ReplayCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

}  // namespace
