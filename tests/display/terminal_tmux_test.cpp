// The terminal display under tmux: a die and a floor in the pane, and the
// terminal as it was after every way out (a key, Ctrl+C, SIGTERM, SIGHUP,
// the refusal); the wait for keys where its system call is missing.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "display/run_support.h"

namespace {

using namespace display_test;

// The pane's cells, as tmux gives them with their colours, into pixels:
// the upper-half block is the foreground above the background, the full
// block the foreground twice, anything else the background twice.
Image pane_image(const std::string& capture) {
    Image image;
    std::vector<std::vector<uint32_t>> rows;
    uint32_t foreground = 0xC0C0C0, background = 0;  // tmux carries colours over line ends
    size_t i = 0;
    std::vector<uint32_t> upper, lower;
    auto end_line = [&] {
        rows.push_back(upper);
        rows.push_back(lower);
        upper.clear(), lower.clear();
    };
    while (i < capture.size()) {
        if (capture.compare(i, 2, "\x1b[") == 0) {
            const size_t end = capture.find('m', i);
            if (end == std::string::npos) break;
            std::vector<int> p;
            const std::string parameters = capture.substr(i + 2, end - i - 2);
            for (size_t from = 0; from <= parameters.size();) {
                const size_t semicolon = std::min(parameters.find(';', from), parameters.size());
                p.push_back(std::atoi(parameters.substr(from, semicolon - from).c_str()));
                from = semicolon + 1;
            }
            for (size_t k = 0; k < p.size(); ++k) {
                if (p[k] == 0) foreground = 0xC0C0C0, background = 0;
                else if (p[k] == 39) foreground = 0xC0C0C0;
                else if (p[k] == 49) background = 0;
                else if ((p[k] == 38 || p[k] == 48) && k + 4 < p.size() && p[k + 1] == 2) {
                    const uint32_t rgb = static_cast<uint32_t>(p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4]);
                    (p[k] == 38 ? foreground : background) = rgb;
                    k += 4;
                }
            }
            i = end + 1;
        } else if (capture[i] == '\n') {
            end_line();
            ++i;
        } else if (capture.compare(i, 3, "\xe2\x96\x80") == 0) {
            upper.push_back(foreground), lower.push_back(background), i += 3;
        } else if (capture.compare(i, 3, "\xe2\x96\x88") == 0) {
            upper.push_back(foreground), lower.push_back(foreground), i += 3;
        } else {
            upper.push_back(background), lower.push_back(background);
            // One character, however many bytes.
            do ++i;
            while (i < capture.size() && (static_cast<unsigned char>(capture[i]) & 0xC0) == 0x80);
        }
    }
    for (const auto& row : rows) image.width = std::max(image.width, static_cast<int>(row.size()));
    image.height = static_cast<int>(rows.size());
    for (auto row : rows) {
        row.resize(image.width, 0);
        image.pixels.insert(image.pixels.end(), row.begin(), row.end());
    }
    return image;
}

