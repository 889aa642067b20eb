// The window: SDL2 on a thread of its own, so that waiting for the screen's
// vertical blank never holds up the machine's clock. The machine converts
// each refresh into a shared image; the window thread presents the rectangle
// that changed and turns key presses into keyboard bytes. Without a GPU it
// scales that rectangle straight into the window's own pixels; with one, a
// streaming texture takes it and the GPU scales.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <glob.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "emu/machine.h"
#include "pc/runtime.h"
#include "platform/display/picture_rgba.h"
#include "platform/display/run_identity.h"
#include "platform/display/table.h"
#include "platform/display/window/window_keys.h"

namespace host {

namespace {

constexpr int base_width = 320, base_height = 240;

// The largest whole scale whose window fits the desktop's usable area.
int default_scale(int width, int height) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 2;
    return largest_fitting_scale(usable.w, usable.h, width, height);
}

// Where the picture goes in an output of w x h: a whole multiple of its
// size if one fits, else as large as the aspect allows; centred.
SDL_Rect fit_picture(int w, int h, int picture_w, int picture_h) {
    int scale = std::min(w / picture_w, h / picture_h);
    int out_w = picture_w * scale, out_h = picture_h * scale;
    if (scale < 1) {
        out_w = std::min(w, h * picture_w / picture_h);
        out_h = std::min(h, w * picture_h / picture_w);
    }
    return SDL_Rect{(w - out_w) / 2, (h - out_h) / 2, out_w, out_h};
}

// Whether this machine has a GPU to render with: a DRM render node. Without
// one, OpenGL would be done by the processor at several times the cost of
// scaling in software, and only loading it takes tens of milliseconds and
// megabytes.
bool gpu_available() {
    glob_t nodes{};
    const bool found = glob("/dev/dri/renderD*", 0, nullptr, &nodes) == 0 && nodes.gl_pathc > 0;
    globfree(&nodes);
    return found;
}

// Pixels x0..x1-1 of rows y0..y1-1 of a width-pixel image, each drawn as a
// scale x scale block at out (the block of pixel (x0, y0)), pitch bytes a row.
void scale_into(const uint32_t* image, int width, const SDL_Rect& rect, int scale, uint8_t* out, int pitch) {
    const size_t row_bytes = static_cast<size_t>(rect.w) * scale * 4;
    for (int y = rect.y; y < rect.y + rect.h; ++y, out += static_cast<ptrdiff_t>(pitch) * scale) {
        const uint32_t* in = image + static_cast<size_t>(y) * width + rect.x;
        uint32_t* row = reinterpret_cast<uint32_t*>(out);
        switch (scale) {
            case 1: std::memcpy(row, in, row_bytes); break;
            case 2:
                for (int x = 0; x < rect.w; ++x) row[2 * x] = row[2 * x + 1] = in[x];
                break;
            case 3:
                for (int x = 0; x < rect.w; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = in[x];
                break;
            default:
                for (int x = 0; x < rect.w; ++x) std::fill_n(row + x * scale, scale, in[x]);
                break;
        }
        for (int copy = 1; copy < scale; ++copy)
            std::memcpy(out + static_cast<ptrdiff_t>(pitch) * copy, out, row_bytes);
    }
}

// The smallest rectangle holding both.
SDL_Rect united(const SDL_Rect& a, const SDL_Rect& b) {
    if (a.w <= 0) return b;
    SDL_Rect both;
    SDL_UnionRect(&a, &b, &both);
    return both;
}

// What the desktop did to the window behind SDL's back, as Xlib reports
// it on the window thread: the connection lost (the desktop went away) or
// the window destroyed by another client. Atomic, as Xlib may report while
// the window thread holds the display's lock.
std::atomic<bool> desktop_lost{false}, window_destroyed{false};
std::condition_variable* wake_machine = nullptr;

// Xlib ends the process when this returns; the run must end on the
// machine's thread instead, with its outputs finished, so the window
// thread stops here for good.
int on_connection_lost(::Display*) {
    desktop_lost = true;
    if (wake_machine) wake_machine->notify_all();
    for (;;) pause();
}

// Xlib's own handler would end the process on any error. The one that
// matters is a window destroyed under SDL: the run ends as by a close.
int on_x_error(::Display*, XErrorEvent* event) {
    if (event->error_code == BadWindow || event->error_code == BadDrawable) {
        window_destroyed = true;
        if (wake_machine) wake_machine->notify_all();
    }
    return 0;
}

// SDL loads Xlib itself; the handlers go into the copy it loaded.
void watch_the_desktop(std::condition_variable* wake) {
    wake_machine = wake;
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib) return;  // not on X11
    using SetIoHandler = XIOErrorHandler (*)(XIOErrorHandler);
    using SetHandler = XErrorHandler (*)(XErrorHandler);
    if (auto set = reinterpret_cast<SetIoHandler>(dlsym(xlib, "XSetIOErrorHandler"))) set(on_connection_lost);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetErrorHandler"))) set(on_x_error);
    dlclose(xlib);
}

::Display* x_display_of(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}

// Waits until the desktop has answered every request so far, errors
// included, through the copy of Xlib that SDL loaded.
void sync_with_desktop(::Display* x_display) {
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib) return;
    using Sync = int (*)(::Display*, Bool);
    if (auto sync = reinterpret_cast<Sync>(dlsym(xlib, "XSync"))) sync(x_display, False);
    dlclose(xlib);
}

