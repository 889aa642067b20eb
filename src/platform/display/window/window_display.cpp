// The window: SDL2 on the machine's own thread. Each refresh converts what
// changed, a rectangle for each strip of eight rows that changed, and the
// machine's next wait draws them; while it waits, it sleeps on the desktop's
// connection until the deadline, so that a key, a close or an expose is
// taken as it comes and nothing wakes it otherwise.
// Without a GPU the rectangles are scaled straight into the window's own
// pixels: on X, memory shared with the server, sent without a round trip;
// elsewhere SDL's window surface. With a GPU, a streaming texture takes
// them and the GPU scales.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <glob.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "emu/clock.h"
#include "emu/machine.h"
#include "pc/runtime.h"
#include "platform/display/picture_rgba.h"
#include "platform/display/run_identity.h"
#include "platform/display/table.h"
#include "platform/display/window/window_keys.h"
#include "platform/display/window/x11_shared_image.h"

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

// The same from the picture's indices through the palette, each output row
// written as it is made: a palette change redraws the whole picture, and
// this pass neither reads a converted picture nor copies rows back.
void scale_indices_into(const uint8_t* indices, const uint32_t* palette, int width, const SDL_Rect& rect, int scale,
                        uint32_t* out, int pitch) {
    for (int y = rect.y; y < rect.y + rect.h; ++y, out += static_cast<ptrdiff_t>(pitch) * scale) {
        const uint8_t* in = indices + static_cast<size_t>(y) * width + rect.x;
        uint32_t* rows[8];
        const int copies = std::min(scale, 8);
        for (int r = 0; r < copies; ++r) rows[r] = out + static_cast<ptrdiff_t>(pitch) * r;
        // Output rows lie a pitch apart, too far for the processor to guess,
        // and after the wait for the refresh each row's start misses the
        // cache and the TLB: the rows two ahead are asked for now, so that
        // their misses overlap this row's stores.
        if (y + 2 < rect.y + rect.h)
            for (int r = 0; r < copies; ++r) __builtin_prefetch(rows[r] + static_cast<ptrdiff_t>(pitch) * scale * 2, 1);
        switch (scale) {
            case 2:
                for (int x = 0; x < rect.w; ++x) {
                    const uint32_t c = palette[in[x]];
                    rows[0][2 * x] = rows[0][2 * x + 1] = rows[1][2 * x] = rows[1][2 * x + 1] = c;
                }
                break;
            case 3:
                for (int x = 0; x < rect.w; ++x) {
                    const uint32_t c = palette[in[x]];
                    for (int r = 0; r < 3; ++r) rows[r][3 * x] = rows[r][3 * x + 1] = rows[r][3 * x + 2] = c;
                }
                break;
            default:
                for (int x = 0; x < rect.w; ++x) std::fill_n(rows[0] + x * scale, scale, palette[in[x]]);
                for (int r = 1; r < scale; ++r)
                    std::memcpy(out + static_cast<ptrdiff_t>(pitch) * r, out, static_cast<size_t>(rect.w) * scale * 4);
                break;
        }
    }
}

// What the desktop did behind SDL's back, as Xlib reports it: the window
// destroyed by another client, or the connection lost. Xlib calls the
// handlers inside the calls SDL makes on the machine's thread.
bool window_destroyed = false, desktop_lost = false;

// The desktop went away under an Xlib call. Xlib ends the process when this
// returns; the run ends here instead, its outputs finished.
int on_connection_lost(::Display*) {
    desktop_lost = true;
    std::fprintf(stderr, "dieroll: the desktop went away; the run ends\n");
    exit(1);
}

// Xlib's own handler would end the process on any error. The one that
// matters is a window destroyed under SDL: the run ends as by a close.
int on_x_error(::Display*, XErrorEvent* event) {
    if (SharedImage::take_error(*event)) return 0;
    if (event->error_code == BadWindow || event->error_code == BadDrawable) window_destroyed = true;
    return 0;
}

// The desktop's connection and the window on it, when SDL is on X11.
::Display* x_display_of(SDL_Window* window, ::Window* x_window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    *x_window = info.info.x11.window;
    return info.info.x11.display;
}

