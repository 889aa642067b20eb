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
#include "platform/record/output_file.h"

namespace host {

namespace {

struct Frame {
    std::vector<uint8_t> pixels;  // screen size
    uint8_t dac[256][3];
    int64_t time_ns;
};

class GifRecorder final : public FrameListener {
public:
    GifRecorder(GifFileType* gif, std::unique_ptr<OutputFile> output, int every, int scale)
        : gif_(gif), output_(std::move(output)), path_(quoted(output_->target())), every_(every), scale_(scale) {}

    ~GifRecorder() override {
        int code = 0;
        if (gif_) EGifCloseFile(gif_, &code);
    }

    void refresh(const Picture& picture, int64_t time_ns) override {
        if (refreshes_++ % every_ != 0 || !gif_) return;
        const BeamTiming timing = beam_timing();
        refresh_ns_ = static_cast<int64_t>(static_cast<uint64_t>(timing.line_dots) * timing.frame_lines * 1000000u /
                                           timing.dot_clock_khz);
        last_recorded_ns_ = time_ns;
        if (width_ == 0) start(picture, time_ns);
        // The picture, scaled, and cut or padded to the size the recording
        // started with.
        next_.pixels.assign(static_cast<size_t>(width_) * height_, 0);
        const int w = std::min(width_ / scale_, picture.width), h = std::min(height_ / scale_, picture.height);
        for (int y = 0; y < h; ++y) {
            uint8_t* row = &next_.pixels[static_cast<size_t>(y) * scale_ * width_];
            const uint8_t* in = &picture.pixels[y * picture.width];
            if (scale_ == 1) {
                std::memcpy(row, in, w);
                continue;
            }
            for (int x = 0; x < w; ++x) std::memset(row + x * scale_, in[x], scale_);
            for (int copy = 1; copy < scale_; ++copy) std::memcpy(row + copy * width_, row, width_);
        }
        std::memcpy(next_.dac, picture.dac, sizeof next_.dac);
        next_.time_ns = time_ns;
        if (has_pending_ && looks_the_same(next_, pending_)) return;
        if (has_pending_) write_pending(next_.time_ns);
        std::swap(pending_, next_);
        has_pending_ = true;
    }

    bool reads_frame_pictures() const override { return false; }

    bool finish(std::string* error) override {
        // The last picture taken stays for its share of refreshes.
        if (gif_ && has_pending_) write_pending(last_recorded_ns_ + refresh_ns_ * every_);
        int code = 0;
        if (gif_ && EGifCloseFile(gif_, &code) != GIF_OK && failure_.empty())
            failure_ = std::string("cannot write the recording ") + path_ + ": " + GifErrorString(code);
        gif_ = nullptr;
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
        int code = 0;
        if (gif_) EGifCloseFile(gif_, &code);
        gif_ = nullptr;
        output_->discard();
    }

private:
    // Whether every pixel has the same colour in both: other indices of
    // the same colour, or a palette change elsewhere, are not seen.
    static bool looks_the_same(const Frame& a, const Frame& b) {
        const bool same_dac = std::memcmp(a.dac, b.dac, sizeof a.dac) == 0;
        if (same_dac && a.pixels == b.pixels) return true;
        for (size_t i = 0; i < a.pixels.size(); ++i) {
            const uint8_t p = a.pixels[i], q = b.pixels[i];
            if (p == q && same_dac) continue;
            if (std::memcmp(a.dac[p], b.dac[q], 3) != 0) return false;
        }
        return true;
    }

    void start(const Picture& picture, int64_t time_ns) {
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
        int left = 0, top = 0, right = width_, bottom = height_;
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

        GifColorType colours[256];
        for (int i = 0; i < 256; ++i)
            colours[i] = GifColorType{widen_dac(pending_.dac[i][0]), widen_dac(pending_.dac[i][1]),
                                      widen_dac(pending_.dac[i][2])};
        ColorMapObject* map = GifMakeMapObject(256, colours);
        bool ok = map && EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
                  EGifPutImageDesc(gif_, left, top, right - left, bottom - top, false, map) == GIF_OK;
        for (int y = top; ok && y < bottom; ++y)
            ok = EGifPutLine(gif_, &pending_.pixels[static_cast<size_t>(y) * width_ + left], right - left) == GIF_OK;
        GifFreeMapObject(map);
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
        const auto row_equal = [&](int y) { return std::memcmp(a + y * width_, b + y * width_, width_) == 0; };
        while (*top < *bottom && row_equal(*top)) ++*top;
        while (*bottom > *top && row_equal(*bottom - 1)) --*bottom;
        int first = width_, last = 0;
        for (int y = *top; y < *bottom; ++y) {
            const uint8_t* p = a + y * width_;
            const uint8_t* q = b + y * width_;
            int x = 0;
            while (x < first && p[x] == q[x]) ++x;
            first = std::min(first, x);
            x = width_;
            while (x > last && p[x - 1] == q[x - 1]) --x;
            last = std::max(last, x);
        }
        *left = first, *right = last;
    }

    void fail() {
        failure_ = std::string("cannot write the recording ") + path_ + ": " + GifErrorString(gif_->Error);
        int code = 0;
        EGifCloseFile(gif_, &code);
        gif_ = nullptr;
    }

    GifFileType* gif_;
    std::unique_ptr<OutputFile> output_;
    std::string path_;  // quoted, for messages
    std::string failure_;
    const int every_, scale_;  // every scale_ x scale_ pixels of the recording are one of the picture
    uint64_t refreshes_ = 0;
    int64_t last_recorded_ns_ = 0, refresh_ns_ = 0, origin_ns_ = 0;
    int width_ = 0, height_ = 0;
    Frame next_{}, pending_{}, written_{};
    bool has_pending_ = false, has_written_ = false;
};

}  // namespace

std::unique_ptr<FrameListener> make_gif_recorder(const std::string& path, int every, int scale, std::string* error) {
    // Opened here rather than by giflib, which would make the file readable
    // by its owner only; this way the user's umask decides, as for any file.
    auto output = std::make_unique<OutputFile>();
    const int fd = output->open(path, error);
    if (fd < 0) return nullptr;
    int code = 0;
    GifFileType* gif = EGifOpenFileHandle(fd, &code);
    if (!gif) {
        close(fd);
        *error = "cannot write the recording " + quoted(path) + ": " + GifErrorString(code);
        return nullptr;
    }
    return std::make_unique<GifRecorder>(gif, std::move(output), every, scale);
}

}  // namespace host
