// The recording holds back one picture: its delay is known only when the
// next different picture comes. Equal pictures in a row make one frame with
// the sum of their delays. A frame whose palette is the one of the frame
// before is stored as the rectangle of pixels that changed; any other frame
// is stored whole, with its own palette, so that nothing is lost.
#include "platform/record/gif/gif_recorder.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/quote.h"
#include "platform/record/bytes.h"
#include "platform/record/gif/gif_lzw.h"
#include "platform/record/output_file.h"

namespace host {

namespace {

struct Frame {
    std::vector<uint8_t> pixels;  // screen size
    std::vector<uint64_t> stamps;  // of the capture, for each row; 0: not known
    uint8_t dac[256][3];
    int64_t time_ns;
};

// Rows stamped alike by the capture hold the same pixels.
bool same_stamp(uint64_t a, uint64_t b) { return a != 0 && a == b; }

class GifRecorder final : public FrameListener {
public:
    GifRecorder(std::unique_ptr<OutputFile> output, int fd, int every, int scale)
        : output_(std::move(output)), fd_(fd), path_(quoted(output_->target())), every_(every), scale_(scale) {}

    ~GifRecorder() override { close_file(); }

    // giflib writes the header, the extensions and the trailer through
    // write_out in small pieces; they gather in out_ with the frames encoded
    // here and go out in large writes.
    bool open(std::string* error) {
        int code = 0;
        gif_ = EGifOpen(this, write_out, &code);
        if (gif_) return true;
        *error = "cannot write the recording " + path_ + ": " + GifErrorString(code);
        return false;
    }

    void refresh(const Picture& picture, int64_t time_ns) override {
        const bool read = reads_next_refresh();
        refreshes_++;
        if (!read) return;
        const BeamTiming timing = beam_timing();
        refresh_ns_ = static_cast<int64_t>(static_cast<uint64_t>(timing.line_dots) * timing.frame_lines * 1000000u /
                                           timing.dot_clock_khz);
        last_recorded_ns_ = time_ns;
        if (width_ == 0) start(picture, time_ns);
        // Most refreshes show what the last one did: compared in place,
        // and copied only when it is a new frame.
        if (has_pending_ && looks_the_same(picture, pending_)) return;
        if (has_pending_) write_pending(time_ns);
        take(picture, &pending_);
        pending_.time_ns = time_ns;
        has_pending_ = true;
    }

    bool reads_frame_pictures() const override { return false; }
    bool reads_next_refresh() const override { return gif_ && refreshes_ % every_ == 0; }

    bool finish(std::string* error) override {
        // The last picture taken stays for its share of refreshes.
        if (gif_ && has_pending_) write_pending(last_recorded_ns_ + refresh_ns_ * every_);
        int code = 0;
        const bool closed = !gif_ || EGifCloseFile(gif_, &code) == GIF_OK;
        gif_ = nullptr;
        flush();
        const bool file_closed = fd_ < 0 || close(fd_) == 0;
        const int close_errno = errno;
        fd_ = -1;
        if (failure_.empty() && (write_errno_ || !closed || !file_closed))
            failure_ = "cannot write the recording " + path_ + ": " +
                       (write_errno_ ? std::strerror(write_errno_)
                                     : !closed ? GifErrorString(code) : std::strerror(close_errno));
        // Nothing was shown (the program refused to start): no recording,
        // and an earlier one stays.
        if (width_ == 0 || !failure_.empty()) {
            output_->discard();
            *error = failure_;
            return failure_.empty();
        }
        return output_->commit(error);
    }

    void abandon() override {
        close_file();
        output_->discard();
    }

private:
    static int write_out(GifFileType* gif, const GifByteType* data, int size) {
        auto* self = static_cast<GifRecorder*>(gif->UserData);
        if (self->write_errno_) return 0;
        self->out_.insert(self->out_.end(), data, data + size);
        if (self->out_.size() >= 65536) self->flush();
        return self->write_errno_ ? 0 : size;
    }

    void flush() {
        if (fd_ >= 0 && !write_errno_ && !write_all(fd_, out_.data(), out_.size())) write_errno_ = errno;
        out_.clear();
    }