// SDL gathers the desktop's events at least this often, also when none
// wake the machine: it keeps the screen saver away on that beat.
constexpr int64_t pump_interval_ns = 100000000;

// While the server's answer to a put is due, a wait sleeps this long at
// most without watching the connection: the answer would wake it for
// nothing. Input then waits at most this long; the machine takes it only
// between its waits anyway, and a refresh is shorter.
constexpr int64_t answer_sleep_ns = 20000000;

class WindowDisplay final : public Display {
public:
    explicit WindowDisplay(const DisplaySettings& settings) : settings_(settings) {}

    ~WindowDisplay() override {
        // The connection is gone: there is nothing left to take down.
        if (desktop_lost) return;
        if (!sdl_started_) return;
        // SDL may have put its own handlers in meanwhile; a window another
        // client destroyed must not fail its own destruction.
        if (x_display_) watch_the_desktop(false);
        if (shared_) shared_->close();
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        // The error for a window destroyed twice comes back later; take it
        // now, while the handler above is in place: SDL_Quit puts Xlib's
        // default back, which would end the process with status 1.
        if (x_display_) XSync(x_display_, False);
        SDL_Quit();
    }

    // Opens the window, hidden until the program enters graphics.
    bool open(std::string* error) {
        if (!start(error)) return false;
        ::Window x_window = 0;
        x_display_ = x_display_of(window_, &x_window);
        if (x_display_) {
            watch_the_desktop(true);
            x_fd_ = ConnectionNumber(x_display_);
            if (!renderer_) shared_ = SharedImage::open(x_display_, x_window);
        }
        return true;
    }

    void begin_graphics() override {
        if (shown_) return;
        SDL_ShowWindow(window_);
        shown_ = redraw_ = true;
    }

    // The picture is converted now and goes to the screen when the machine
    // next waits: the desktop's answer to it is then waited for in the
    // machine's idle time, not in the middle of its refresh.
    void present(const Picture& picture) override {
        draw();  // what an earlier refresh left, in a run that never waits
        if (settings_.composer) {
            last_picture_ = &picture;
            present_composed(true);
            return;
        }
        if (image_width_ != picture.width || image_height_ != picture.height) {
            image_.assign(static_cast<size_t>(picture.width) * picture.height, 0xFF000000u);
            image_width_ = picture.width, image_height_ = picture.height;
            converted_->width = converted_->height = 0;
        }
        // The shared image is scaled from the indices kept: the converted
        // picture is made only for the other ways of showing it.
        uint32_t* out = shared_ ? nullptr : image_.data();
        image_stale_ = image_stale_ || !out;
        ChangedArea areas[max_changed_areas];
        const int count = convert_changed_areas(picture, converted_.get(), out, picture.width, areas);
        for (int i = 0; i < count; ++i)
            dirty_.push_back(SDL_Rect{areas[i].left, areas[i].top, areas[i].width, areas[i].height});
    }

    void pump_input() override {
        if (events_waiting() || monotonic_ns() - last_pump_ns_ >= pump_interval_ns) take_events();
        for (char key : keys_) machine_push_key(static_cast<uint8_t>(key));
        keys_.clear();
        if (!host_keys_.empty()) {
            std::vector<HostKey> host_keys;
            host_keys.swap(host_keys_);
            for (HostKey key : host_keys) {
                if (key == HostKey::overlay) {
                    if (settings_.composer) settings_.composer->toggle_overlay();
                    continue;
                }
                const std::string message = take_host_key(key, scale_);
                if (!message.empty()) std::fprintf(stderr, "dieroll: %s\n", message.c_str());
            }
            // The machine may stand still: show what the keys changed now.
            if (settings_.composer && last_picture_) present_composed(false);
        }
        if (closed_ || window_destroyed) exit(0);  // finishes recordings and dumps, then ends the process
    }

