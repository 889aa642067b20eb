// The terminal display: the alternate screen, the cursor hidden, raw keys,
// and the picture in half-block cells. Output the terminal cannot take at
// once stays pending; while some is pending, new pictures are not drawn but
// owed, and the last one is drawn once the terminal has taken the rest, so
// that the terminal shows the present and not a backlog.
#include <fcntl.h>
#include <poll.h>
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

    void begin_graphics() override {
        if (active_) return;
        if (input_ && tcgetattr(in_fd, &saved_mode_) == 0) {
            termios raw = saved_mode_;
            // Keys as they are typed, without echo; Ctrl+C still interrupts,
            // Ctrl+Z is a key (a suspended run would leave the screen as is).
            raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
            raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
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
        shown_->width = shown_->height = 0;
        image_width_ = image_height_ = 0;  // nothing to draw again before the first picture
        writer_.reset(TerminalLayout{});
        active_ = 1;
    }

    void end_graphics() override {
        waiting_ = false;
        pending_.clear();
        pending_offset_ = 0;
        restore();
    }

    // What changed is converted now and shown when the machine next waits,
    // so that scaling it, turning it into cells and writing them falls in the
    // machine's idle time, not in the middle of its refresh.
    void present(const Picture& picture) override {
        show_waiting();  // what an earlier refresh left, in a run that never waits
        if (!active_) return;
        if (image_.size() != static_cast<size_t>(picture.width) * picture.height) {
            image_.assign(static_cast<size_t>(picture.width) * picture.height, 0);
            shown_->width = shown_->height = 0;
        }
        ColumnSpan columns;
        const RowBand band = convert_changes(picture, shown_.get(), image_.data(), picture.width, &columns);
        if (!band.empty() && changed_.empty()) {
            changed_ = band, changed_columns_ = columns;
        } else if (!band.empty()) {
            changed_ = RowBand{std::min(changed_.first, band.first), std::max(changed_.end, band.end)};
            changed_columns_ = ColumnSpan{std::min(changed_columns_.left, columns.left),
                                          std::max(changed_columns_.right, columns.right)};
        }
        image_width_ = picture.width, image_height_ = picture.height;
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
            if (ppoll(fds, count, &timeout, nullptr) <= 0) continue;
            if (input_ && active_ && (fds[0].revents & POLLIN)) {
                keys_seen_ = true;
                return;
            }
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
        if (!waiting_ && !(size_changed && image_width_ > 0)) return;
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
        TerminalLayout layout =
            terminal_layout(size_.ws_col, std::max(size_.ws_row - 1, 1), image_width_, image_height_);
        layout.rows += 1, layout.top += 1;
        const TerminalLayout& old = writer_.layout();
        const bool new_layout = layout.columns != old.columns || layout.rows != old.rows || layout.width != old.width ||
                                layout.height != old.height;
        const RowBand band = changed_;
        const ColumnSpan columns = changed_columns_;
        changed_ = RowBand{0, 0};
        if (band.empty() && !new_layout && !status_changed_) return;
        if (new_layout) {
            pending_.append(mono_ ? "\x1b[2J" : "\x1b[0m\x1b[2J");
            writer_.reset(layout);
            status_changed_ = true;
        }
        if (status_changed_) write_status_line(layout.columns);
        // Only the cells over what changed are computed again.
        const size_t scaled_size = static_cast<size_t>(layout.width) * layout.height;
        RowBand rows{0, layout.height};
        ColumnSpan cell_columns{0, layout.width};
        if (new_layout || scaled_.size() != scaled_size || (band.first == 0 && band.end == image_height_)) {
            scaled_.resize(scaled_size);
            cells_.resize(scaled_size / 2);
            scaler_.scale(image_.data(), image_width_, image_height_, scaled_.data(), layout.width, layout.height);
        } else if (!band.empty()) {
            cell_columns = columns;
            rows = scaler_.scale_changes(image_.data(), image_width_, image_height_, scaled_.data(), layout.width,
                                         layout.height, band, &cell_columns);
        } else {
            rows = RowBand{0, 0};
        }
        // The cells over the pixels computed again: two pixel rows a cell.
        const RowBand cell_rows{rows.first / 2, (rows.end + 1) / 2};
        for (int r = cell_rows.first; r < cell_rows.end; ++r)
            for (int c = cell_columns.left; c < cell_columns.right; ++c)
                cells_[static_cast<size_t>(r) * layout.width + c] =
                    TerminalCell{scaled_[(2 * r) * layout.width + c], scaled_[(2 * r + 1) * layout.width + c]};
        writer_.write(cells_, cell_rows, cell_columns, &pending_);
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
    int64_t last_read_ns_ = 0;

    std::unique_ptr<ConvertedPicture> shown_ = std::make_unique<ConvertedPicture>();
    std::vector<uint32_t> image_, scaled_;
    std::vector<TerminalCell> cells_;
    AreaScaler scaler_;
    CellWriter writer_;
    std::string pending_, keys_, status_;
    std::vector<HostKey> host_keys_;
    bool status_changed_ = true;
    int image_width_ = 0, image_height_ = 0;
    RowBand changed_{0, 0};        // what changed in image since the terminal last took it
    ColumnSpan changed_columns_{};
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