    void close_file() {
        int code = 0;
        if (gif_) EGifCloseFile(gif_, &code);
        gif_ = nullptr;
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

    // The picture cut or padded to the size the recording started with,
    // unscaled.
    void take(const Picture& picture, Frame* frame) const {
        const int w = std::min(columns_, picture.width), h = std::min(rows_, picture.height);
        const bool whole = w == columns_ && h == rows_;
        if (!whole || frame->pixels.empty()) {
            frame->pixels.assign(static_cast<size_t>(columns_) * rows_, 0);
            frame->stamps.assign(static_cast<size_t>(rows_), 0);
        }
        // A row this buffer already holds (a buffer comes back every other
        // frame) is not copied again.
        for (int y = 0; y < h; ++y) {
            const uint64_t stamp = whole ? picture.row_stamps[y] : 0;
            if (same_stamp(stamp, frame->stamps[y])) continue;
            std::memcpy(&frame->pixels[static_cast<size_t>(y) * columns_], &picture.pixels[y * picture.width], w);
            frame->stamps[y] = stamp;
        }
        std::memcpy(frame->dac, picture.dac, sizeof frame->dac);
    }

    // Whether every pixel of the picture, as take() would make it, has the
    // colour it has in frame: other indices of the same colour, or a
    // palette change elsewhere, are not seen.
    bool looks_the_same(const Picture& picture, const Frame& frame) const {
        const int w = std::min(columns_, picture.width), h = std::min(rows_, picture.height);
        const bool same_dac = std::memcmp(picture.dac, frame.dac, sizeof frame.dac) == 0;
        uint32_t colour[256], frame_colour[256];
        bool changed[256];
        for (int i = 0; !same_dac && i < 256; ++i) {
            colour[i] = picture.dac[i][0] | picture.dac[i][1] << 8 | picture.dac[i][2] << 16;
            frame_colour[i] = frame.dac[i][0] | frame.dac[i][1] << 8 | frame.dac[i][2] << 16;
            changed[i] = colour[i] != frame_colour[i];
        }
        int y = 0;
        // The usual: the rows above what moved, passed over by their stamps alone.
        if (same_dac && w == columns_ && h == rows_)
            while (y < rows_ && same_stamp(picture.row_stamps[y], frame.stamps[y])) ++y;
        for (; y < rows_; ++y) {
            const uint8_t* p = y < h ? &picture.pixels[y * picture.width] : nullptr;
            const uint8_t* q = &frame.pixels[static_cast<size_t>(y) * columns_];
            const bool whole_row = p && w == columns_;
            const bool same_indices = whole_row && ((h == rows_ && same_stamp(picture.row_stamps[y], frame.stamps[y])) ||
                                                    std::memcmp(p, q, columns_) == 0);
            if (same_indices && same_dac) continue;
            if (same_indices) {
                // The same indices through another palette (a fade, the
                // floor's colour): only the entries in use count, looked at
                // a run at a time.
                for (int x = 0; x < columns_; x += 1 + run_length(p + x + 1, p[x], columns_ - x - 1))
                    if (changed[p[x]]) return false;
                continue;
            }
            if (whole_row && same_dac) {
                // Colours looked at only where the indices differ.
                for (int x = same_length(p, q, columns_); x < columns_;
                     x += 1 + same_length(p + x + 1, q + x + 1, columns_ - x - 1))
                    if (std::memcmp(picture.dac[p[x]], frame.dac[q[x]], 3) != 0) return false;
                continue;
            }
            for (int x = 0; x < columns_; ++x) {
                const uint8_t a = p && x < w ? p[x] : 0;
                if (same_dac ? a != q[x] && std::memcmp(picture.dac[a], frame.dac[q[x]], 3) != 0
                             : colour[a] != frame_colour[q[x]])
                    return false;
            }
        }
        return true;
    }

    void start(const Picture& picture, int64_t time_ns) {
        columns_ = picture.width, rows_ = picture.height;
        width_ = picture.width * scale_, height_ = picture.height * scale_;
        origin_ns_ = time_ns;
        EGifSetGifVersion(gif_, true);
        bool ok = EGifPutScreenDesc(gif_, width_, height_, 8, 0, nullptr) == GIF_OK;
        // Play in a loop, as a recording of an endless show should.
        static const GifByteType loop[3] = {1, 0, 0};
        ok = ok && EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
             EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_OK &&
             EGifPutExtensionBlock(gif_, 3, loop) == GIF_OK && EGifPutExtensionTrailer(gif_) == GIF_OK;
        if (!ok) fail();
    }

    // Centiseconds since the first frame, rounded: delays add up exactly.
    int64_t centiseconds(int64_t time_ns) const { return (time_ns - origin_ns_ + 5000000) / 10000000; }

    void write_pending(int64_t end_ns) {
        // In the picture's pixels; each is scale_ x scale_ of the recording.
        int left = 0, top = 0, right = columns_, bottom = rows_;
        if (has_written_ && std::memcmp(pending_.dac, written_.dac, sizeof pending_.dac) == 0)
            changed_area(&left, &top, &right, &bottom);
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime =
            static_cast<int>(std::clamp<int64_t>(centiseconds(end_ns) - centiseconds(pending_.time_ns), 1, 65535));
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);

        const int width = (right - left) * scale_, height = (bottom - top) * scale_;
        bool ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK;
        // The image itself is written here, giflib knowing nothing of it
        // (its own coder would clear a 32 KB table for each one): the
        // descriptor with a local table of 256 colours, then the codes, at
        // most 255 bytes to a block.
        const uint8_t descriptor[10] = {0x2C,
                                        static_cast<uint8_t>(left * scale_),
                                        static_cast<uint8_t>(left * scale_ >> 8),
                                        static_cast<uint8_t>(top * scale_),
                                        static_cast<uint8_t>(top * scale_ >> 8),
                                        static_cast<uint8_t>(width),
                                        static_cast<uint8_t>(width >> 8),
                                        static_cast<uint8_t>(height),
                                        static_cast<uint8_t>(height >> 8),
                                        0x80 | 7};
        out_.insert(out_.end(), descriptor, descriptor + 10);
        const size_t table = out_.size();
        out_.resize(table + 768);
        widen_palette(pending_.dac, &out_[table]);
        out_.push_back(8);  // the code size
        line_.resize(static_cast<size_t>(width));
        lzw_.start();
        const uint8_t* in = &pending_.pixels[static_cast<size_t>(top) * columns_ + left];
        if (scale_ == 1) {
            // The rows below may be read past a row's end, not written.
            lzw_.add(in, width, height, columns_, pending_.pixels.size() - static_cast<size_t>(in - pending_.pixels.data()));
        }
        for (int y = top; scale_ > 1 && y < bottom; ++y, in += columns_) {
            for (int x = 0; x < right - left; ++x) std::memset(&line_[x * scale_], in[x], scale_);
            lzw_.add(line_.data(), width, scale_, 0, width);
        }
        const size_t size = lzw_.finish();
        for (size_t at = 0; at < size; at += 255) {
            const size_t block = std::min<size_t>(255, size - at);
            out_.push_back(static_cast<uint8_t>(block));
            out_.insert(out_.end(), lzw_.data() + at, lzw_.data() + at + block);
        }
        out_.push_back(0);
        if (out_.size() >= 65536) flush();
        ok = ok && !write_errno_;
        if (!ok) return fail();
        std::swap(written_, pending_);
        has_written_ = true;
        has_pending_ = false;
    }

