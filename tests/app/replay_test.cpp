// Whole runs replayed from a seed, a size and a scripted key, frame by frame
// against the hashes of runs whose pictures were checked by eye. A change
// that alters any picture (the die, the colours, the timing of a frame)
// shows here with the first frame that differs, written out as a PNG.
//
// The runs are made in this process, one after another, as the program is
// loaded afresh for each; one run is made by the program itself as a user
// starts it.
//
// After a deliberate change of the pictures, look at the new frames and
// regenerate with: DIEROLL_UPDATE_GOLDEN=1 ./test_app --gtest_filter='Runs/Replay*'
#include <gtest/gtest.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/main.h"
#include "emu/machine.h"
#include "emu/program.h"
#include "platform/record/hash/frame_hash.h"

namespace {

namespace fs = std::filesystem;

struct ReplayCase {
    std::string name;
    uint32_t seed;
    uint64_t press_after;
    std::string size;
};

void PrintTo(const ReplayCase& c, std::ostream* out) { *out << c.name; }

std::vector<std::string> read_lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A run listed in golden/cases.txt, where the web page's test finds them too.
ReplayCase checked_run(const std::string& name) {
    for (const std::string& line : read_lines(fs::path(DIEROLL_SOURCE_DIR) / "tests/app/golden/cases.txt")) {
        std::istringstream fields(line);
        ReplayCase c;
        if (fields >> c.name >> c.seed >> c.press_after >> c.size && c.name == name) return c;
    }
    return {name + " (not in golden/cases.txt)", 0, 0, ""};
}

const ReplayCase label_run = checked_run("seed2-size12-label");
const ReplayCase big_die_run = checked_run("seed7-size20");

std::string arguments(const ReplayCase& c) {
    return "--seed " + std::to_string(c.seed) + " --press-after " + std::to_string(c.press_after) + " " + c.size;
}

fs::path golden_path(const ReplayCase& c) {
    return fs::path(DIEROLL_SOURCE_DIR) / "tests/app/golden" / (c.name + ".txt");
}

// The hash of every frame shown, as --hash-frames writes it.
class HashList final : public host::FrameListener {
public:
    explicit HashList(std::vector<std::string>* hashes) : hashes_(hashes) {}
    void frame_shown(const host::Picture& picture, uint64_t) override {
        char line[17];
        std::snprintf(line, sizeof line, "%016" PRIx64, host::hash_picture(picture));
        hashes_->push_back(line);
    }

private:
    std::vector<std::string>* hashes_;
};

// A whole run in this process, as the host makes it with --display=none.
std::vector<std::string> run_here(const ReplayCase& c) {
    host::MachineSettings settings;
    settings.fixed_seed = c.seed;
    settings.press_after = {c.press_after};
    host::machine_start(settings, nullptr);
    std::vector<std::string> hashes;
    host::machine_add_listener(std::make_unique<HashList>(&hashes));
    std::string name = "dieroll", size = c.size;
    char* argv[] = {name.data(), size.data(), nullptr};
    EXPECT_EQ(dieroll::main(2, argv), 0) << c.name;
    EXPECT_TRUE(host::machine_finish());
    return hashes;
}

// The run made by the program itself, as a user starts it.
std::vector<std::string> run_program(const ReplayCase& c, const fs::path& dir) {
    const fs::path hashes = dir / "hashes.txt";
    const std::string command = std::string(DIEROLL_BINARY) + " --display=none " + arguments(c) + " --hash-frames " +
                                hashes.string() + " >/dev/null 2>&1 </dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return read_lines(hashes);
}

// Passes when frames are the checked ones; otherwise keeps the first frame
// that differs as a picture, and says where it is.
void expect_checked_frames(const ReplayCase& c, const std::vector<std::string>& frames) {
    ASSERT_FALSE(frames.empty()) << c.name;
    const std::vector<std::string> golden = read_lines(golden_path(c));
    ASSERT_FALSE(golden.empty()) << "no golden hashes at " << golden_path(c);
    size_t same = 0;
    while (same < golden.size() && same < frames.size() && golden[same] == frames[same]) same++;
    if (same == golden.size() && same == frames.size()) return;

    const fs::path frames_dir = fs::temp_directory_path() / ("dieroll-replay-" + std::string(c.name));
    fs::remove_all(frames_dir);
    const std::string dump = std::string(DIEROLL_BINARY) + " --display=none " + arguments(c) + " --dump " +
                             frames_dir.string() + " >/dev/null 2>&1 </dev/null";
    const int dumped = std::system(dump.c_str());
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06zu.png", same + 1);
    ADD_FAILURE() << c.name << ": " << frames.size() << " frames against " << golden.size()
                  << " checked ones; the first that differs is frame " << same + 1 << ", see "
                  << (dumped == 0 ? (frames_dir / name).string() : "(no dump: " + dump + " failed)");
}

class ReplayTest : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(ReplayTest, EveryFrameMatchesTheCheckedRun) {
    const ReplayCase& c = GetParam();
    const std::vector<std::string> frames = run_here(c);
    if (std::getenv("DIEROLL_UPDATE_GOLDEN")) {
        std::ofstream out(golden_path(c));
        for (const auto& line : frames) out << line << "\n";
        GTEST_SKIP() << "wrote " << golden_path(c);
    }
    expect_checked_frames(c, frames);
}

INSTANTIATE_TEST_SUITE_P(Runs, ReplayTest, ::testing::Values(label_run, big_die_run),
                         [](const ::testing::TestParamInfo<ReplayCase>& case_info) {
                             std::string name = case_info.param.name;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

// Two different runs and the first again, in one process: the third gives
// the first one's frames bit for bit, as no run inherits another's state.
// The program sets most of its state itself as it starts; so that this shows
// a variable the load would miss, a run also follows one whose variables
// were scribbled over.
TEST(Replay, ARunAfterOthersInOneProcessIsTheSameRun) {
    for (const auto& [a, b] : {std::pair{label_run, big_die_run}, std::pair{big_die_run, label_run}}) {
        SCOPED_TRACE(a.name);
        const std::vector<std::string> first = run_here(a);
        const std::vector<std::string> other = run_here(b);
        const std::vector<std::string> again = run_here(a);
        EXPECT_NE(first, other);
        EXPECT_EQ(again, first);
        expect_checked_frames(a, again);

        const host::ProgramImage variables = host::program_variables();
        ASSERT_GT(variables.size, 0u);
        std::memset(variables.first, 0xA5, variables.size);
        expect_checked_frames(a, run_here(a));
    }
}

TEST(Replay, TheProgramItselfGivesTheCheckedRun) {
    const fs::path dir = fs::temp_directory_path() / ("dieroll-replay-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    expect_checked_frames(big_die_run, run_program(big_die_run, dir));
    fs::remove_all(dir);
}

}  // namespace