    // Shows what changed, then sleeps on the desktop's connection until the
    // deadline; returns early with input for the machine. Expose and resize
    // are dealt with here.
    void idle_until(int64_t deadline_ns) override {
        for (;;) {
            draw();
            if (input_waiting()) {
                flush_requests();
                return;
            }
            if (events_waiting()) {
                take_events();
                continue;
            }
            const int64_t left = deadline_ns - monotonic_ns();
            if (left <= 0) return;
            if (x_fd_ < 0) {
                idle_without_connection(deadline_ns);
                continue;
            }
            flush_requests();
            if (shared_ && shared_->answer_due()) {
                sleep_until_monotonic(std::min(deadline_ns, monotonic_ns() + answer_sleep_ns));
                shared_->read_answer();
                continue;
            }
            pollfd connection{x_fd_, POLLIN, 0};
            const timespec timeout{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
            if (ppoll(&connection, 1, &timeout, nullptr) > 0) take_events();
        }
    }

private:
    // Requests SDL left in Xlib's buffer would wait with us. The shared
    // image's puts are sent as they are made, and a flush with nothing to
    // send still reads the connection.
    void flush_requests() {
        if (!flush_due_) return;
        flush_due_ = false;
        XFlush(x_display_);
    }

    bool input_waiting() const { return !keys_.empty() || !host_keys_.empty() || closed_ || window_destroyed; }

    // Whether events wait in SDL's queue or in Xlib's, read from the
    // connection already: a wait on the connection would not see them.
    bool events_waiting() const {
        if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
        return x_display_ && XEventsQueued(x_display_, QueuedAlready) > 0;
    }

    // Another video driver (Wayland, say): SDL's own wait, to the
    // millisecond, and the rest slept.
    void idle_without_connection(int64_t deadline_ns) {
        const int64_t left_ms = (deadline_ns - monotonic_ns()) / 1000000;
        if (left_ms > 0 && SDL_WaitEventTimeout(nullptr, static_cast<int>(left_ms))) {
            take_events();
            return;
        }
        sleep_until_monotonic(deadline_ns);
    }

    // The handlers go into the copy of Xlib that SDL loaded; without them
    // (off) Xlib's defaults are not put back, only the watch of the window.
    void watch_the_desktop(bool on) {
        if (on) XSetIOErrorHandler(on_connection_lost);
        XSetErrorHandler(on_x_error);
    }

    // The composer's image as the window's whole picture.
    void present_composed(bool refresh) {
        const int width = settings_.composer->width(), height = settings_.composer->height();
        composed_.resize(static_cast<size_t>(width) * height);
        settings_.composer->compose(*last_picture_, refresh, composed_.data());
        const size_t row = static_cast<size_t>(width);
        if (image_width_ != width || image_height_ != height) {
            image_.assign(composed_.size(), 0);
            image_width_ = width, image_height_ = height;
        }
        // Only the rows that changed go to the screen.
        int first = 0, end = height;
        while (first < end && std::equal(&composed_[first * row], &composed_[(first + 1) * row], &image_[first * row]))
            ++first;
        while (end > first &&
               std::equal(&composed_[(end - 1) * row], &composed_[end * row], &image_[(end - 1) * row]))
            --end;
        if (first == end) return;
        std::copy(&composed_[first * row], &composed_[end * row], &image_[first * row]);
        dirty_.push_back(SDL_Rect{0, first, width, end - first});
    }

    // SDL opens Xlib's input method, and Xlib's own method parses the
    // locale's table of compose sequences for it (half a megabyte for UTF-8
    // locales): about half of the processor time to the first present. The
    // program gets text as PC keys, where whatever a sequence composes but
    // ASCII becomes a '?', so the window does without them: an empty table,
    // named for this call alone. A table the user names is kept.
    static bool init_video() {
        const bool own_table = std::getenv("XCOMPOSEFILE");
        if (!own_table) setenv("XCOMPOSEFILE", "/dev/null", 1);
        const bool started = SDL_Init(SDL_INIT_VIDEO) == 0;
        if (!own_table) unsetenv("XCOMPOSEFILE");
        return started;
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
        if (!init_video()) {
            *error = std::string("cannot open the window: ") + SDL_GetError();
            SDL_Quit();
            return false;
        }
        sdl_started_ = true;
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
        // No wait for the screen's vertical blank: the machine's own
        // retraces pace the presents, and a present must not hold them up.
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (renderer_ && draws_without_gpu()) {
            // A render node, but OpenGL on the processor all the same.
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            return true;
        }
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

    // What changed since the last present, or everything after an expose,
    // a resize or the first showing.
    void draw() {
        if (!shown_ || image_width_ == 0) return;
        const bool whole = redraw_;
        if (whole) dirty_.assign(1, SDL_Rect{0, 0, image_width_, image_height_});
        redraw_ = false;
        if (dirty_.empty()) return;
        if (renderer_) present_texture(whole);
        else if (shared_) present_shared(whole);
        else present_surface(whole);
        flush_due_ = flush_due_ || (x_display_ && !shared_);
        dirty_.clear();
    }

    // No GPU: the changed rectangles, scaled by a whole factor, straight
    // into the window's pixels, and only they go to the screen.
    void present_surface(bool whole) {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface) return;
        if (image_stale_) {
            // Shown so far from the indices: converted afresh, and whole.
            const ConvertedPicture& kept = *converted_;
            for (size_t i = 0; i < image_.size(); ++i) image_[i] = kept.palette.entry[kept.pixels[i]];
            image_stale_ = false;
            whole = true;
            dirty_.assign(1, SDL_Rect{0, 0, image_width_, image_height_});
        }
        const SDL_Rect target = fit_picture(surface->w, surface->h, image_width_, image_height_);
        const int scale = target.w / image_width_;
        const SDL_PixelFormat* f = surface->format;
        if (scale < 1 || f->BytesPerPixel != 4 || f->Rmask != 0xFF0000u || f->Gmask != 0xFF00u || f->Bmask != 0xFFu) {
            present_converted(surface, target);
            return;
        }
        scale_ = scale;
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        if (whole && (target.w != surface->w || target.h != surface->h)) SDL_FillRect(surface, nullptr, 0);
        screen_areas_.clear();
        for (const SDL_Rect& changed : dirty_) {
            const SDL_Rect area{target.x + changed.x * scale, target.y + changed.y * scale, changed.w * scale,
                                changed.h * scale};
            auto* out = static_cast<uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(area.y) * surface->pitch +
                        static_cast<ptrdiff_t>(area.x) * 4;
            scale_into(image_.data(), image_width_, changed, scale, out, surface->pitch);
            screen_areas_.push_back(area);
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        if (whole) SDL_UpdateWindowSurface(window_);
        else SDL_UpdateWindowSurfaceRects(window_, screen_areas_.data(), static_cast<int>(screen_areas_.size()));
    }

    // On X: the changed rectangles, scaled by a whole factor, into memory
    // the server shares, and put from there. The window's borders around
    // the picture are cleared when it is drawn whole.
    void present_shared(bool whole) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        const SDL_Rect target = fit_picture(w, h, image_width_, image_height_);
        const int scale = target.w / image_width_;
        if (scale < 1) {
            // Smaller than the picture: SDL scales it down.
            present_surface(true);
            shared_width_ = 0;
            return;
        }
        int pitch = 0;
        uint32_t* pixels = shared_->pixels(target.w, target.h, &pitch);
        if (!pixels) {
            // The server cannot map our memory, or none at this size: SDL's
            // surface from now on.
            shared_->close();
            shared_.reset();
            present_surface(true);
            return;
        }
        if (target.w != shared_width_ || target.h != shared_height_) {
            // A new image holds nothing yet.
            whole = true;
            dirty_.assign(1, SDL_Rect{0, 0, image_width_, image_height_});
            shared_width_ = target.w, shared_height_ = target.h;
        }
        scale_ = scale;
        shared_areas_.clear();
        for (const SDL_Rect& changed : dirty_) {
            const ChangedArea area{changed.x * scale, changed.y * scale, changed.w * scale, changed.h * scale};
            uint32_t* to = pixels + static_cast<ptrdiff_t>(area.top) * pitch + area.left;
            if (settings_.composer)
                scale_into(image_.data(), image_width_, changed, scale, reinterpret_cast<uint8_t*>(to), pitch * 4);
            else
                scale_indices_into(converted_->pixels, converted_->palette.entry, image_width_, changed, scale, to,
                                   pitch);
            shared_areas_.push_back(area);
        }
        if (whole) {
            shared_->clear(0, 0, w, target.y);
            shared_->clear(0, target.y + target.h, w, h - target.y - target.h);
            shared_->clear(0, target.y, target.x, target.h);
            shared_->clear(target.x + target.w, target.y, w - target.x - target.w, target.h);
        }
        shared_->put(shared_areas_.data(), static_cast<int>(shared_areas_.size()), target.x, target.y);
    }

    // A window surface of another pixel format, or smaller than the
    // picture: SDL converts and scales, the whole picture at a time.
    void present_converted(SDL_Surface* surface, const SDL_Rect& target) {
        SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(image_.data(), image_width_, image_height_, 32,
                                                                  image_width_ * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!picture) return;
        scale_ = std::max(target.w / image_width_, 1);
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_Rect to = target;
        SDL_BlitScaled(picture, nullptr, surface, &to);
        SDL_FreeSurface(picture);
        SDL_UpdateWindowSurface(window_);
    }

    // With a GPU: the changed rectangles into the texture, which the GPU
    // scales; the window is cleared only where the picture leaves a border.
    void present_texture(bool whole) {
        if (!texture_ || texture_width_ != image_width_ || texture_height_ != image_height_) {
            if (texture_) SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, image_width_,
                                         image_height_);
            texture_width_ = image_width_, texture_height_ = image_height_;
            if (!texture_) return;
            whole = true;
        }
        if (whole) dirty_.assign(1, SDL_Rect{0, 0, image_width_, image_height_});
        for (const SDL_Rect& rect : dirty_)
            SDL_UpdateTexture(texture_, &rect, &image_[static_cast<size_t>(rect.y) * image_width_ + rect.x],
                              image_width_ * 4);
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        const SDL_Rect target = fit_picture(w, h, texture_width_, texture_height_);
        scale_ = std::max(target.w / texture_width_, 1);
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

    // Everything the desktop sent: keys and closes are kept for the
    // machine, a window to draw again is drawn at the next wait.
    void take_events() {
        last_pump_ns_ = monotonic_ns();
        flush_due_ = x_display_ != nullptr;
        bool skip_text = false;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            switch (event.type) {
                case SDL_QUIT: closed_ = true; break;
                case SDL_WINDOWEVENT:
                    if (event.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
                    if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                        event.window.event == SDL_WINDOWEVENT_EXPOSED)
                        redraw_ = true;
                    break;
                case SDL_KEYDOWN: {
                    // A host key held down acts once, and the text its letter
                    // would type is not the program's either.
                    const HostKey key = pc_keys_of_key(event.key.keysym, &keys_);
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
                    host_keys_.push_back(key);
                    break;
                }
                case SDL_TEXTINPUT:
                    if (!skip_text) pc_keys_of_text(event.text.text, &keys_);
                    skip_text = false;
                    break;
                default: break;
            }
        }
    }

