// DIEROLL.COM on a PC that nobody here wrote: DOSBox under Xvfb, its VGA
// read back by the DOS host itself. Every frame the .COM shows must equal
// the native build's frame of the same seed, size and keys, a non-VGA
// machine must be refused, and without capture the die must move at the
// native speed.
#include <gtest/gtest.h>

#include <cstring>

#include "display/run_support.h"
#include "platform/record/hash/frame_hash.h"
#if DIEROLL_HAVE_PNG
#include "platform/record/png/png_dump.h"
#endif

namespace {

using namespace display_test;

constexpr double dosbox_limit_s = 120;  // a run takes about 20 s; a hung one ends here
constexpr int credits_frames = 17;      // the panel's slide; a second key then skips the wait
constexpr size_t raw_frame_bytes = 320 * 240 + 256 * 3;

std::vector<std::string> read_lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

class DosBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(DIEROLL_DOS_COM))
            GTEST_SKIP() << "DIEROLL.COM was not built: g++ cannot make 16-bit code here (install g++-multilib)";
        for (const char* tool : {"dosbox", "Xvfb"})
            if (!have_program(tool)) GTEST_SKIP() << tool << " is not installed (tools/install-deps installs it)";
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '-';
        dir_ = fs::temp_directory_path() / ("dieroll-dos-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(dir_);
        for (const char* sub : {"c", "d", "home"}) fs::create_directories(dir_ / sub);
        fs::copy_file(DIEROLL_DOS_COM, dir_ / "c" / "DIEROLL.COM");
        display_ = start_xvfb(&xvfb_);
        ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
    }

    void TearDown() override {
        dosbox_.stop();
        stop_xvfb(xvfb_);
        fs::remove_all(dir_);
    }

    // Runs command in DOSBox on the given machine, with DIEROLL.COM on C:
    // and D: the capture folder; gives the errorlevel it left (-1 if none).
    int run_dos(const std::string& machine, const std::string& command) {
        std::ofstream batch(dir_ / "c" / "RUN.BAT", std::ios::binary);
        batch << "@echo off\r\n" << command << "\r\n";
        for (int level = 3; level >= 0; --level) batch << "if errorlevel " << level << " goto level" << level << "\r\n";
        for (int level = 3; level >= 0; --level)
            batch << ":level" << level << "\r\necho " << level << " > D:\\LEVEL.TXT\r\ngoto end\r\n";
        batch << ":end\r\n";
        batch.close();
        std::ofstream conf(dir_ / "dosbox.conf");
        conf << "[sdl]\noutput=surface\n"
             << "[dosbox]\nmachine=" << machine << "\nmemsize=4\n"
             << "[cpu]\ncore=dynamic\ncycles=max\n"
             << "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
             << "[sblaster]\nsbtype=none\n[gus]\ngus=false\n[midi]\nmpu401=none\nmididevice=none\n"
             << "[autoexec]\nmount c \"" << (dir_ / "c").string() << "\"\nmount d \"" << (dir_ / "d").string()
             << "\"\nc:\ncall RUN.BAT\nexit\n";
        conf.close();
        dosbox_.start({"dosbox", "-conf", (dir_ / "dosbox.conf").string(), "-noconsole"},
                      {{"DISPLAY", display_}, {"HOME", (dir_ / "home").string()}, {"SDL_AUDIODRIVER", "dummy"}},
                      dir_ / "dosbox.out", dir_ / "dosbox.err");
        if (!dosbox_.wait_for_end(dosbox_limit_s)) {
            ADD_FAILURE() << "DOSBox did not end within " << dosbox_limit_s << " s";
            dosbox_.stop();
            return -1;
        }
        const std::string level = slurp(dir_ / "d" / "LEVEL.TXT");
        if (level.empty()) ADD_FAILURE() << "the batch file left no errorlevel; DOSBox said:\n" << dosbox_output();
        return level.empty() ? -1 : std::atoi(level.c_str());
    }

    std::string dosbox_output() { return slurp(dir_ / "dosbox.out") + slurp(dir_ / "dosbox.err"); }

    // The native build's run of the same seed, size and keys.
    int run_native(const std::string& arguments) {
        const std::string command = std::string(DIEROLL_BINARY) + " --display=none " + arguments + " >/dev/null 2>" +
                                    (dir_ / "native.err").string();
        return std::system(command.c_str());
    }

    fs::path dir_;
    std::string display_;
    pid_t xvfb_ = -1;
    Child dosbox_;
};