    // The smallest rectangle outside which pending_ equals written_. With
    // the same palette, pending_ differs from written_ in some pixel: equal
    // pictures were merged.
    void changed_area(int* left, int* top, int* right, int* bottom) const {
        const uint8_t* a = pending_.pixels.data();
        const uint8_t* b = written_.pixels.data();
        const size_t w = static_cast<size_t>(columns_);
        const auto same_row = [&](int y) {
            return same_stamp(pending_.stamps[y], written_.stamps[y]) || std::memcmp(a + y * w, b + y * w, w) == 0;
        };
        while (*top < *bottom && same_row(*top)) ++*top;
        while (*bottom > *top && same_row(*bottom - 1)) --*bottom;
        int first = columns_, last = 0;
        for (int y = *top; y < *bottom; ++y) {
            if (same_stamp(pending_.stamps[y], written_.stamps[y])) continue;
            const uint8_t* p = a + y * w;
            const uint8_t* q = b + y * w;
            // Both frames may be read on past a row's ends, into the rows
            // around it.
            const int after = static_cast<int>((rows_ - y) * w), before = static_cast<int>(y * w) + columns_;
            first = std::min(first, same_length(p, q, first, after));
            last = std::max(last, columns_ - same_suffix(p + last, q + last, columns_ - last, before - last));
        }
        *left = first, *right = last;
    }

    void fail() {
        failure_ = "cannot write the recording " + path_ + ": " +
                   (write_errno_ ? std::strerror(write_errno_) : GifErrorString(gif_->Error));
        int code = 0;
        EGifCloseFile(gif_, &code);
        gif_ = nullptr;
    }

    GifFileType* gif_ = nullptr;
    std::unique_ptr<OutputFile> output_;
    int fd_;
    std::vector<uint8_t> out_;  // written by giflib, not yet to the file
    int write_errno_ = 0;
    std::string path_;  // quoted, for messages
    std::string failure_;
    const int every_, scale_;  // every scale_ x scale_ pixels of the recording are one of the picture
    uint64_t refreshes_ = 0;
    int64_t last_recorded_ns_ = 0, refresh_ns_ = 0, origin_ns_ = 0;
    int width_ = 0, height_ = 0;      // of the recording
    int columns_ = 0, rows_ = 0;      // of the picture it started with
    std::vector<uint8_t> line_;       // a row of the recording, scaled
    LzwEncoder lzw_;
    Frame pending_{}, written_{};
    bool has_pending_ = false, has_written_ = false;
};

}  // namespace

std::unique_ptr<FrameListener> make_gif_recorder(const std::string& path, int every, int scale, std::string* error) {
    // Opened here rather than by giflib, which would make the file readable
    // by its owner only; this way the user's umask decides, as for any file.
    auto output = std::make_unique<OutputFile>();
    const int fd = output->open(path, error);
    if (fd < 0) return nullptr;
    auto recorder = std::make_unique<GifRecorder>(std::move(output), fd, every, scale);
    if (!recorder->open(error)) return nullptr;
    return recorder;
}

}  // namespace host
