// Running the program and the tools around it (Xvfb, xdotool, tmux) from a
// test, and telling a die on a floor in a picture.
#pragma once
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace display_test {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Width, height and colour type (3: indexed) from a PNG's header; all 0
// when it is not a PNG.
struct PngHeader {
    int width = 0, height = 0, colour_type = 0;
    bool operator==(const PngHeader&) const = default;
};
inline PngHeader png_header(const fs::path& path) {
    const std::string bytes = slurp(path);
    if (bytes.size() < 26 || bytes.compare(1, 3, "PNG") != 0) return {};
    auto word = [&](size_t at) {
        int value = 0;
        for (size_t i = at; i < at + 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
        return value;
    };
    return {word(16), word(20), bytes[25]};
}

inline bool have_program(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Standard output of a shell command.
inline std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// Polls until done() holds or the time is up.
inline bool eventually(double seconds, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

// A child process with its own environment additions and output files.
struct Child {
    pid_t pid = -1;
    int status = -1;  // as waitpid gives it, once ended
    rusage usage{};   // what it used, once ended

    void start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, const fs::path& out,
               const fs::path& err) {
        pid = fork();
        if (pid == 0) {
            for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
            if (!freopen("/dev/null", "r", stdin) || !freopen(out.c_str(), "w", stdout) ||
                !freopen(err.c_str(), "w", stderr))
                _exit(127);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
    }

    // True only while it is our child and has not ended: an unreaped child's
    // pid cannot be reused, so only then may it be signalled.
    bool running() {
        if (pid <= 1 || status != -1) return false;
        int s = 0;
        const pid_t waited = wait4(pid, &s, WNOHANG, &usage);
        if (waited == 0) return true;
        if (waited == pid) status = s;
        return false;  // ended, or not a child of ours to wait for
    }

    bool wait_for_end(double seconds) {
        return eventually(seconds, [this] { return !running(); });
    }

    // Ends it if it is still there: a test that failed half-way.
    void stop() {
        if (running()) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
        }
    }
};

// An X server of its own: Xvfb picks a free display and tells its number
// through a pipe. -noreset: a client that closes its last connection and
// opens another (DOSBox's SDL does) would otherwise race the server's reset.
// without_extension: one the server leaves out. Gives the display name
// (":N"), or "" if it did not start; either way *pid is the child for
// stop_xvfb.
inline std::string start_xvfb(pid_t* pid, const char* without_extension = nullptr) {
    *pid = -1;  // no child yet: a pid left from an earlier server is never signalled
    int fds[2];
    if (pipe(fds) != 0) return "";
    *pid = fork();
    if (*pid == 0) {
        close(fds[0]);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
        const std::string fd = std::to_string(fds[1]);
        std::vector<const char*> argv = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                                         "-nolisten", "tcp", "-br", "-noreset"};
        if (without_extension) argv.insert(argv.end(), {"-extension", without_extension});
        argv.push_back(nullptr);
        execvp("Xvfb", const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(fds[0]);
    return number.empty() ? "" : ":" + number;
}

// Whether pid is a child of this process that has not ended (it is left
// unreaped, so its pid cannot have been reused).
inline bool live_child(pid_t pid) {
    if (pid <= 1) return false;
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// Ends the server start_xvfb started, if it is still ours and running.
inline void stop_xvfb(pid_t pid) {
    if (!live_child(pid)) {
        if (pid > 1) waitpid(pid, nullptr, WNOHANG);  // reap it if it ended by itself
        return;
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// A picture as 0xRRGGBB pixels.
struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A die on a floor: a band of rows of one colour that is not black across
// most of the picture (the floor, about a third of the height), and enough
// pixels of several other colours that are neither black nor the floor
// (the die's faces and pips, its shadow). Says what it found in *why.
inline bool shows_die_on_floor(const Image& image, std::string* why) {
    std::map<uint32_t, int> row_colours;  // colour -> rows it fills
    for (int y = 0; y < image.height; ++y) {
        std::map<uint32_t, int> count;
        for (int x = 0; x < image.width; ++x) count[image.at(x, y)]++;
        for (const auto& [colour, n] : count)
            if (colour != 0 && n * 10 >= image.width * 6) row_colours[colour]++;
    }
    uint32_t floor = 0;
    int floor_rows = 0;
    for (const auto& [colour, rows] : row_colours)
        if (rows > floor_rows) floor = colour, floor_rows = rows;
    std::map<uint32_t, int> others;
    int other_pixels = 0;
    for (uint32_t p : image.pixels) {
        if (p != 0 && p != floor) {
            others[p]++;
            other_pixels++;
        }
    }
    *why = "floor colour " + std::to_string(floor) + " in " + std::to_string(floor_rows) + " of " +
           std::to_string(image.height) + " rows; " + std::to_string(other_pixels) + " other pixels in " +
           std::to_string(others.size()) + " colours";
    return floor_rows * 5 >= image.height && other_pixels * 200 >= static_cast<int>(image.pixels.size()) &&
           others.size() >= 3;
}

}  // namespace display_test