// A run of the first throw, with the frames written whole that show each
// of its stages (picked by eye from the native frames of seed 1).
struct ThrowCase {
    const char* name;
    int size;
    int press;                // the key after the roll-out; the credits follow
    std::vector<int> stages;  // set-up, fall, first bounce, settled, roll-out
};

void PrintTo(const ThrowCase& c, std::ostream* os) { *os << c.name; }

class FramesTest : public DosBoxTest, public ::testing::WithParamInterface<ThrowCase> {};

TEST_P(FramesTest, EveryFrameEqualsTheNativeFrame) {
    const ThrowCase& c = GetParam();
    const int last = c.press + credits_frames;  // the credits panel in place
    std::vector<int> raw = c.stages;
    raw.push_back(last);
    std::string frames_option;
    for (int frame : raw) frames_option += (frames_option.empty() ? "" : ",") + std::to_string(frame);

    const fs::path native_hashes = dir_ / "native.txt";
    ASSERT_EQ(
        run_native("--seed=1 --press-after=" + std::to_string(c.press) + " --press-after=" + std::to_string(last) +
                   " --hash-frames=" + native_hashes.string() + " " + std::to_string(c.size)),
        0)
        << slurp(dir_ / "native.err");
    ASSERT_EQ(
        run_dos("vgaonly", "DIEROLL.COM /seed=1 /press=" + std::to_string(c.press) + " /press=" + std::to_string(last) +
                               " /capture=D:\\ /hash /frames=" + frames_option + " " + std::to_string(c.size)),
        0)
        << dosbox_output();

    const std::vector<std::string> native = read_lines(native_hashes);
    const std::vector<std::string> dos = read_lines(dir_ / "d" / "FRAMES.TXT");
    ASSERT_EQ(native.size(), static_cast<size_t>(last));
    EXPECT_EQ(dos.size(), native.size()) << "frames shown by DIEROLL.COM and by the native build";
    size_t same = 0;
    while (same < dos.size() && same < native.size() && dos[same] == native[same]) same++;
    EXPECT_EQ(same, native.size()) << "the first frame that differs is frame " << same + 1;

    // The frames written whole: the file is the picture and the DAC as the
    // adapter gave them back, and it hashes to the native frame.
    const fs::path kept = fs::temp_directory_path() / ("dieroll-dos-frames-" + std::string(c.name));
    for (int frame : raw) {
        char name[16];
        std::snprintf(name, sizeof name, "F%07d.RAW", frame);
        const std::string bytes = slurp(dir_ / "d" / name);
        ASSERT_EQ(bytes.size(), raw_frame_bytes) << name;
        auto picture = std::make_unique<host::Picture>();
        picture->width = 320, picture->height = 240;
        std::memcpy(picture->pixels, bytes.data(), 320 * 240);
        std::memcpy(picture->dac, bytes.data() + 320 * 240, 256 * 3);
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(host::hash_picture(*picture)));
        if (hash == native[frame - 1]) continue;
        ADD_FAILURE() << "frame " << frame << " differs from the native frame";
#if DIEROLL_HAVE_PNG
        // Keep both sides as pictures for a look.
        fs::create_directories(kept);
        const fs::path dos_png = kept / ("dos-" + std::to_string(frame) + ".png");
        std::string error;
        host::write_indexed_png(dos_png.string(), *picture, &error);
        run_native("--seed=1 --press-after=" + std::to_string(c.press) + " --press-after=" + std::to_string(last) +
                   " --dump=" + (kept / "native").string() + " " + std::to_string(c.size));
        std::cerr << "DIEROLL.COM's frame " << frame << " is " << dos_png << ", the native ones are in "
                  << (kept / "native") << "\n";
#endif
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FramesTest,
                         ::testing::Values(ThrowCase{"size4", 4, 600, {3, 50, 72, 480, 540}},
                                           ThrowCase{"size12", 12, 950, {3, 50, 70, 800, 880}},
                                           ThrowCase{"size24", 24, 940, {3, 40, 66, 800, 870}}),
                         [](const ::testing::TestParamInfo<ThrowCase>& p) { return std::string(p.param.name); });