// A run of the program in a tmux session of the test's own.
class TmuxRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_program("tmux")) GTEST_SKIP() << "tmux is not installed";
        // The case's name, short enough for the socket's path.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        name = name.substr(name.rfind('/') + 1);
        dir_ = fs::temp_directory_path() / ("dieroll-tmux-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        socket_ = (dir_ / "socket").string();
    }

    void TearDown() override {
        if (!socket_.empty()) tmux("kill-server");
        fs::remove_all(dir_);
    }

    std::string tmux(const std::string& command) {
        return output_of("tmux -S '" + socket_ + "' " + command + " 2>/dev/null");
    }

    // A session whose shell notes the terminal's settings before and after
    // the run and the run's status, then stays for the pane to be read.
    // Returns why it could not start, or "". What the program writes is
    // kept in raw, from its first byte on. launcher: a command that runs the
    // program, or "".
    std::string start(const std::string& arguments, const std::string& term, const std::string& launcher = "") {
        std::ofstream script(dir_ / "run.sh");
        const std::string d = dir_.string();
        // The shell survives a Ctrl+C that ends the program.
        script << "trap : INT QUIT\nulimit -c 0\n"
               << "cd '" << d << "'\n"
               << "while [ ! -e '" << d << "/go' ]; do sleep 0.05; done\n"
               << "stty -g > '" << d << "/before'\n"
               << "TERM=" << term << " COLORTERM=truecolor " << launcher << " '" << DIEROLL_BINARY
               << "' --display=terminal --seed=1 "
               << arguments << "\n"
               << "echo $? > '" << d << "/status.tmp'\n"
               << "stty -g > '" << d << "/after'\n"
               << "mv '" << d << "/status.tmp' '" << d << "/status'\n"
               << "sleep 60\n";
        script.close();
        const fs::path log = dir_ / "tmux.log";
        const int status = std::system(("tmux -S '" + socket_ + "' -f /dev/null new-session -d -x 100 -y 40 'bash " +
                                        (dir_ / "run.sh").string() + "' >'" + log.string() + "' 2>&1")
                                           .c_str());
        if (status != 0) {
            std::string message = slurp(log);
            while (!message.empty() && message.back() == '\n') message.pop_back();
            return "tmux could not start a session (no pseudo-terminal?): " + message;
        }
        tmux("pipe-pane -o 'cat > " + (dir_ / "raw").string() + "'");
        std::ofstream(dir_ / "go").close();
        return "";
    }

    // The pane's picture, once it shows a die on a floor.
    bool die_on_floor_seen(std::string* why) {
        return eventually(20, [&] { return shows_die_on_floor(pane_image(tmux("capture-pane -p -e -N")), why); });
    }

    // The program's pid, once proved to be this session's running program:
    // a child of the pane's shell, above 1, running the program's binary and
    // not ended. Anything else gives 0 and says why, so that no test ever
    // signals 0 (its own process group) or a stranger.
    pid_t program_pid(std::string* why) {
        const pid_t shell = std::atoi(tmux("display -p '#{pane_pid}'").c_str());
        if (shell <= 1) {
            *why = "tmux reports no pane process";
            return 0;
        }
        const std::string shell_dir = "/proc/" + std::to_string(shell);
        const pid_t pid = std::atoi(slurp(shell_dir + "/task/" + std::to_string(shell) + "/children").c_str());
        if (pid <= 1) {
            *why = "the pane's shell " + std::to_string(shell) + " has no child";
            return 0;
        }
        const std::string dir = "/proc/" + std::to_string(pid);
        std::error_code error;
        const fs::path exe = fs::read_symlink(dir + "/exe", error);
        if (error || !fs::equivalent(exe, DIEROLL_BINARY, error) || error) {
            *why = "process " + std::to_string(pid) + " is not the program";
            return 0;
        }
        // stat: "pid (name) state ppid ..."; the name may hold anything but ')'.
        const std::string stat = slurp(dir + "/stat");
        const size_t name_end = stat.rfind(')');
        char state = 0;
        int parent = 0;
        if (name_end == std::string::npos || std::sscanf(stat.c_str() + name_end + 1, " %c %d", &state, &parent) != 2 ||
            parent != shell || state == 'Z' || state == 'X') {
            *why = "process " + std::to_string(pid) + " is no longer the shell's running program";
            return 0;
        }
        return pid;
    }

    // The run ended with status and left the terminal's settings, screen
    // and cursor as they were.
    void expect_ended_as_it_began(int status) {
        ASSERT_TRUE(eventually(30, [&] { return fs::exists(dir_ / "status"); })) << "the run did not end";
        EXPECT_EQ(std::atoi(slurp(dir_ / "status").c_str()), status);
        EXPECT_EQ(slurp(dir_ / "after"), slurp(dir_ / "before"));
        EXPECT_EQ(tmux("display -p '#{alternate_on} #{cursor_flag}'"), "0 1\n");
    }

    fs::path dir_;
    std::string socket_;
};

struct WayOut {
    const char* name;
    const char* arguments;
    const char* how;  // "key", a tmux key such as "C-c", a signal ("TERM", "TERM TERM": two), "" (ends by itself)
    int status;       // as the shell reports it
    const char* term = "xterm-256color";
};

void PrintTo(const WayOut& way, std::ostream* out) { *out << way.name; }

class TerminalTest : public TmuxRun, public ::testing::WithParamInterface<WayOut> {};

