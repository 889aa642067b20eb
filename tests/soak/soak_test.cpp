// The whole program for a long time, left out of the quick run (label
// soak): 200,000 frames under the sanitizers across the smallest, the
// default and the largest die without one report, and a million frames
// whose memory does not grow after the first throws.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "display/run_support.h"

namespace {

using namespace display_test;

class SoakTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("dieroll-soak-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        program_.stop();
        fs::remove_all(dir_);
    }

    // Runs the program in virtual time to the end: a key after frames shown.
    void run(uint64_t frames, const std::string& size) {
        program_ = Child{};
        program_.start({DIEROLL_BINARY, "--display=none", "--seed=1", "--press-after=" + std::to_string(frames),
                        "--hash-frames=" + (dir_ / "hashes").string(), "--stats", size},
                       {{"ASAN_OPTIONS", "detect_leaks=1"}}, dir_ / "out", dir_ / "err");
        ASSERT_TRUE(program_.wait_for_end(3600)) << "size " << size << " still running after an hour";
    }

    std::string errors() { return slurp(dir_ / "err"); }

    fs::path dir_;
    Child program_;
};

TEST_F(SoakTest, TwoHundredThousandFramesWithoutASanitizerReport) {
#if !DIEROLL_SANITIZED
    GTEST_SKIP() << "needs the sanitizer build (-DDIEROLL_SANITIZE=ON)";
#endif
    for (const char* size : {"4", "12", "24"}) {
        run(66667, size);
        const std::string err = errors();
        EXPECT_TRUE(WIFEXITED(program_.status) && WEXITSTATUS(program_.status) == 0)
            << "size " << size << ": status " << program_.status << "\n"
            << err;
        EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << "size " << size << ":\n" << err;
        EXPECT_EQ(err.find("runtime error"), std::string::npos) << "size " << size << ":\n" << err;
        const size_t at = err.find("frames drawn: ");
        ASSERT_NE(at, std::string::npos) << "size " << size << ": no figures\n" << err;
        EXPECT_GE(std::stoull(err.substr(at + 14)), 66667u) << "size " << size;
    }
}

// Both runs end with the same credits and fade, so the most memory each
// ever held differs only by what the throws between frame 2,000 and frame
// 1,000,000 kept.
TEST_F(SoakTest, AMillionFramesHoldNoMoreMemoryThanTheFirstThrows) {
#if DIEROLL_SANITIZED
    GTEST_SKIP() << "the sanitizers hold freed memory back; needs the plain build";
#endif
    run(2000, "12");
    ASSERT_TRUE(WIFEXITED(program_.status) && WEXITSTATUS(program_.status) == 0) << errors();
    const long early_kb = program_.usage.ru_maxrss;
    run(1000000, "12");
    ASSERT_TRUE(WIFEXITED(program_.status) && WEXITSTATUS(program_.status) == 0) << errors();
    const long late_kb = program_.usage.ru_maxrss;
    RecordProperty("rss_after_2000_frames_kb", std::to_string(early_kb));
    RecordProperty("rss_after_1000000_frames_kb", std::to_string(late_kb));
    std::printf("most memory held: %ld kB after 2,000 frames, %ld kB after 1,000,000\n", early_kb, late_kb);
    EXPECT_LE(late_kb - early_kb, 1024) << "kB more after a million frames than after 2,000";
}

}  // namespace
