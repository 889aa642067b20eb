// The terminal display: the alternate screen, the cursor hidden, raw keys,
// and the picture in half-block cells. Output the terminal cannot take at
// once stays pending; while some is pending, new pictures are not drawn but
// owed, and the last one is drawn once the terminal has taken the rest, so
// that the terminal shows the present and not a backlog.
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "emu/clock.h"
#include "emu/machine.h"
#include "platform/display/picture_rgba.h"
#include "platform/display/run_identity.h"
#include "platform/display/table.h"
#include "platform/display/terminal/terminal.h"

namespace host {

namespace {

// The terminal was resized since its size was last read. Set at the start,
// so that the first picture reads it.
volatile sig_atomic_t size_changed = 1;
void on_window_change(int) { size_changed = 1; }

// How often keys are looked for when no wait has seen them come: a run in
// virtual time never waits.
constexpr int64_t read_interval_ns = 50000000;

// Blocking write of a short text; safe in a signal handler.
void write_all(int fd, const char* text, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, text, size);
        if (n > 0) {
            text += n, size -= static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            return;
        }
    }
}

class TerminalDisplay final : public Display {
public:
    explicit TerminalDisplay(TerminalColours colours)
        : input_(isatty(in_fd) != 0), mono_(colours == TerminalColours::mono), writer_(colours) {}
    ~TerminalDisplay() override {
        if (keys_ready_ >= 0) close(keys_ready_);
    }