// Short runs that end before the animation: what the .COM says and the
// errorlevel it leaves.
struct ShortRun {
    const char* name;
    const char* machine;
    const char* command;
    const char* output;  // its standard output, or its beginning
    int level;
};

void PrintTo(const ShortRun& r, std::ostream* os) { *os << r.name; }

class ShortRunTest : public DosBoxTest, public ::testing::WithParamInterface<ShortRun> {};

TEST_P(ShortRunTest, SaysItAndLeavesTheErrorlevel) {
    const ShortRun& r = GetParam();
    EXPECT_EQ(run_dos(r.machine, std::string(r.command) + " > D:\\OUT.TXT"), r.level) << dosbox_output();
    const std::string output = slurp(dir_ / "d" / "OUT.TXT");
    EXPECT_EQ(output.substr(0, std::strlen(r.output)), r.output);
}

INSTANTIATE_TEST_SUITE_P(Runs, ShortRunTest,
                         ::testing::Values(ShortRun{"hercules", "hercules", "DIEROLL.COM", "\r\nVGA required!\r\n", 1},
                                           ShortRun{"cga", "cga", "DIEROLL.COM 12", "\r\nVGA required!\r\n", 1},
                                           ShortRun{"help", "vgaonly", "DIEROLL.COM /?",
                                                    "Usage: DIEROLL [/option]... [SIZE]\r\n", 0},
                                           ShortRun{"unknown_option", "vgaonly", "DIEROLL.COM /sead=1", "", 2}),
                         [](const ::testing::TestParamInfo<ShortRun>& p) { return std::string(p.param.name); });

// Without capture, at the emulated refresh: the time from the first frame
// to the last by the BIOS timer against the native run's time on its
// machine clock (which the native window follows in real time).
TEST_F(DosBoxTest, TheDieMovesAtTheNativeSpeed) {
    ASSERT_EQ(run_dos("vgaonly", "DIEROLL.COM /seed=1 /press=600 /press=617 /capture=D:\\ 12"), 0) << dosbox_output();
    const std::string run = slurp(dir_ / "d" / "RUN.TXT");
    unsigned long frames = 0, ticks = 0;
    ASSERT_EQ(std::sscanf(run.c_str(), "frames %lu ticks %lu", &frames, &ticks), 2) << run;
    const double dos_seconds = static_cast<double>(ticks) * 65536.0 / 1193182.0;

    ASSERT_EQ(run_native("--seed=1 --press-after=600 --press-after=617 --stats 12"), 0);
    const std::string stats = slurp(dir_ / "native.err");
    const size_t at = stats.find("average rate:");
    ASSERT_NE(at, std::string::npos) << stats;
    double native_rate = 0, native_seconds = 0;
    ASSERT_EQ(std::sscanf(stats.c_str() + at, "average rate: %lf frames/s over %lf s", &native_rate, &native_seconds),
              2);

    EXPECT_EQ(frames, 617u + 1);
    // One timer tick is 55 ms of a run of about 12 s.
    EXPECT_NEAR(dos_seconds, native_seconds, native_seconds * 0.02)
        << "DIEROLL.COM showed " << frames << " frames in " << dos_seconds << " s ("
        << static_cast<double>(frames - 1) / dos_seconds << " a second); the native build at " << native_rate
        << " a second";
}

}  // namespace