TEST_P(TerminalTest, ShowsTheDieAndLeavesTheTerminalAsItWas) {
    const WayOut& way = GetParam();
    const bool mono = std::strcmp(way.term, "vt100") == 0;
    if (const std::string why = start(way.arguments, way.term); !why.empty()) GTEST_SKIP() << why;
    if (way.how[0] != '\0') {
        std::string why;
        if (mono) {
            // Shades of grey as characters: the floor fills a row with one.
            EXPECT_TRUE(eventually(20, [&] {
                std::istringstream pane(tmux("capture-pane -p"));
                for (std::string row; std::getline(pane, row);)
                    if (row.size() == 100 && row[0] != ' ' && row.find_first_not_of(row[0]) == std::string::npos)
                        return true;
                return false;
            })) << tmux("capture-pane -p");
        } else {
            EXPECT_TRUE(die_on_floor_seen(&why)) << why;
            EXPECT_EQ(tmux("display -p '#{alternate_on}'"), "1\n");
        }
        // The first row names the run, so that it can be run again.
        const std::string pane = tmux("capture-pane -p");
        std::string first_row = pane.substr(0, pane.find('\n'));
        first_row.erase(first_row.find_last_not_of(' ') + 1);
        EXPECT_EQ(first_row, "dieroll - seed 1, size 12") << pane;
        const std::string how = way.how;
        if (how == "screenshot") {
#if DIEROLL_HAVE_PNG
            // Ctrl+F5 as the terminal sends it: a file in the current
            // folder, named in the first row; the throws go on to a key.
            tmux("send-keys C-F5");
            const fs::path shot = dir_ / "dieroll-seed1-size12-frame";
            EXPECT_TRUE(eventually(10, [&] {
                return tmux("capture-pane -p").rfind("screenshot saved as " + shot.string(), 0) == 0;
            })) << tmux("capture-pane -p");
            size_t shots = 0;
            for (const auto& entry : fs::directory_iterator(dir_))
                if (entry.path().string().rfind(shot.string(), 0) == 0) {
                    EXPECT_EQ(png_header(entry.path()), (PngHeader{320, 240, 3}));
                    shots++;
                }
            EXPECT_EQ(shots, 1u);
            EXPECT_EQ(tmux("display -p '#{alternate_on}'"), "1\n") << "Ctrl+F5 ended the throws";
            tmux("send-keys x");
#else
            // Without libpng the first row says why there is no file.
            tmux("send-keys C-F5");
            EXPECT_TRUE(eventually(10, [&] {
                return tmux("capture-pane -p").rfind("no screenshot: this dieroll was built without libpng", 0) == 0;
            })) << tmux("capture-pane -p");
            tmux("send-keys x");
#endif
        } else if (how == "key") tmux("send-keys x");
        else if (how.rfind("C-", 0) == 0) tmux("send-keys '" + how + "'");
        else {
            std::string no_pid;
            const pid_t pid = program_pid(&no_pid);
            ASSERT_GT(pid, 1) << no_pid;
            // A second signal while the first is being handled ends the run at once.
            const int signal = how.rfind("TERM", 0) == 0 ? SIGTERM
                               : how == "HUP"            ? SIGHUP
                               : how == "QUIT"           ? SIGQUIT
                                                         : SIGABRT;
            // The program is the pane shell's child, not ours: hold it by a
            // pidfd and check it again, so that a pid reused in between can
            // never be signalled (a pidfd of an ended process signals nothing).
            const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
            ASSERT_GE(pidfd, 0) << "pidfd_open " << pid << ": " << std::strerror(errno);
            const pid_t again = program_pid(&no_pid);
            if (again != pid) close(pidfd);
            ASSERT_EQ(again, pid) << no_pid;
            const int sends = how == "TERM TERM" ? 2 : 1;
            for (int i = 0; i < sends; ++i) syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
            close(pidfd);
        }
    }
    expect_ended_as_it_began(way.status);
    if (HasFatalFailure()) return;
    if (std::string(way.arguments).find("mono") != std::string::npos) {
        EXPECT_NE(tmux("capture-pane -p").find("VGA required!"), std::string::npos);
    }
    if (std::strcmp(way.term, "dumb") == 0) {
        EXPECT_NE(tmux("capture-pane -p").find("dieroll: the terminal display needs a terminal that can place"),
                  std::string::npos)
            << tmux("capture-pane -p");
    }
    // A terminal without colour is sent no attributes at all (no CSI ... m),
    // no alternate screen and no characters beyond ASCII.
    const std::string raw = slurp(dir_ / "raw");
    if (mono) {
        EXPECT_EQ(raw.find("\x1b[?1049h"), std::string::npos);
        EXPECT_EQ(raw.find("\xe2\x96"), std::string::npos);
        for (size_t at = raw.find("\x1b["); at != std::string::npos; at = raw.find("\x1b[", at + 1)) {
            const size_t end = raw.find_first_not_of("0123456789;?", at + 2);
            ASSERT_NE(end, std::string::npos);
            EXPECT_NE(raw[end], 'm') << "an attribute sent: " << raw.substr(at + 1, end - at);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, TerminalTest,
    ::testing::Values(WayOut{"Key", "", "key", 0}, WayOut{"CtrlC", "", "C-c", 128 + SIGINT},
                      WayOut{"CtrlSpace", "", "C-Space", 0}, WayOut{"Sigterm", "", "TERM", 128 + SIGTERM},
                      WayOut{"Sighup", "", "HUP", 128 + SIGHUP}, WayOut{"Sigquit", "", "QUIT", 128 + SIGQUIT},
                      WayOut{"CtrlBackslash", "", "C-\\", 128 + SIGQUIT}, WayOut{"Sigabrt", "", "ABRT", 128 + SIGABRT},
                      WayOut{"TwoSigterms", "", "TERM TERM", 128 + SIGTERM}, WayOut{"Refusal", "--vga=mono", "", 1},
                      WayOut{"Monochrome", "", "key", 0, "vt100"}, WayOut{"Screenshot", "", "screenshot", 0},
                      WayOut{"Dumb", "", "", 2, "dumb"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// The processor time a process has used so far, in seconds; -1 if it is gone.
double processor_seconds(pid_t pid) {
    // stat: "pid (name) state" and then, from the fourth field on, numbers;
    // user and system time are the 14th and 15th fields.
    const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    const size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos) return -1;
    std::istringstream fields(stat.substr(name_end + 2));
    std::string field;
    for (int i = 3; i < 14; ++i) fields >> field;
    long long user = 0, system = 0;
    if (!(fields >> user >> system)) return -1;
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The wait for keys between pictures, where epoll_pwait2 is missing (a
// kernel before 5.11) or refused (a container's policy), and where it is
// not: the picture shows, the run sleeps between pictures, a key ends the
// throws and a second one the credits' wait, and the terminal is left as it
// was.
struct Refusal {
    const char* name;
    int error;  // what epoll_pwait2 fails with, or 0
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class TerminalWaitTest : public TmuxRun, public ::testing::WithParamInterface<Refusal> {};

TEST_P(TerminalWaitTest, TakesKeysAndSleepsBetweenPictures) {
    using clock = std::chrono::steady_clock;
    std::string launcher;
    if (const int error = GetParam().error) {
        launcher = std::string("'") + REFUSE_CALL_BINARY + "' " + std::to_string(SYS_epoll_pwait2) + " " +
                   std::to_string(error);
        // 125: no seccomp filter can be put in place here.
        const std::string check = output_of(launcher + " true 2>&1; echo \"status $?\"");
        if (check.find("status 125") != std::string::npos) GTEST_SKIP() << check;
        ASSERT_EQ(check, "status 0\n");
    }
    if (const std::string why = start("", "xterm-256color", launcher); !why.empty()) GTEST_SKIP() << why;
    std::string why;
    ASSERT_TRUE(die_on_floor_seen(&why)) << why;
    const pid_t pid = program_pid(&why);
    ASSERT_GT(pid, 1) << why;

    // A wait that spins takes a whole processor; the throws in a terminal
    // take a few per cent of one.
    const double used_before = processor_seconds(pid);
    const auto watch_start = clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double used = processor_seconds(pid) - used_before;
    const double watched = std::chrono::duration<double>(clock::now() - watch_start).count();
    ASSERT_GE(used_before, 0);
    EXPECT_LT(used, watched / 2) << used << " s of processor time in " << watched << " s";

    // After the key the credits wait five seconds for another: the run goes
    // on, and ends soon after the second key.
    tmux("send-keys x");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_FALSE(fs::exists(dir_ / "status")) << "the run ended without waiting in the credits";
    tmux("send-keys Escape");
    const auto escape_time = clock::now();
    ASSERT_TRUE(eventually(30, [&] { return fs::exists(dir_ / "status"); })) << "the run did not end";
    const double ending = std::chrono::duration<double>(clock::now() - escape_time).count();
    EXPECT_LT(ending, 3.0) << "the credits waited as if no key had come";
    expect_ended_as_it_began(0);
}

INSTANTIATE_TEST_SUITE_P(Waits, TerminalWaitTest,
                         ::testing::Values(Refusal{"EpollWait", 0}, Refusal{"EpollWaitMissing", ENOSYS},
                                           Refusal{"EpollWaitRefused", EPERM}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