    void begin_graphics() override {
        if (active_) return;
        if (input_ && tcgetattr(in_fd, &saved_mode_) == 0) {
            termios raw = saved_mode_;
            // Keys as they are typed, without echo; Ctrl+C still interrupts,
            // Ctrl+Z is a key (a suspended run would leave the screen as is).
            // Output goes out as written: the picture has no line ends to
            // translate, and the terminal driver then passes it on without
            // looking at each byte.
            raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
            raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
            raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
            raw.c_cc[VMIN] = 0;
            raw.c_cc[VTIME] = 0;
            raw.c_cc[VSUSP] = _POSIX_VDISABLE;
            mode_saved_ = tcsetattr(in_fd, TCSANOW, &raw) == 0;
        }
        // A terminal without colour may know no more than placing the cursor.
        static const char enter[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J", enter_mono[] = "\x1b[2J";
        if (mono_) write_all(out_fd, enter_mono, sizeof enter_mono - 1);
        else write_all(out_fd, enter, sizeof enter - 1);
        saved_flags_ = fcntl(out_fd, F_GETFL);
        if (saved_flags_ >= 0) fcntl(out_fd, F_SETFL, saved_flags_ | O_NONBLOCK);
        // The size is read again only when the terminal says it changed.
        struct sigaction on_change {};
        on_change.sa_handler = on_window_change;
        on_change.sa_flags = SA_RESTART;
        sigemptyset(&on_change.sa_mask);
        size_changed = 1;
        winch_saved_ = sigaction(SIGWINCH, &on_change, &saved_winch_) == 0;
        // The wait for keys between pictures: the terminal is registered
        // once, not looked at by every wait.
        if (input_ && keys_ready_ < 0) {
            keys_ready_ = epoll_create1(EPOLL_CLOEXEC);
            epoll_event keys{};
            keys.events = EPOLLIN;
            if (keys_ready_ >= 0 && epoll_ctl(keys_ready_, EPOLL_CTL_ADD, in_fd, &keys) != 0) {
                close(keys_ready_);
                keys_ready_ = -1;
            }
        }
        copy_ = IndexCopy{};  // nothing to draw again before the first picture
        changed_rows_.clear();
        palette_known_ = false;
        scaled_width_ = scaled_height_ = 0;
        writer_.reset(TerminalLayout{});
        active_ = 1;
    }

    void end_graphics() override {
        waiting_ = false;
        pending_.clear();
        pending_offset_ = 0;
        restore();
    }

    // What changed is taken now and shown when the machine next waits, so
    // that scaling it, turning it into cells and writing them falls in the
    // machine's idle time, not in the middle of its refresh.
    void present(const Picture& picture) override {
        show_waiting();  // what an earlier refresh left, in a run that never waits
        if (!active_) return;
        if (!palette_known_ || picture.dac_version != dac_version_) {
            uint32_t rgb[256];
            for (int i = 0; i < 256; ++i) {
                const uint8_t* c = picture.dac[i];
                rgb[i] = uint32_t{widen_dac(c[0])} << 16 | uint32_t{widen_dac(c[1])} << 8 | widen_dac(c[2]);
            }
            // A DAC written again with the colours it had changes nothing.
            if (!palette_known_ || std::memcmp(rgb, palette_, sizeof rgb) != 0) {
                std::memcpy(palette_, rgb, sizeof rgb);
                new_palette_ = true;
            }
            palette_known_ = true;
            dac_version_ = picture.dac_version;
        }
        copy_.take(picture, &changed_rows_);
        waiting_ = true;
    }

    bool takes_input() const override { return input_; }

    // Reads keys when a wait saw them come, else now and then.
    void pump_input() override {
        if (!input_ || !active_) return;
        const int64_t now = monotonic_ns();
        if (!keys_seen_ && now - last_read_ns_ < read_interval_ns) return;
        keys_seen_ = false;
        last_read_ns_ = now;
        uint8_t bytes[256];
        for (;;) {
            const ssize_t n = ::read(in_fd, bytes, sizeof bytes);
            if (n <= 0) break;
            keys_.clear();
            host_keys_.clear();
            decode_terminal_keys(bytes, static_cast<size_t>(n), &keys_, &host_keys_);
            for (char key : keys_) machine_push_key(static_cast<uint8_t>(key));
            for (HostKey key : host_keys_) {
                // The terminal has no scale but its own; where the file went
                // shows in the first row, standard error being this terminal.
                const std::string message = take_host_key(key, 1);
                if (message.empty()) continue;
                status_ = message;
                status_changed_ = true;
                if (!isatty(STDERR_FILENO)) std::fprintf(stderr, "dieroll: %s\n", message.c_str());
            }
        }
    }

    // Sleeps until the deadline or a key, feeding the terminal meanwhile and
    // drawing the picture it is owed, or the new size, once it has taken the
    // rest: a paused machine presents nothing more.
    void idle_until(int64_t deadline_ns) override {
        for (;;) {
            show_waiting();
            const int64_t left = deadline_ns - monotonic_ns();
            if (left <= 0) return;
            pollfd fds[2];
            nfds_t count = 0;
            if (input_ && active_) fds[count++] = pollfd{in_fd, POLLIN, 0};
            const bool output_waiting = active_ && pending_offset_ < pending_.size();
            if (output_waiting) fds[count++] = pollfd{out_fd, POLLOUT, 0};
            const timespec timeout{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
            if (keys_ready_ >= 0 && active_ && !output_waiting) {
                epoll_event event;
                const int ready = epoll_pwait2(keys_ready_, &event, 1, &timeout, nullptr);
                if (ready > 0) {
                    keys_seen_ = true;
                    return;
                }
                if (ready == 0) last_read_ns_ = deadline_ns;  // as for a read, below
                // A kernel without the call (ENOSYS) or a policy that refuses
                // it (EPERM, say) fails it at once, every time: ppoll from now on.
                if (ready < 0 && errno != EINTR) {
                    close(keys_ready_);
                    keys_ready_ = -1;
                }
                continue;
            }
            const int ready = ppoll(fds, count, &timeout, nullptr);
            if (ready < 0) continue;
            if (input_ && active_) {
                if (fds[0].revents & POLLIN) {
                    keys_seen_ = true;
                    return;
                }
                // A wait that watched for keys and saw none counts as a read.
                last_read_ns_ = monotonic_ns();
            }
            if (ready == 0) continue;
            if (output_waiting) {
                if (fds[count - 1].revents & (POLLERR | POLLHUP)) pending_offset_ = pending_.size();
                flush();
            }
        }
    }

    // Safe in a signal handler: only system calls and fixed texts.
    void restore() override {
        if (!active_) return;
        active_ = 0;
        if (winch_saved_) sigaction(SIGWINCH, &saved_winch_, nullptr);
        if (saved_flags_ >= 0) fcntl(out_fd, F_SETFL, saved_flags_);
        // CAN first: it ends an escape sequence that was cut off.
        static const char leave[] = "\x18\x1b[0m\x1b[?25h\x1b[?1049l", leave_mono[] = "\x18\x1b[2J\x1b[H";
        if (mono_) write_all(out_fd, leave_mono, sizeof leave_mono - 1);
        else write_all(out_fd, leave, sizeof leave - 1);
        if (mode_saved_) tcsetattr(in_fd, TCSANOW, &saved_mode_);
    }

private:
    static constexpr int in_fd = STDIN_FILENO, out_fd = STDOUT_FILENO;

    void show_waiting() {
        if (!waiting_ && !(size_changed && copy_.width() > 0)) return;
        waiting_ = false;
        show();
    }

    // What changed since the last picture the terminal took.
    void show() {
        if (!active_) return;
        flush();
        if (pending_offset_ < pending_.size()) {  // the terminal lags: draw this picture later
            waiting_ = true;
            return;
        }
        pending_.clear();
        pending_offset_ = 0;

        if (size_changed || !winch_saved_) {
            size_changed = 0;
            if (ioctl(out_fd, TIOCGWINSZ, &size_) != 0 || size_.ws_col == 0 || size_.ws_row == 0)
                size_.ws_col = 80, size_.ws_row = 24;
        }
        // The first row names the run; the picture has the rest.
        const int width = copy_.width(), height = copy_.height();
        TerminalLayout layout = terminal_layout(size_.ws_col, std::max(size_.ws_row - 1, 1), width, height);
        layout.rows += 1, layout.top += 1;
        const TerminalLayout& old = writer_.layout();
        const bool new_layout = layout.columns != old.columns || layout.rows != old.rows || layout.width != old.width ||
                                layout.height != old.height || width != scaled_width_ || height != scaled_height_;
        if (new_layout) {
            pending_.append(mono_ ? "\x1b[2J" : "\x1b[0m\x1b[2J");
            writer_.reset(layout);
            status_changed_ = true;
            scaler_.resize(width, height, layout.width, layout.height);
            scaled_width_ = width, scaled_height_ = height;
            cell_spans_.assign(static_cast<size_t>(layout.height / 2), ColumnSpan{0, 0});
        }
        if (status_changed_) write_status_line(layout.columns);
        // Only the target pixels over what changed are computed again.
        const bool everything = new_layout || new_palette_;
        if (new_palette_) scaler_.set_palette(palette_);
        new_palette_ = false;
        bool any = false;
        for (int y = 0; y < height; ++y) {
            ColumnSpan& span = changed_rows_[y];
            if (everything) scaler_.take_row(y, 0, width);
            else if (span.left < span.right) scaler_.take_row(y, span.left, span.right);
            any |= everything || span.left < span.right;
            span = ColumnSpan{width, 0};
        }
        if (!any) {
            flush();
            return;
        }
        const std::vector<ColumnSpan>& spans = scaler_.finish(copy_.row(0));
        // The cells over the pixels computed again: two pixel rows a cell.
        for (int r = 0; r < layout.height / 2; ++r) {
            const ColumnSpan upper = spans[2 * r], lower = spans[2 * r + 1];
            cell_spans_[r] = ColumnSpan{std::min(upper.left, lower.left), std::max(upper.right, lower.right)};
        }
        writer_.write(scaler_.pixels(), cell_spans_, &pending_);
        flush();
    }

    // The first row: the run's name, or the last message, cut to the width.
    void write_status_line(int columns) {
        std::string line = status_.empty() ? run_title() : status_;
        if (line.size() > static_cast<size_t>(columns)) line.resize(static_cast<size_t>(columns));
        pending_.append(mono_ ? "\x1b[1;1H" : "\x1b[0m\x1b[1;1H\x1b[2K");
        pending_.append(line);
        if (mono_) pending_.append(static_cast<size_t>(columns) - line.size(), ' ');
        writer_.forget_colours();
        status_changed_ = false;
    }

    void flush() {
        while (pending_offset_ < pending_.size()) {
            const ssize_t n = ::write(out_fd, pending_.data() + pending_offset_, pending_.size() - pending_offset_);
            if (n > 0) {
                pending_offset_ += static_cast<size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                // EAGAIN: later. Anything else: the terminal is gone.
                if (n < 0 && errno != EAGAIN) pending_offset_ = pending_.size();
                return;
            }
        }
    }

    const bool input_, mono_;
    volatile sig_atomic_t active_ = 0;
    termios saved_mode_{};
    bool mode_saved_ = false;
    int saved_flags_ = -1;
    struct sigaction saved_winch_ {};
    bool winch_saved_ = false;
    winsize size_{};
    bool keys_seen_ = true;  // keys may wait: read at the first look
    int keys_ready_ = -1;    // an epoll of the keys, or -1
    int64_t last_read_ns_ = 0;

    IndexCopy copy_;
    std::vector<ColumnSpan> changed_rows_;  // per row of copy_: what changed since the terminal last took it
    uint32_t palette_[256] = {};           // 0xRRGGBB
    uint32_t dac_version_ = 0;
    bool palette_known_ = false, new_palette_ = false;
    AreaScaler scaler_;
    int scaled_width_ = 0, scaled_height_ = 0;  // the source size the scaler was sized for
    std::vector<ColumnSpan> cell_spans_;
    CellWriter writer_;
    std::string pending_, keys_, status_;
    std::vector<HostKey> host_keys_;
    bool status_changed_ = true;
    bool waiting_ = false;  // a picture came that the terminal has not taken yet
    size_t pending_offset_ = 0;
};

}  // namespace

std::unique_ptr<Display> open_terminal_display(const DisplaySettings& settings, std::string* error) {
    if (!isatty(STDOUT_FILENO)) {
        *error = "the terminal display needs standard output to be a terminal";
        return nullptr;
    }
    TerminalColours colours;
    if (!choose_terminal_colours(std::getenv("TERM"), std::getenv("COLORTERM"), std::getenv("NO_COLOR"),
                                 settings.terminal_colours, &colours, error))
        return nullptr;
    return std::make_unique<TerminalDisplay>(colours);
}

}  // namespace host
