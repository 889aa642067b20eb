// The window under Xvfb: it shows the run, a key from xdotool ends the
// throws and the ending follows, and closing the window ends the program at
// once. The window's picture is read back and the close request sent with
// libX11, loaded at run time so that the test builds without it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "display/run_support.h"
#if DIEROLL_HAVE_PNG
#include "png_read.h"
#endif

#if __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#define DIEROLL_TEST_HAVE_XLIB 1
#endif

namespace {

using namespace display_test;

#if DIEROLL_HAVE_SDL2 && DIEROLL_TEST_HAVE_XLIB

// The few libX11 calls the test makes.
struct Xlib {
    void* library = nullptr;
    decltype(&XOpenDisplay) open_display;
    decltype(&XCloseDisplay) close_display;
    decltype(&XInternAtom) intern_atom;
    decltype(&XSendEvent) send_event;
    decltype(&XFlush) flush;
    decltype(&XGetImage) get_image;
    decltype(&XGetWindowAttributes) get_window_attributes;
    decltype(&XSetErrorHandler) set_error_handler;

    bool load() {
        library = dlopen("libX11.so.6", RTLD_NOW);
        if (!library) return false;
        auto get = [this](auto* f, const char* name) {
            *f = reinterpret_cast<std::remove_reference_t<decltype(*f)>>(dlsym(library, name));
            return *f != nullptr;
        };
        return get(&open_display, "XOpenDisplay") && get(&close_display, "XCloseDisplay") &&
               get(&intern_atom, "XInternAtom") && get(&send_event, "XSendEvent") && get(&flush, "XFlush") &&
               get(&get_image, "XGetImage") && get(&get_window_attributes, "XGetWindowAttributes") &&
               get(&set_error_handler, "XSetErrorHandler");
    }
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool"})
            if (!have_program(tool)) GTEST_SKIP() << tool << " is not installed";
        if (!x_.load()) GTEST_SKIP() << "libX11.so.6 cannot be loaded";
        // A window read while it changes size gives BadMatch: the read fails
        // and is made again, rather than Xlib ending the test.
        x_.set_error_handler([](Display*, XErrorEvent*) { return 0; });
        dir_ = fs::temp_directory_path() / ("dieroll-window-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        display_name_ = start_xvfb(&server_pid_);
        ASSERT_FALSE(display_name_.empty()) << "Xvfb did not start";
        display_ = x_.open_display(display_name_.c_str());
        ASSERT_NE(display_, nullptr) << "cannot reach " << display_name_;
    }

    void TearDown() override {
        program_.stop();
        window_manager_.stop();
        if (display_) x_.close_display(display_);
        stop_xvfb(server_pid_);
        fs::remove_all(dir_);
    }

    // The program in dir_, so that what it saves in the current folder is there.
    void start_program(const std::string& extra) {
        std::vector<std::string> argv = {
            "/bin/sh", "-c",
            "cd '" + dir_.string() + "' && exec '" DIEROLL_BINARY "' --display=window --seed=1 --stats " + extra};
        // In a sanitizer build: the desktop libraries SDL loads (D-Bus, the
        // GL drivers) keep blocks to the end; the host's own are checked by
        // the other tests.
        program_.start(argv, {{"DISPLAY", display_name_}, {"LSAN_OPTIONS", "detect_leaks=0"}}, dir_ / "out",
                       dir_ / "err");
    }

    // The program's window, once it is mapped.
    unsigned long find_window() {
        unsigned long id = 0;
        eventually(15, [&] {
            const std::string found =
                output_of("DISPLAY=" + display_name_ +
                          " xdotool search --onlyvisible --name '^dieroll - seed 1, size 12' 2>/dev/null");
            id = std::strtoul(found.c_str(), nullptr, 10);
            return id != 0;
        });
        return id;
    }

