// The run sequence as a user meets it: the program run as a process, and
// the entry's own rules called directly.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "app/main.h"
#include "emu/machine.h"

namespace {

namespace fs = std::filesystem;

// Runs the built program through a shell and checks its exit status, its output and the files it
// leaves, then calls the size parser and main inside the test process. run() turns a string of
// options into an Outcome, reading both captured streams with slurp() before it deletes them.
// CliTest gives each test a path of its own for dumps and hashes, cleared before and after. The
// last test queues keys in the emulated machine itself and looks at what main left there.
struct Outcome {
    int status;
    std::string out, err;
};

// A file that cannot be opened reads as an empty string, so callers that compare two files must
// also check that they hold something.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Outcome run(const std::string& args) {
    const fs::path dir = fs::temp_directory_path() / ("dieroll-cli-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // args reaches the shell unquoted, so one string can carry several options, but a path inside
    // it must hold no spaces. Input from /dev/null keeps the child off the terminal.
    const std::string command = std::string(DIEROLL_BINARY) + " " + args + " >" + (dir / "out").string() + " 2>" +
                                (dir / "err").string() + " </dev/null";
    const int raw = std::system(command.c_str());
    // Braced initialisers run left to right, and both files are read before remove_all. The -1
    // lies outside the 0..255 of an exit status.
    Outcome r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir / "out"), slurp(dir / "err")};
    fs::remove_all(dir);
    return r;
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("dieroll-frames-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The directory is removed but not created: tests of refused options take its absence as
        // proof that nothing was written.
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(CliTest, RefusesWithoutAColourVga) {
    for (const char* vga : {"--vga=mono", "--vga=none"}) {
        Outcome r = run(std::string("--display=none ") + vga);
        EXPECT_EQ(r.status, 1) << vga;
        EXPECT_EQ(r.out, "\nVGA required!\n") << vga;
    }
}

TEST_F(CliTest, BadOptionsAreRefusedBeforeAnythingHappens) {
    // The word after --seed is --dump, so no number follows it.
    for (const char* args : {"--bogus", "--seed", "--display=vga 12", "--press-after=x"}) {
        Outcome r = run(std::string(args) + " --dump " + dir_.string());
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
        EXPECT_FALSE(fs::exists(dir_)) << args;
    }
}

#if DIEROLL_HAVE_PNG
TEST_F(CliTest, AnUnwritableDumpDirectoryIsRefused) {
    // /etc/passwd is a regular file, so no directory can be made beneath it, whoever runs the
    // test.
    Outcome r = run("--display=none --seed 1 --press-after 2 --dump /etc/passwd/frames");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("/etc/passwd/frames"), std::string::npos) << r.err;
}

TEST_F(CliTest, AScriptedRunEndsByItselfAndLeavesIndexedFrames) {
    Outcome r = run("--display=none --seed 1 --press-after 5 --dump " + dir_.string());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string first = slurp(dir_ / "frame-000001.png");
    // 8 signature bytes and a 25-byte IHDR chunk make 33. Width sits big-endian in bytes 16..19,
    // so 320 gives 1 in byte 18 and 64 in byte 19; height ends at byte 23.
    ASSERT_GT(first.size(), 33u);
    EXPECT_EQ(first.substr(1, 3), "PNG");
    EXPECT_EQ(first.substr(12, 4), "IHDR");
    EXPECT_EQ(static_cast<unsigned char>(first[18]), 320 >> 8);
    EXPECT_EQ(static_cast<unsigned char>(first[19]), 320 & 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(first[23]), 240);
    EXPECT_EQ(first[24], 8);  // bit depth
    EXPECT_EQ(first[25], 3);  // indexed colour
    EXPECT_TRUE(fs::exists(dir_ / "frame-000005.png"));
}
#else
TEST_F(CliTest, WithoutLibpngDumpsAreRefusedNamingThePackage) {
    Outcome r = run("--display=none --seed 1 --press-after 2 --dump " + dir_.string());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("libpng-dev"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_));
}
#endif

TEST_F(CliTest, AFailedSpanBufferAllocationEndsCleanly) {
    Outcome r = run("--display=none --seed 1 --press-after 5 --heap-limit=1000");
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("memory"), std::string::npos) << r.err;
}

// A headless run on a seed from the clock says which, and that seed gives
// the same run again; with a seed given it says nothing.
TEST_F(CliTest, AHeadlessRunNamesItsSeedSoThatItCanBeRunAgain) {
    fs::create_directories(dir_);
    const std::string first = (dir_ / "first").string(), again = (dir_ / "again").string();
    Outcome r = run("--display=none --press-after 20 --hash-frames " + first + " 17");
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.err, m, std::regex("dieroll - seed ([0-9]+), size 17\n"))) << r.err;
    // m points into r.err, so str() copies the seed out before the assignment replaces that
    // string; m is stale afterwards.
    r = run("--display=none --press-after 20 --hash-frames " + again + " --seed " + m[1].str() + " 17");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(slurp(again), slurp(first));
    // Two missing files would also compare equal.
    EXPECT_FALSE(slurp(first).empty());
}

TEST_F(CliTest, HelpAndVersion) {
    Outcome help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--display"), std::string::npos);
    Outcome version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("dieroll ", 0), 0u) << version.out;
    // The optional parts this build has, as the build found them.
    EXPECT_NE(version.out.find("\nbuilt with: "), std::string::npos) << version.out;
    for (const char* part : {"window", "GIF recording", "frame dumps"})
        EXPECT_NE(version.out.find(part), std::string::npos) << part << " neither built with nor without";
}

struct SizeCase {
    const char* argument;  // nullptr: no argument
    int16_t size;
};

class DieSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(DieSizeTest, IsClampedToFourThroughTwentyFour) {
    EXPECT_EQ(dieroll::die_size_from_argument(GetParam().argument), GetParam().size);
}

// 100000 cut to 16 bits would be -31072 and give 4, so expecting 24 proves the clamp comes before
// the narrowing. The twenty-digit values overflow 64 bits and must still land on the side of their
// sign.
INSTANTIATE_TEST_SUITE_P(Cases, DieSizeTest,
                         ::testing::Values(SizeCase{nullptr, 12}, SizeCase{"3", 4}, SizeCase{"25", 24},
                                           SizeCase{"-7", 4}, SizeCase{"12abc", 12}, SizeCase{"abc", 4},
                                           SizeCase{"100000", 24}, SizeCase{"16", 16},
                                           SizeCase{"99999999999999999999", 24}, SizeCase{"-99999999999999999999", 4}));

TEST(RunSequence, TheKeyThatEndsTheThrowsIsConsumedWholeEvenWhenExtended) {
    host::machine_start(host::MachineSettings{}, nullptr);
    // An extended key takes two reads; consuming only the 0 would leave 0x3B waiting after main
    // returns.
    host::machine_push_key(0);
    host::machine_push_key(0x3B);  // F1: 0, then its scan code
    char name[] = "dieroll";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(dieroll::main(1, argv), 0);
    EXPECT_FALSE(host::machine_key_waiting());
    EXPECT_GE(host::machine_frames_shown(), 1u);
}

}  // namespace