    const DisplaySettings settings_;
    ::Display* x_display_ = nullptr;  // nullptr when SDL is not on X11
    int x_fd_ = -1;                   // its connection
    std::unique_ptr<SharedImage> shared_;  // nullptr when the server shares no memory, or with a GPU
    int shared_width_ = 0, shared_height_ = 0;
    std::vector<ChangedArea> shared_areas_;
    bool sdl_started_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int texture_width_ = 0, texture_height_ = 0;
    bool shown_ = false;   // the program entered graphics and the window is mapped
    bool redraw_ = false;  // the whole window is to be drawn again
    bool paused_ = false;  // as the Alt+Pause presses so far have left it
    bool closed_ = false;
    int64_t last_pump_ns_ = 0;
    bool flush_due_ = false;  // Xlib may hold requests not yet sent

    const Picture* last_picture_ = nullptr;  // the machine's, alive as long as the run
    std::vector<uint32_t> composed_;
    std::unique_ptr<ConvertedPicture> converted_ = std::make_unique<ConvertedPicture>();
    std::vector<uint32_t> image_;  // what the window shows, unscaled
    bool image_stale_ = false;     // image_ left behind while the shared image drew from the indices
    int image_width_ = 0, image_height_ = 0;
    std::vector<SDL_Rect> dirty_;         // what changed in image since the last present
    std::vector<SDL_Rect> screen_areas_;  // the same in the window, scaled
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
