// Every way a run can end, with the program run as a user runs it: a
// refused run leaves earlier files as they were, a signal ends the run with
// every output whole and the status the shell expects, closed or full
// standard streams corrupt nothing, and messages stay on one line.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "display/run_support.h"
#if DIEROLL_HAVE_PNG
#include "png_read.h"
#endif
#if DIEROLL_HAVE_GIF
#include "display/gif_read.h"
#endif

namespace {

using namespace display_test;

class WayOutTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        std::replace(name.begin(), name.end(), '/', '-');
        dir_ = fs::temp_directory_path() / ("dieroll-way-out-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        program_.stop();
        fs::remove_all(dir_);
    }

    // Runs a shell command in the test's folder, with B the program; the
    // status as the shell gives it.
    int shell(const std::string& command) {
        const fs::path script = dir_.string() + ".sh";
        std::ofstream(script) << "cd '" << dir_.string() << "' && B='" << DIEROLL_BINARY << "' && " << command << "\n";
        const int raw = std::system(("sh '" + script.string() + "' </dev/null").c_str());
        fs::remove(script);
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    std::set<std::string> names() {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_)) found.insert(entry.path().filename().string());
        return found;
    }

    fs::path dir_;
    Child program_;
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A refused run: the files of an earlier run are there before and the same
// after, and nothing else is left behind.
struct Refusal {
    const char* name;
    const char* arguments;  // after $B
    int status;
    const char* said;  // in what it printed
};

void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }

class RefusalTest : public WayOutTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusalTest, LeavesEarlierOutputAsItWas) {
    const Refusal& r = GetParam();
    std::ofstream(dir_ / "old.gif") << "an earlier recording";
    std::ofstream(dir_ / "old.txt") << "0123456789abcdef\n";
    // The window is to find no desktop.
    const int status = shell("env -u DISPLAY -u WAYLAND_DISPLAY $B " + std::string(r.arguments) + " >out 2>err");
    const std::string said = slurp(dir_ / "out") + slurp(dir_ / "err");
#if !DIEROLL_HAVE_GIF || !DIEROLL_HAVE_PNG
    // Without its library an output is refused before any other reason.
    if (said.find(r.said) == std::string::npos && said.find("was built without") != std::string::npos)
        GTEST_SKIP() << said;
#endif
    EXPECT_EQ(status, r.status) << said;
    EXPECT_NE(said.find(r.said), std::string::npos) << said;
    EXPECT_EQ(slurp(dir_ / "old.gif"), "an earlier recording");
    EXPECT_EQ(slurp(dir_ / "old.txt"), "0123456789abcdef\n");
    EXPECT_EQ(names(), (std::set<std::string>{"err", "old.gif", "old.txt", "out"}));
    EXPECT_LE(lines_of(slurp(dir_ / "err")).size(), 1u) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusalTest,
    ::testing::Values(
        Refusal{"TerminalWithoutATerminal", "--display=terminal --seed=1 --record old.gif", 2, "terminal"},
        Refusal{"WindowWithoutADesktop", "--display=window --hash-frames old.txt", 2, "window"},
        Refusal{"MonochromeVga",
                "--display=none --seed=1 --vga=mono --press-after=5 --record old.gif "
                "--hash-frames old.txt --dump new-folder",
                1, "VGA required!"},
        Refusal{"NoMemoryForTheSpanBuffer",
                "--display=none --seed=1 --heap-limit=100 --press-after=5 "
                "--record=old.gif --dump=new-folder",
                4, "not enough memory"},
        Refusal{"OneFileForTwoOptions", "--display=none --press-after=5 --record old.gif --hash-frames ./old.gif", 2,
                "--record and --hash-frames both name"},
        Refusal{"OptionTakenAsAValue", "--display=none --dump --press-after 3", 2, "--dump needs a folder"},
        Refusal{"ARunThatCouldNeverEnd", "--display=none --seed=1 --record=old.gif", 2, "--press-after"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(WayOutTest, AnEchoedArgumentStaysOnOneLine) {
    const int status = shell("$B --display=none \"--vga=$(printf 'x\\ny\\033[31m')\" >out 2>err");
    EXPECT_EQ(status, 2);
    const std::string err = slurp(dir_ / "err");
    EXPECT_EQ(lines_of(err).size(), 1u) << err;
    EXPECT_NE(err.find("'x\\ny\\x1B[31m'"), std::string::npos) << err;
}

TEST_F(WayOutTest, HelpAndVersionToAFullDeviceFail) {
    for (const char* option : {"--help", "--version"}) {
        const int status = shell("$B " + std::string(option) + " >/dev/full 2>err");
        const std::string err = slurp(dir_ / "err");
        EXPECT_EQ(status, 1) << option;
        EXPECT_EQ(lines_of(err).size(), 1u) << option << ": " << err;
        EXPECT_NE(err.find("cannot write"), std::string::npos) << option << ": " << err;
    }
}

// With a standard stream closed, the files the run opens must not take its
// number: messages would land in them.
TEST_F(WayOutTest, AClosedStandardStreamCorruptsNoFile) {
    ASSERT_EQ(shell("exec 2>&-; $B --display=none --press-after=5 --stats --hash-frames=hashes.txt"), 0);
    const std::vector<std::string> lines = lines_of(slurp(dir_ / "hashes.txt"));
    EXPECT_GE(lines.size(), 5u);
    for (const std::string& line : lines)
        EXPECT_TRUE(line.size() == 16 && std::all_of(line.begin(), line.end(), ::isxdigit)) << line;

    std::ofstream(dir_ / "old.txt") << "0123456789abcdef\n";
    EXPECT_EQ(shell("exec 1>&-; $B --display=none --seed=1 --vga=mono --press-after=5 --hash-frames=old.txt"), 1);
    EXPECT_EQ(slurp(dir_ / "old.txt"), "0123456789abcdef\n");
}

#if DIEROLL_HAVE_PNG
// (These runs dump their frames, so they need libpng.)
// A signal in the middle of a run, in virtual and in real time: the run
// ends by that signal, as the shell expects, with the recording readable to
// its end, a hash line and a whole PNG for every frame shown, and the
// figures printed.
struct Interruption {
    const char* name;
    int signal;
    const char* clock;
};

void PrintTo(const Interruption& i, std::ostream* out) { *out << i.name; }

class SignalTest : public WayOutTest, public ::testing::WithParamInterface<Interruption> {
protected:
    // Starts a long run with every output and waits until it has dumped a
    // few frames. Through the shell when a signal is to be ignored from the
    // start; exec keeps the pid, so the pid is still the program's.
    void start_run(const Interruption& run, const std::string& ignored = "") {
        std::vector<std::string> argv = {DIEROLL_BINARY,
                                         "--display=none",
                                         std::string("--clock=") + run.clock,
                                         "--seed=1",
                                         "--press-after=1000000",
                                         "--record=" + (dir_ / "run.gif").string(),
                                         "--hash-frames=" + (dir_ / "hashes.txt").string(),
                                         "--dump=" + (dir_ / "frames").string(),
                                         "--stats"};
        if (!ignored.empty()) argv.insert(argv.begin(), {"sh", "-c", "trap '' " + ignored + "; exec \"$0\" \"$@\""});
        program_.start(argv, {}, dir_ / "out", dir_ / "err");
        ASSERT_TRUE(eventually(20, [&] { return dumped() >= 3; })) << "no frames dumped";
    }

    size_t dumped() {
        std::error_code error;
        size_t n = 0;
        for (const auto& entry : fs::directory_iterator(dir_ / "frames", error))
            n += entry.path().filename().string().rfind("frame-", 0) == 0;
        return n;
    }

    // The child is ours and still running: only then is it signalled.
    void signal_program(int signal) {
        ASSERT_GT(program_.pid, 1);
        ASSERT_TRUE(program_.running()) << "the run ended before the signal";
        kill(program_.pid, signal);
    }

    void expect_ended_by(int signal) {
        ASSERT_TRUE(program_.wait_for_end(30)) << "still running after the signal";
        EXPECT_TRUE(WIFSIGNALED(program_.status) && WTERMSIG(program_.status) == signal)
            << "status " << program_.status << "\n"
            << slurp(dir_ / "err");
    }

    void expect_every_output_whole() {
        const size_t frames = dumped();
        const std::vector<std::string> hashes = lines_of(slurp(dir_ / "hashes.txt"));
        EXPECT_EQ(hashes.size(), frames);
        const std::string err = slurp(dir_ / "err");
        EXPECT_NE(err.find("frames drawn: " + std::to_string(frames) + "\n"), std::string::npos) << err;
        char last[32];
        std::snprintf(last, sizeof last, "frame-%06zu.png", frames);
        int width = 0, height = 0;
        EXPECT_FALSE(png_test::read_png_rgb(dir_ / "frames" / last, &width, &height).empty()) << last;
        EXPECT_EQ(width, 320);
        EXPECT_EQ(height, 240);
#if DIEROLL_HAVE_GIF
        EXPECT_FALSE(read_gif(dir_ / "run.gif").empty()) << "the recording cannot be read to its end";
#endif
        for (const auto& entry : fs::recursive_directory_iterator(dir_))
            EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos) << entry.path();
    }
};

TEST_P(SignalTest, FinishesEveryOutputAndEndsAsTheSignalSays) {
    const Interruption& run = GetParam();
    // SIGQUIT's default action would leave a core file.
    const rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    start_run(run);
    signal_program(run.signal);
    expect_ended_by(run.signal);
    expect_every_output_whole();
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalTest,
    ::testing::Values(Interruption{"SigintVirtual", SIGINT, "virtual"},
                      Interruption{"SigtermVirtual", SIGTERM, "virtual"},
                      Interruption{"SighupVirtual", SIGHUP, "virtual"},
                      Interruption{"SigquitVirtual", SIGQUIT, "virtual"},
                      Interruption{"SigpipeVirtual", SIGPIPE, "virtual"}, Interruption{"SigintReal", SIGINT, "real"},
                      Interruption{"SigtermReal", SIGTERM, "real"}, Interruption{"SighupReal", SIGHUP, "real"},
                      Interruption{"SigquitReal", SIGQUIT, "real"}, Interruption{"SigpipeReal", SIGPIPE, "real"}),
    [](const auto& row) { return std::string(row.param.name); });

// nohup: a hangup ignored when the program started stays ignored.
TEST_F(SignalTest, AHangupIgnoredFromTheStartStaysIgnored) {
    start_run({"", SIGHUP, "real"}, "HUP");
    signal_program(SIGHUP);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    signal_program(SIGTERM);  // fails when the hangup ended it
    expect_ended_by(SIGTERM);
    expect_every_output_whole();
}

#endif

}  // namespace
