// A recorded run against the frames dumped from the same run, and the
// figures of --stats.
#include <gtest/gtest.h>
#if DIEROLL_HAVE_PNG
#include <png.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "display/run_support.h"
#include "png_read.h"

#if DIEROLL_HAVE_GIF
#include "display/gif_read.h"
#endif

namespace {

using namespace display_test;

constexpr double refresh_cs = 1.6746773;  // the 320 x 240 mode: 800 x 527 dots at 25.175 MHz, in centiseconds

struct Outcome {
    // The exit status, or -1 when the shell did not exit normally.
    int status;
    std::string err;
};

// The arguments go through the shell unquoted, so spaces split them. The fixed seed makes two runs
// comparable, and each call overwrites the out and err files of the one before.
Outcome run(const fs::path& dir, const std::string& arguments) {
    const std::string command = std::string(DIEROLL_BINARY) + " --display=none --seed=1 " + arguments + " >" +
                                (dir / "out").string() + " 2>" + (dir / "err").string() + " </dev/null";
    const int raw = std::system(command.c_str());
    return Outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir / "err")};
}

// Reads the whole number after "name: " and stops at any decimal point. A missing figure gives -1,
// which fails the callers' lower bounds. The name is used as a regular expression.
long figure(const std::string& err, const std::string& name) {
    std::smatch m;
    if (!std::regex_search(err, m, std::regex(name + ": ([0-9]+)"))) return -1;
    return std::stol(m[1]);
}

class RecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests that run side by side apart; the removal below
        // clears what an earlier process with the same id may have left.
        dir_ = fs::temp_directory_path() / ("dieroll-record-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

#if DIEROLL_HAVE_GIF

#if DIEROLL_HAVE_PNG
using png_test::read_png_rgb;
#endif

#if DIEROLL_HAVE_PNG
// The recording and the dump come from one run, so they can be compared picture by picture. A
// picture that stays for several refreshes must be one frame with a longer delay, which is why
// there may be fewer frames than refreshes.
TEST_F(RecordingTest, EveryRefreshHoldsEveryDumpedFrameWithExactDelays) {
    const Outcome r = run(dir_, "--press-after=300 --stats --record-every=1 --dump=" + (dir_ / "frames").string() +
                                    " --record=" + (dir_ / "run.gif").string());
    ASSERT_EQ(r.status, 0) << r.err;
    const long refreshes = figure(r.err, "refreshes shown"), drawn = figure(r.err, "frames drawn");
    ASSERT_GT(refreshes, 300) << r.err;
    ASSERT_GE(drawn, 300) << r.err;

    const std::vector<GifFrame> frames = read_gif(dir_ / "run.gif");
    ASSERT_FALSE(frames.empty());
    ASSERT_LE(static_cast<long>(frames.size()), refreshes);
    long total = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_GE(frames[i].delay, 1) << i;
        if (i > 0) {
            ASSERT_NE(frames[i].rgb, frames[i - 1].rgb) << "frame " << i << " repeats the one before";
        }
        total += frames[i].delay;
        // Each frame ends on a refresh: the delays so far add up to a whole
        // number of refreshes, up to the rounding to centiseconds (0.30 of a
        // refresh) and the shorter first refresh at the mode set (0.07).
        const double refreshes_so_far = static_cast<double>(total) / refresh_cs;
        // The sum is tested, not the single delay, so rounding errors must not pile up. A total of
        // 5 cs is 2.99 refreshes and passes; 1 cs is 0.597, which is 0.403 from a whole number,
        // and fails. No number is more than 0.5 from a whole one, so a limit that high would test
        // nothing.
        ASSERT_LE(std::abs(refreshes_so_far - std::round(refreshes_so_far)), 0.4) << "frame " << i;
    }
    EXPECT_LE(std::abs(static_cast<double>(total) - static_cast<double>(refreshes) * refresh_cs), 2.0)
        << total << " cs for " << refreshes << " refreshes";

    // Every dumped frame is a frame of the recording, in the same order.
    size_t at = 0;
    // The search only moves forward, which proves the order. It stays on a match, so two equal
    // dumped pictures in a row can both match the one frame that holds them.
    for (long n = 1; n <= drawn; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06ld.png", n);
        const std::vector<uint8_t> dumped = read_png_rgb(dir_ / "frames" / name);
        ASSERT_EQ(dumped.size(), 320u * 240u * 3u) << name;
        while (at < frames.size() && frames[at].rgb != dumped) ++at;
        ASSERT_LT(at, frames.size()) << name << " is not in the recording after the frames before it";
    }
}
#endif