class WindowDisplay final : public Display {
public:
    explicit WindowDisplay(const DisplaySettings& settings) : settings_(settings) {}

    ~WindowDisplay() override {
        // The window thread stopped in Xlib's handler and cannot be joined.
        if (desktop_lost) {
            thread_.detach();
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        picture_ready_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

    // Starts the window thread and waits until it has a window or failed.
    bool open(std::string* error) {
        thread_ = std::thread([this] { run(); });
        std::unique_lock<std::mutex> lock(mutex_);
        input_ready_.wait(lock, [this] { return started_; });
        if (!start_error_.empty()) {
            *error = start_error_;
            lock.unlock();
            thread_.join();
            return false;
        }
        return true;
    }

    void begin_graphics() override {
        std::lock_guard<std::mutex> lock(mutex_);
        show_window_ = true;
    }

    void present(const Picture& picture) override {
        if (settings_.composer) {
            last_picture_ = &picture;
            present_composed(true);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (image_width_ != picture.width || image_height_ != picture.height) {
                image_.assign(static_cast<size_t>(picture.width) * picture.height, 0xFF000000u);
                image_width_ = picture.width, image_height_ = picture.height;
                shown_->width = shown_->height = 0;
            }
            ColumnSpan columns;
            const RowBand band = convert_changes(picture, shown_.get(), image_.data(), picture.width, &columns);
            if (band.empty()) return;
            const SDL_Rect changed{columns.left, band.first, columns.right - columns.left, band.end - band.first};
            dirty_ = united(dirty_, changed);
        }
        picture_ready_.notify_one();
    }

    void pump_input() override {
        std::unique_lock<std::mutex> lock(mutex_);
        for (char key : keys_) machine_push_key(static_cast<uint8_t>(key));
        keys_.clear();
        std::vector<HostKey> host_keys;
        host_keys.swap(host_keys_);
        const int scale = scale_;
        if (!host_keys.empty()) {
            lock.unlock();
            for (HostKey key : host_keys) {
                if (key == HostKey::overlay) {
                    if (settings_.composer) settings_.composer->toggle_overlay();
                    continue;
                }
                const std::string message = take_host_key(key, scale);
                if (!message.empty()) std::fprintf(stderr, "dieroll: %s\n", message.c_str());
            }
            // The machine may stand still: show what the keys changed now.
            if (settings_.composer && last_picture_) present_composed(false);
            lock.lock();
        }
        if (closed_ || window_destroyed) {
            lock.unlock();
            exit(0);  // finishes recordings and dumps, then ends the process
        }
        if (desktop_lost) {
            lock.unlock();
            std::fprintf(stderr, "dieroll: the desktop went away; the run ends\n");
            exit(1);
        }
    }

    void idle_until(int64_t deadline_ns) override {
        const std::chrono::steady_clock::time_point deadline{std::chrono::nanoseconds(deadline_ns)};
        std::unique_lock<std::mutex> lock(mutex_);
        input_ready_.wait_until(lock, deadline, [this] {
            return !keys_.empty() || !host_keys_.empty() || closed_ || desktop_lost || window_destroyed;
        });
    }

private:
    // The composer's image as the window's whole picture. On the machine's
    // thread; composed outside the lock, so the window thread waits only for
    // the copy.
    void present_composed(bool refresh) {
        const int width = settings_.composer->width(), height = settings_.composer->height();
        composed_.resize(static_cast<size_t>(width) * height);
        settings_.composer->compose(*last_picture_, refresh, composed_.data());
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const size_t row = static_cast<size_t>(width);
            if (image_width_ != width || image_height_ != height) {
                image_.assign(composed_.size(), 0);
                image_width_ = width, image_height_ = height;
            }
            // Only the rows that changed go to the screen.
            int first = 0, end = height;
            while (first < end &&
                   std::equal(&composed_[first * row], &composed_[(first + 1) * row], &image_[first * row]))
                ++first;
            while (end > first &&
                   std::equal(&composed_[(end - 1) * row], &composed_[end * row], &image_[(end - 1) * row]))
                --end;
            if (first == end) return;
            std::copy(&composed_[first * row], &composed_[end * row], &image_[first * row]);
            dirty_ = united(dirty_, SDL_Rect{0, first, width, end - first});
        }
        picture_ready_.notify_one();
    }

    void run() {
        // A picture handed over must not stop the machine in mid-refresh:
        // the woken window thread yields to it rather than preempt it.
        sched_param batch{};
        pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
        std::string error;
        if (!start(&error)) {
            SDL_Quit();
            std::lock_guard<std::mutex> lock(mutex_);
            start_error_ = error;
            started_ = true;
            input_ready_.notify_all();
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            started_ = true;
        }
        input_ready_.notify_all();
        loop();
        // SDL may have put its own handlers in meanwhile; a window another
        // client destroyed must not fail its own destruction.
        watch_the_desktop(nullptr);
        ::Display* x_display = x_display_of(window_);
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        SDL_DestroyWindow(window_);
        // The error for a window destroyed twice comes back later; take it
        // now, while the handler above is in place: SDL_Quit puts Xlib's
        // default back, which would end the process with status 1.
        if (x_display) sync_with_desktop(x_display);
        SDL_Quit();
    }

    bool start(std::string* error) {
        // The host's own handlers deal with SIGINT and SIGTERM.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        const bool desktop = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
        if (!desktop && !std::getenv("SDL_VIDEODRIVER")) {
            *error = "cannot open the window: no desktop (neither DISPLAY nor WAYLAND_DISPLAY is set)";
            return false;
        }
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            *error = std::string("cannot open the window: ") + SDL_GetError();
            return false;
        }
        watch_the_desktop(&input_ready_);
        // Failing the desktop, SDL falls back to windows no one can see.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!std::getenv("SDL_VIDEODRIVER") && driver &&
            (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
            *error = "cannot open the window: the desktop cannot be reached";
            return false;
        }
        const int width = settings_.composer ? settings_.composer->width() : base_width;
        const int height = settings_.composer ? settings_.composer->height() : base_height;
        const int scale = settings_.scale > 0 ? settings_.scale : default_scale(width, height);
        Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (settings_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_ = SDL_CreateWindow(run_title().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width * scale,
                                   height * scale, flags);
        if (!window_) {
            *error = std::string("cannot open the window: ") + SDL_GetError();
            return false;
        }
        SDL_SetWindowMinimumSize(window_, width, height);
        if (!gpu_available()) {
            // The window's own surface, kept by SDL in shared memory with the
            // X server, never a texture framebuffer on a renderer.
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            return true;
        }
        // Presenting at the screen's vertical blank keeps pictures whole.
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
        if (renderer_ && draws_without_gpu()) {
            // A render node, but OpenGL on the processor all the same.
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            return true;
        }
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!renderer_) {
            *error = std::string("cannot draw into the window: ") + SDL_GetError();
            return false;
        }
        return true;
    }