    Image window_image(unsigned long window) {
        Image image;
        XWindowAttributes attributes;
        if (!x_.get_window_attributes(display_, window, &attributes)) return image;
        XImage* shot = x_.get_image(display_, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        if (!shot) return image;
        image.width = attributes.width, image.height = attributes.height;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                image.pixels.push_back(static_cast<uint32_t>(XGetPixel(shot, x, y)) & 0xFFFFFFu);
        XDestroyImage(shot);
        return image;
    }

    bool key(unsigned long window, const char* keys) {
        return std::system(("DISPLAY=" + display_name_ + " xdotool key --window " + std::to_string(window) + " " +
                            keys + " >/dev/null 2>&1")
                               .c_str()) == 0;
    }

    std::string window_name(unsigned long window) {
        return output_of("DISPLAY=" + display_name_ + " xdotool getwindowname " + std::to_string(window));
    }

    size_t files_in(const fs::path& dir) {
        std::error_code ec;
        size_t n = 0;
        for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
        return n;
    }

    void send_close(unsigned long window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = x_.intern_atom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(x_.intern_atom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        x_.send_event(display_, window, False, NoEventMask, &event);
        x_.flush(display_);
    }

    Xlib x_;
    fs::path dir_;
    pid_t server_pid_ = -1;
    std::string display_name_;
    Display* display_ = nullptr;
    Child program_, window_manager_;
};

TEST_F(WindowTest, ShowsTheRunAndAKeyEndsItWithTheEnding) {
    start_program("");
    const unsigned long window = find_window();
    ASSERT_NE(window, 0u) << slurp(dir_ / "err");
    std::string why;
    const bool seen = eventually(15, [&] {
        const Image image = window_image(window);
        return image.width >= 640 && image.width * 3 == image.height * 4 && shows_die_on_floor(image, &why);
    });
    EXPECT_TRUE(seen) << why;

    ASSERT_TRUE(key(window, "space"));
    const auto key_time = std::chrono::steady_clock::now();
    // The credits panel slides up, waits and the palette fades: seconds,
    // not an instant.
    ASSERT_TRUE(program_.wait_for_end(30)) << "still running after the key";
    const double ending = std::chrono::duration<double>(std::chrono::steady_clock::now() - key_time).count();
    EXPECT_GT(ending, 1.0);
    ASSERT_TRUE(WIFEXITED(program_.status));
    EXPECT_EQ(WEXITSTATUS(program_.status), 0) << slurp(dir_ / "err");
    EXPECT_NE(slurp(dir_ / "err").find("frames drawn: "), std::string::npos);
}

TEST_F(WindowTest, ClosingTheWindowEndsTheProgramAtOnceAndCompletesTheRecording) {
    const fs::path recording = dir_ / "run.gif";
    start_program("--record=" + recording.string());
    const unsigned long window = find_window();
    ASSERT_NE(window, 0u) << slurp(dir_ / "err");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    send_close(window);
    ASSERT_TRUE(program_.wait_for_end(2)) << "still running after the window was closed";
    ASSERT_TRUE(WIFEXITED(program_.status));
    EXPECT_EQ(WEXITSTATUS(program_.status), 0) << slurp(dir_ / "err");
#if DIEROLL_HAVE_GIF
    const std::string gif = slurp(recording);
    ASSERT_GT(gif.size(), 100u);
    EXPECT_EQ(gif.substr(0, 6), "GIF89a");
    EXPECT_EQ(gif.back(), ';');  // the trailer: the file was finished
#endif
}

// The window destroyed by another client ends the run as a close does; the
// desktop going away ends it with a message and status 1. Either way the
// outputs are finished, and nothing aborts.
TEST_F(WindowTest, TheWindowOrTheDesktopGoingAwayEndsTheRunWithItsOutputs) {
    for (const bool desktop_lost : {false, true}) {
        SCOPED_TRACE(desktop_lost ? "desktop lost" : "window destroyed");
        const fs::path recording = dir_ / "run.gif", hashes = dir_ / "hashes.txt";
        start_program("--record=" + recording.string() + " --hash-frames=" + hashes.string());
        const unsigned long window = find_window();
        ASSERT_NE(window, 0u) << slurp(dir_ / "err");
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (desktop_lost) {
            // The test's own connection goes before the server does.
            x_.close_display(display_);
            display_ = nullptr;
            stop_xvfb(server_pid_);
            server_pid_ = -1;
        } else {
            ASSERT_EQ(std::system(("DISPLAY=" + display_name_ + " xdotool windowclose " + std::to_string(window) +
                                   " >/dev/null 2>&1")
                                      .c_str()),
                      0);
        }
        ASSERT_TRUE(program_.wait_for_end(10)) << "still running";
        const std::string err = slurp(dir_ / "err");
        ASSERT_TRUE(WIFEXITED(program_.status)) << "status " << program_.status << "\n" << err;
        EXPECT_EQ(WEXITSTATUS(program_.status), desktop_lost ? 1 : 0) << err;
        EXPECT_EQ(err.find("terminate"), std::string::npos) << err;
        if (desktop_lost) {
            EXPECT_NE(err.find("dieroll: the desktop went away"), std::string::npos) << err;
        }
        const std::string lines = slurp(hashes);
        EXPECT_GT(std::count(lines.begin(), lines.end(), '\n'), 0);
        EXPECT_NE(err.find("frames drawn: " + std::to_string(std::count(lines.begin(), lines.end(), '\n')) + "\n"),
                  std::string::npos)
            << err;
#if DIEROLL_HAVE_GIF
        EXPECT_EQ(slurp(recording).back(), ';');  // the trailer: the file was finished
#endif
        program_ = Child{};
    }
}

// Full screen is the window manager's to grant: with one, F11 and Alt+Enter
// each turn it on and off, and the throws go on.
TEST_F(WindowTest, F11AndAltEnterToggleFullScreen) {
    for (const char* tool : {"matchbox-window-manager", "xprop"})
        if (!have_program(tool)) GTEST_SKIP() << tool << " is not installed: no window manager to grant full screen";
    window_manager_.start({"matchbox-window-manager", "-use_titlebar", "yes"}, {{"DISPLAY", display_name_}},
                          dir_ / "wm.out", dir_ / "wm.err");
    ASSERT_TRUE(eventually(10,
                           [&] {
                               return output_of("DISPLAY=" + display_name_ +
                                                " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null")
                                          .find("window id") != std::string::npos;
                           }))
        << "the window manager did not start: " << slurp(dir_ / "wm.err");
    start_program("");
    const unsigned long window = find_window();
    ASSERT_NE(window, 0u) << slurp(dir_ / "err");
    auto full_screen = [&] {
        XWindowAttributes attributes{};
        return x_.get_window_attributes(display_, window, &attributes) && attributes.width == 1024 &&
               attributes.height == 768;
    };
    EXPECT_TRUE(eventually(5, [&] { return !full_screen(); }));
    for (const char* keys : {"F11", "alt+Return"}) {
        ASSERT_TRUE(key(window, keys));
        EXPECT_TRUE(eventually(5, full_screen)) << keys << " did not turn full screen on";
        ASSERT_TRUE(key(window, keys));
        EXPECT_TRUE(eventually(5, [&] { return !full_screen(); })) << keys << " did not turn full screen off";
    }
    EXPECT_TRUE(program_.running()) << "a host key ended the throws";
    ASSERT_TRUE(key(window, "space"));
    ASSERT_TRUE(program_.wait_for_end(30));
    ASSERT_TRUE(WIFEXITED(program_.status));
    EXPECT_EQ(WEXITSTATUS(program_.status), 0) << slurp(dir_ / "err");
}

// The host's keys act and never reach the program: after them the throws
// go on until a plain key ends them.
TEST_F(WindowTest, HostKeysSaveTheShownPictureAndPauseTheMachineWithoutEndingTheThrows) {
    const fs::path frames = dir_ / "frames";
    start_program("--dump=" + frames.string());
    const unsigned long window = find_window();
    ASSERT_NE(window, 0u) << slurp(dir_ / "err");
    // 1024 x 768 holds the picture three times, not four.
    EXPECT_TRUE(eventually(5, [&] {
        const Image image = window_image(window);
        return image.width == 960 && image.height == 720;
    }));

    ASSERT_TRUE(key(window, "ctrl+F5"));
    fs::path shot, scaled;
    ASSERT_TRUE(eventually(10, [&] {
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("dieroll-seed1-size12-frame", 0) != 0) continue;
            (name.find("-3x.png") != std::string::npos ? scaled : shot) = entry.path();
        }
        return !shot.empty() && !scaled.empty();
    })) << slurp(dir_ / "err");
    EXPECT_TRUE(eventually(5, [&] { return png_header(scaled) == (PngHeader{960, 720, 3}); }));
    EXPECT_EQ(png_header(shot), (PngHeader{320, 240, 3}));
    EXPECT_NE(slurp(dir_ / "err").find(shot.string()), std::string::npos) << slurp(dir_ / "err");