// No --record-every here, so this covers the default. Two refreshes last 3.35 cs, which rounds to
// delays of 3 or 4.
TEST_F(RecordingTest, EverySecondRefreshKeepsDelaysPlayersHonour) {
    const Outcome r = run(dir_, "--press-after=200 --stats --record=" + (dir_ / "run.gif").string());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<GifFrame> frames = read_gif(dir_ / "run.gif");
    ASSERT_FALSE(frames.empty());
    long total = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_GE(frames[i].delay, 3) << i;  // players stretch 1 or 2 centiseconds
        total += frames[i].delay;
    }
    const long refreshes = figure(r.err, "refreshes shown");
    // Wider than the 2 cs allowed when every refresh is recorded, as one step is now 3.35 cs.
    EXPECT_LE(std::abs(static_cast<double>(total) - static_cast<double>(refreshes) * refresh_cs), 4.0)
        << total << " cs for " << refreshes << " refreshes";
}

TEST_F(RecordingTest, AnUnwritableRecordingOrOneNotNamedGifIsRefusedBeforeTheRun) {
    const std::string png = (dir_ / "run.png").string();
    // One path cannot be created; the other could be, but has the wrong extension.
    for (const std::string& name : {std::string("/nonexistent-dir/run.gif"), png}) {
        const Outcome r = run(dir_, "--press-after=5 --record=" + name);
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_NE(r.err.find(name), std::string::npos) << r.err;
        // Exactly one newline: the refusal is a single line that names the path.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // The name must be refused before the file is created.
    EXPECT_FALSE(fs::exists(png));
}

// Two separate runs are compared, which works only because seed and key press are the same in
// both.
TEST_F(RecordingTest, AScaledRecordingIsTheSameRecordingWithEachPixelRepeated) {
    ASSERT_EQ(run(dir_, "--press-after=30 --record=" + (dir_ / "small.gif").string()).status, 0);
    const Outcome r = run(dir_, "--press-after=30 --record-scale=2 --record=" + (dir_ / "big.gif").string());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<GifFrame> small = read_gif(dir_ / "small.gif"), big = read_gif(dir_ / "big.gif");
    ASSERT_FALSE(small.empty());
    ASSERT_EQ(big.size(), small.size());
    for (size_t i = 0; i < small.size(); ++i) {
        ASSERT_EQ(big[i].delay, small[i].delay) << i;
        ASSERT_EQ(big[i].rgb.size(), 640u * 480u * 3u) << i;
        for (size_t p = 0; p < 640u * 480u; ++p) {
            // Halves row and column to find the source pixel. For p = 1283, row 2 and column 3
            // give row 1 and column 1, so q = 321; the four big pixels of that 2 x 2 block share
            // it.
            const size_t q = (p / 640 / 2) * 320 + (p % 640) / 2;
            ASSERT_EQ(std::memcmp(&big[i].rgb[p * 3], &small[i].rgb[q * 3], 3), 0) << "frame " << i << " pixel " << p;
        }
    }
}

#endif

TEST_F(RecordingTest, StatsGiveOneLinePerFigure) {
    const Outcome r = run(dir_, "--press-after=100 --stats");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GT(figure(r.err, "refreshes shown"), 100) << r.err;
    EXPECT_GE(figure(r.err, "frames drawn"), 100) << r.err;
    for (const char* line : {"average rate: ", "worst interval between pictures: ",
                             "99th-percentile interval between pictures: ", "processor time per frame: "})
        EXPECT_NE(r.err.find(line), std::string::npos) << line << " missing in\n" << r.err;
    // The two counts and the four lines above make six, so any further message on standard error
    // fails the test.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 6) << r.err;
}

}  // namespace