    // Whether the renderer is OpenGL on one of Mesa's software rasterizers.
    bool draws_without_gpu() {
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(renderer_, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
        using GetString = const unsigned char* (*)(unsigned);
        const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        constexpr unsigned gl_renderer = 0x1F01;
        const char* name = get_string ? reinterpret_cast<const char*>(get_string(gl_renderer)) : nullptr;
        if (!name) return false;
        for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer"})
            if (std::strstr(name, software)) return true;
        return false;
    }

    void loop() {
        bool shown = false, redraw = false;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // Wake for a picture; look at the window's events in between.
                picture_ready_.wait_for(lock, std::chrono::milliseconds(40),
                                        [this] { return stopping_ || dirty_.w > 0; });
                if (stopping_) return;
                if (show_window_ && !shown) {
                    SDL_ShowWindow(window_);
                    shown = redraw = true;
                }
            }
            handle_events(&redraw);
            if (shown) present(redraw);
            redraw = false;
        }
    }

    // What changed since the last present, or everything; the image is read
    // under the lock and goes to the screen after it.
    void present(bool whole) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (image_width_ == 0) return;
        SDL_Rect changed = whole ? SDL_Rect{0, 0, image_width_, image_height_} : dirty_;
        dirty_ = SDL_Rect{0, 0, 0, 0};
        if (changed.w <= 0) return;
        if (renderer_) present_texture(changed, whole, &lock);
        else present_surface(changed, whole, &lock);
    }

    // No GPU: the changed rectangle, scaled by a whole factor, straight
    // into the window's pixels, and only that rectangle goes to the screen.
    void present_surface(const SDL_Rect& changed, bool whole, std::unique_lock<std::mutex>* lock) {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface) return;
        const SDL_Rect target = fit_picture(surface->w, surface->h, image_width_, image_height_);
        const int scale = target.w / image_width_;
        const SDL_PixelFormat* f = surface->format;
        if (scale < 1 || f->BytesPerPixel != 4 || f->Rmask != 0xFF0000u || f->Gmask != 0xFF00u || f->Bmask != 0xFFu) {
            present_converted(surface, target, lock);
            return;
        }
        scale_ = scale;
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        if (whole && (target.w != surface->w || target.h != surface->h)) SDL_FillRect(surface, nullptr, 0);
        auto* out = static_cast<uint8_t*>(surface->pixels) +
                    static_cast<ptrdiff_t>(target.y + changed.y * scale) * surface->pitch +
                    static_cast<ptrdiff_t>(target.x + changed.x * scale) * 4;
        scale_into(image_.data(), image_width_, changed, scale, out, surface->pitch);
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        lock->unlock();
        if (whole) {
            SDL_UpdateWindowSurface(window_);
            return;
        }
        const SDL_Rect area{target.x + changed.x * scale, target.y + changed.y * scale, changed.w * scale,
                            changed.h * scale};
        SDL_UpdateWindowSurfaceRects(window_, &area, 1);
    }

    // A window surface of another pixel format, or smaller than the
    // picture: SDL converts and scales, the whole picture at a time.
    void present_converted(SDL_Surface* surface, const SDL_Rect& target, std::unique_lock<std::mutex>* lock) {
        SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(image_.data(), image_width_, image_height_, 32,
                                                                  image_width_ * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!picture) return;
        scale_ = std::max(target.w / image_width_, 1);
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_Rect to = target;
        SDL_BlitScaled(picture, nullptr, surface, &to);
        SDL_FreeSurface(picture);
        lock->unlock();
        SDL_UpdateWindowSurface(window_);
    }

    // With a GPU: the changed rectangle into the texture, which the GPU
    // scales; the window is cleared only where the picture leaves a border.
    void present_texture(const SDL_Rect& changed, bool whole, std::unique_lock<std::mutex>* lock) {
        if (!texture_ || texture_width_ != image_width_ || texture_height_ != image_height_) {
            if (texture_) SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, image_width_,
                                         image_height_);
            texture_width_ = image_width_, texture_height_ = image_height_;
            if (!texture_) return;
            whole = true;
        }
        const SDL_Rect rect = whole ? SDL_Rect{0, 0, image_width_, image_height_} : changed;
        SDL_UpdateTexture(texture_, &rect, &image_[static_cast<size_t>(rect.y) * image_width_ + rect.x],
                          image_width_ * 4);
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        const SDL_Rect target = fit_picture(w, h, texture_width_, texture_height_);
        scale_ = std::max(target.w / texture_width_, 1);
        lock->unlock();
        if (target.w != w || target.h != h) {
            SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
            SDL_RenderClear(renderer_);
        }
        SDL_RenderCopy(renderer_, texture_, nullptr, &target);
        SDL_RenderPresent(renderer_);
    }

    void toggle_fullscreen() {
        const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    }

    void handle_events(bool* redraw) {
        std::string keys;
        std::vector<HostKey> host_keys;
        bool closed = false, skip_text = false;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            switch (event.type) {
                case SDL_QUIT: closed = true; break;
                case SDL_WINDOWEVENT:
                    if (event.window.event == SDL_WINDOWEVENT_CLOSE) closed = true;
                    if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                        event.window.event == SDL_WINDOWEVENT_EXPOSED)
                        *redraw = true;
                    break;
                case SDL_KEYDOWN: {
                    // A host key held down acts once, and the text its letter
                    // would type is not the program's either.
                    const HostKey key = pc_keys_of_key(event.key.keysym, &keys);
                    skip_text = key != HostKey::none;
                    if (key == HostKey::none || event.key.repeat) break;
                    if (key == HostKey::fullscreen) {
                        toggle_fullscreen();
                        break;
                    }
                    if (key == HostKey::pause) {
                        paused_ = !paused_;
                        SDL_SetWindowTitle(window_, (run_title() + (paused_ ? " (paused)" : "")).c_str());
                    }
                    host_keys.push_back(key);
                    break;
                }
                case SDL_TEXTINPUT:
                    if (!skip_text) pc_keys_of_text(event.text.text, &keys);
                    skip_text = false;
                    break;
                default: break;
            }
        }
        if (keys.empty() && host_keys.empty() && !closed) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            keys_ += keys;
            host_keys_.insert(host_keys_.end(), host_keys.begin(), host_keys.end());
            closed_ = closed_ || closed;
        }
        input_ready_.notify_all();
    }

    const DisplaySettings settings_;
    std::thread thread_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int texture_width_ = 0, texture_height_ = 0;
    bool paused_ = false;  // as the Alt+Pause presses so far have left it

    // The machine's thread only.
    const Picture* last_picture_ = nullptr;  // the machine's, alive as long as the run
    std::vector<uint32_t> composed_;

    // Shared between the machine and the window thread, under mutex_.
    std::mutex mutex_;
    std::condition_variable picture_ready_;  // the window thread waits on it
    std::condition_variable input_ready_;    // the machine waits on it
    bool started_ = false, stopping_ = false, show_window_ = false, closed_ = false;
    std::string start_error_;
    std::unique_ptr<ConvertedPicture> shown_ = std::make_unique<ConvertedPicture>();
    std::vector<uint32_t> image_;
    int image_width_ = 0, image_height_ = 0;
    SDL_Rect dirty_{0, 0, 0, 0};  // what changed in image since the last present
    std::string keys_;
    std::vector<HostKey> host_keys_;
    int scale_ = 1;  // the whole factor the picture is shown at
};

}  // namespace

std::unique_ptr<Display> open_window_display(const DisplaySettings& settings, std::string* error) {
    auto display = std::make_unique<WindowDisplay>(settings);
    if (!display->open(error)) return nullptr;
    return display;
}

}  // namespace host