    ASSERT_TRUE(key(window, "alt+Pause"));
    EXPECT_TRUE(eventually(5, [&] { return window_name(window).find("(paused)") != std::string::npos; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const size_t paused_at = files_in(frames);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(files_in(frames), paused_at) << "frames were shown while paused";
    ASSERT_TRUE(key(window, "alt+Pause"));
    EXPECT_TRUE(eventually(5, [&] { return files_in(frames) > paused_at + 10; })) << "no frames after resuming";
    EXPECT_TRUE(program_.running()) << "a host key ended the throws";

    ASSERT_TRUE(key(window, "space"));
    ASSERT_TRUE(program_.wait_for_end(30));
    ASSERT_TRUE(WIFEXITED(program_.status));
    EXPECT_EQ(WEXITSTATUS(program_.status), 0) << slurp(dir_ / "err");
}

// What the window shows after drawing only what changed is the picture
// drawn whole: paused, the window made larger shows the same picture
// centred in black, and made its size again the same as before. Each
// picture pixel is a sharp 3 x 3 block, in the colours of the picture the
// host saves scaled (Ctrl+F5). Through memory shared with the server, and
// without.
TEST_F(WindowTest, ThePictureDrawnByItsChangesIsThePictureDrawnWholeAtAnySize) {
    for (const char* without : {static_cast<const char*>(nullptr), "MIT-SHM"}) {
        SCOPED_TRACE(without ? "a server without MIT-SHM" : "a server with MIT-SHM");
        if (without) {
            x_.close_display(display_);
            stop_xvfb(server_pid_);
            display_name_ = start_xvfb(&server_pid_, without);
            ASSERT_FALSE(display_name_.empty()) << "Xvfb did not start";
            display_ = x_.open_display(display_name_.c_str());
            ASSERT_NE(display_, nullptr) << "cannot reach " << display_name_;
        }
        start_program("");
        const unsigned long window = find_window();
        ASSERT_NE(window, 0u) << slurp(dir_ / "err");
        std::string why;
        ASSERT_TRUE(eventually(15, [&] { return shows_die_on_floor(window_image(window), &why); })) << why;
        std::this_thread::sleep_for(std::chrono::milliseconds(700));  // the die moves meanwhile
        ASSERT_TRUE(key(window, "alt+Pause"));
        ASSERT_TRUE(eventually(5, [&] { return window_name(window).find("(paused)") != std::string::npos; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const Image drawn = window_image(window);
        ASSERT_EQ(drawn.width, 960);
        ASSERT_EQ(drawn.height, 720);
        EXPECT_TRUE(shows_die_on_floor(drawn, &why)) << why;
        int blurred = 0;
        for (int y = 0; y < drawn.height; ++y)
            for (int x = 0; x < drawn.width; ++x) blurred += drawn.at(x, y) != drawn.at(x / 3 * 3, y / 3 * 3);
        EXPECT_EQ(blurred, 0);
#if DIEROLL_HAVE_PNG
        fs::path scaled;
        for (const auto& entry : fs::directory_iterator(dir_))
            if (entry.path().filename().string().find("-3x.png") != std::string::npos) fs::remove(entry.path());
        ASSERT_TRUE(key(window, "ctrl+F5"));
        ASSERT_TRUE(eventually(10, [&] {
            for (const auto& entry : fs::directory_iterator(dir_))
                if (entry.path().filename().string().find("-3x.png") != std::string::npos) scaled = entry.path();
            return !scaled.empty() && png_header(scaled) == (PngHeader{960, 720, 3});
        })) << slurp(dir_ / "err");
        const std::vector<uint8_t> saved = png_test::read_png_rgb(scaled);
        ASSERT_EQ(saved.size(), static_cast<size_t>(960 * 720 * 3));
        int other_colour = 0;
        for (int i = 0; i < 960 * 720; ++i)
            other_colour += drawn.pixels[i] != (static_cast<uint32_t>(saved[3 * i]) << 16 |
                                                static_cast<uint32_t>(saved[3 * i + 1]) << 8 | saved[3 * i + 2]);
        EXPECT_EQ(other_colour, 0) << "pixels of the window unlike the picture saved";
#endif

        // At the top left, so that the larger window is on the screen whole
        // (the only part of a window that can be read back).
        auto resized_to = [&](int width, int height) {
            const std::string id = std::to_string(window);
            return std::system(("DISPLAY=" + display_name_ + " xdotool windowmove " + id + " 0 0 windowsize " + id +
                                " " + std::to_string(width) + " " + std::to_string(height) + " >/dev/null 2>&1")
                                   .c_str()) == 0;
        };
        // What the window holds away from the picture, in the middle of w x h.
        auto differences = [&](const Image& shown, int w, int h) {
            if (shown.width != w || shown.height != h) return -1;
            const int left = (w - drawn.width) / 2, top = (h - drawn.height) / 2;
            int count = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const bool inside = x >= left && x < left + drawn.width && y >= top && y < top + drawn.height;
                    count += shown.at(x, y) != (inside ? drawn.at(x - left, y - top) : 0u);
                }
            return count;
        };
        int left_over = -1;
        ASSERT_TRUE(resized_to(1010, 750));
        EXPECT_TRUE(eventually(5, [&] { return (left_over = differences(window_image(window), 1010, 750)) == 0; }))
            << left_over << " pixels differ in the larger window";
        ASSERT_TRUE(resized_to(960, 720));
        EXPECT_TRUE(eventually(5, [&] { return (left_over = differences(window_image(window), 960, 720)) == 0; }))
            << left_over << " pixels differ at the first size";

        send_close(window);
        ASSERT_TRUE(program_.wait_for_end(5)) << "still running after the window was closed";
        EXPECT_EQ(WEXITSTATUS(program_.status), 0) << slurp(dir_ / "err");
        program_ = Child{};
    }
}

// The log written so far: under its temporary name until the run ends,
// then under its own.
std::string log_so_far(const fs::path& log, pid_t writer) {
    const fs::path partial = log.parent_path() / ("." + log.filename().string() + ".partial-" + std::to_string(writer));
    return slurp(fs::exists(partial) ? partial : log);
}

// The study view beside the picture, and the host keys that let one watch
// it: paused, no frame is shown; one step shows one frame; slow motion and
// the overlay reach no program. The frames are those of a run without it all.
TEST_F(WindowTest, StudyViewPausesStepsAndSlowsWithoutChangingAFrame) {
    const fs::path log = dir_ / "study.txt", hashes = dir_ / "hashes.txt";
    start_program("--study --press-after=400 --study-log=" + log.string() + " --hash-frames=" + hashes.string());
    const unsigned long window = find_window();
    ASSERT_NE(window, 0u) << slurp(dir_ / "err");
    auto frames = [&] {
        const std::string text = log_so_far(log, program_.pid);
        return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    };
    // 1024 x 768 holds the study view once.
    EXPECT_TRUE(eventually(5, [&] {
        const Image image = window_image(window);
        return image.width == 576 && image.height == 308;
    }));
    ASSERT_TRUE(eventually(20, [&] { return frames() > 100; })) << slurp(dir_ / "err");

    ASSERT_TRUE(key(window, "alt+Pause"));
    EXPECT_TRUE(eventually(5, [&] { return window_name(window).find("(paused)") != std::string::npos; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const size_t paused_at = frames();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(frames(), paused_at) << "frames were shown while paused";
    for (size_t step = 1; step <= 2; ++step) {
        ASSERT_TRUE(key(window, "alt+Right"));
        EXPECT_TRUE(eventually(5, [&] { return frames() == paused_at + step; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(frames(), paused_at + step) << "one step, one frame";
    }
    ASSERT_TRUE(key(window, "alt+o"));
    ASSERT_TRUE(key(window, "alt+Pause"));
    EXPECT_TRUE(eventually(5, [&] { return frames() > paused_at + 10; })) << "no frames after resuming";
    ASSERT_TRUE(key(window, "alt+s"));  // half the pace
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(key(window, "alt+s"));  // a quarter, an eighth, the real pace
    EXPECT_EQ(log_so_far(log, program_.pid).find("phase: credits"), std::string::npos)
        << "a host key reached the program and ended the throws";

    ASSERT_TRUE(program_.wait_for_end(60));
    ASSERT_TRUE(WIFEXITED(program_.status));
    EXPECT_EQ(WEXITSTATUS(program_.status), 0) << slurp(dir_ / "err");
    EXPECT_NE(slurp(log).find("phase: credits"), std::string::npos);

    const fs::path plain = dir_ / "plain.txt";
    ASSERT_EQ(std::system((std::string(DIEROLL_BINARY) + " --display=none --seed=1 --press-after=400 --hash-frames=" +
                           plain.string() + " >/dev/null 2>&1")
                              .c_str()),
              0);
    const std::string shown = slurp(hashes);
    EXPECT_GT(std::count(shown.begin(), shown.end(), '\n'), 400);
    EXPECT_EQ(shown, slurp(plain)) << "the frames differ from those of a plain run";
}

#else

TEST(WindowTest, NeedsTheWindowDisplayAndXlib) { GTEST_SKIP() << "built without SDL2, or without the X11 headers"; }

#endif

}  // namespace
