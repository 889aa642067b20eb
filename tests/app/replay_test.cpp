// Whole runs replayed from a seed, a size and a scripted key, frame by frame
// against the hashes of runs whose pictures were checked by eye. A change
// that alters any picture (the die, the colours, the timing of a frame)
// shows here with the first frame that differs, written out as a PNG.
//
// Each run is a process of its own: the program's globals must start from
// their load-time values, as they do for a user.
//
// After a deliberate change of the pictures, look at the new frames and
// regenerate with: DIEROLL_UPDATE_GOLDEN=1 ./test_app --gtest_filter='Runs/Replay*'
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ReplayCase {
    const char* name;
    const char* arguments;
};

std::vector<std::string> read_lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class ReplayTest : public ::testing::TestWithParam<ReplayCase> {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("dieroll-replay-" + std::to_string(::getpid()) + "-" + GetParam().name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    int run(const std::string& extra) {
        const std::string command = std::string(DIEROLL_BINARY) + " --display=none " + GetParam().arguments + " " +
                                    extra + " >/dev/null 2>&1 </dev/null";
        return std::system(command.c_str());
    }

    fs::path dir_;
};

TEST_P(ReplayTest, EveryFrameMatchesTheCheckedRun) {
    const ReplayCase& c = GetParam();
    const fs::path hashes = dir_ / "hashes.txt";
    ASSERT_EQ(run("--hash-frames " + hashes.string()), 0);
    const std::vector<std::string> frames = read_lines(hashes);
    ASSERT_FALSE(frames.empty());

    const fs::path golden_path = fs::path(DIEROLL_SOURCE_DIR) / "tests/app/golden" / (std::string(c.name) + ".txt");
    if (std::getenv("DIEROLL_UPDATE_GOLDEN")) {
        fs::copy_file(hashes, golden_path, fs::copy_options::overwrite_existing);
        GTEST_SKIP() << "wrote " << golden_path;
    }
    const std::vector<std::string> golden = read_lines(golden_path);
    ASSERT_FALSE(golden.empty()) << "no golden hashes at " << golden_path;

    size_t same = 0;
    while (same < golden.size() && same < frames.size() && golden[same] == frames[same]) same++;
    if (same == golden.size() && same == frames.size()) return;

    // Keep the first frame that differs as a picture, and say where it is.
    const fs::path frames_dir = fs::temp_directory_path() / ("dieroll-replay-" + std::string(c.name));
    fs::remove_all(frames_dir);
    run("--dump " + frames_dir.string());
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06zu.png", same + 1);
    ADD_FAILURE() << c.name << ": " << frames.size() << " frames against " << golden.size()
                  << " checked ones; the first that differs is frame " << same + 1 << ", see "
                  << (frames_dir / name).string();
}

INSTANTIATE_TEST_SUITE_P(Runs, ReplayTest,
                         ::testing::Values(ReplayCase{"seed2-size12-label", "--seed 2 --press-after 1200 12"},
                                           ReplayCase{"seed7-size20", "--seed 7 --press-after 700 20"}),
                         [](const ::testing::TestParamInfo<ReplayCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

}  // namespace
