#include "web/page.h"

#include <emscripten.h>

#include <algorithm>
#include <vector>

#include "emu/machine.h"
#include "platform/display/picture_rgba.h"
#include "platform/study/study_view.h"

namespace web {

namespace {

EM_JS(int, page_present, (), { return Module.dieroll ? 1 : 0; });

// The page keeps the band of rows changed since it last drew and draws it
// at its next animation frame.
EM_JS(void, page_picture_changed, (const uint32_t* image, int width, int height, int first, int end),
      { Module.dieroll.pictureChanged(image, width, height, first, end); });

// Resolves at the page's next animation frame, once the page has drawn.
EM_ASYNC_JS(void, page_next_frame, (), { await Module.dieroll.nextFrame(); });

// The next keystroke byte the page has queued, or -1.
EM_JS(int, page_next_key, (), { return Module.dieroll.nextKey(); });

// Whether the page shows the study view, and the study image (RGBA bytes,
// whole) for it.
EM_JS(int, page_study_shown, (), { return Module.dieroll.studyShown() ? 1 : 0; });
EM_JS(void, page_study_changed, (const uint32_t* image, int width, int height),
      { Module.dieroll.studyChanged(image, width, height); });

EM_JS(void, page_ended, (int status), { Module.dieroll.ended(status); });

class PageDisplay final : public host::Display {
public:
    PageDisplay() : shown_(std::make_unique<host::ConvertedPicture>()) {
        shown_->palette.order = host::PixelOrder::rgba_bytes;
    }

    // Text mode is not drawn. The picture stays as the program left it: a
    // DAC write shows at once on the PC, so the palette's last changes (the
    // end of the fade) must not wait for a refresh that text mode never makes.
    void end_graphics() override {
        if (!last_) last_ = std::make_unique<host::Picture>();
        host::capture_picture(last_.get());
        show(*last_);
        present_study(*last_, false);
    }

    void present(const host::Picture& picture) override {
        show(picture);
        present_study(picture, true);
    }

    void pump_input() override {
        for (int byte; (byte = page_next_key()) >= 0;) host::machine_push_key(static_cast<uint8_t>(byte));
    }

private:
    void show(const host::Picture& picture) {
        if (width_ != picture.width || height_ != picture.height) {
            image_.assign(static_cast<size_t>(picture.width) * picture.height, 0);
            width_ = picture.width, height_ = picture.height;
            shown_->width = shown_->height = 0;
        }
        const host::RowBand band = host::convert_changes(picture, shown_.get(), image_.data(), width_);
        if (!band.empty()) page_picture_changed(image_.data(), width_, height_, band.first, band.end);
    }

    // The study view follows every refresh, shown or not, so that its
    // counters and the DAC's flashes are right when the page shows it.
    // refresh: false for the last picture drawn again at the end, which is
    // rendered even while hidden, for the page to show if asked after the run.
    void present_study(const host::Picture& picture, bool refresh) {
        if (refresh) study_.note_refresh();
        if (refresh && !page_study_shown()) return;
        study_image_.resize(static_cast<size_t>(host::study_width) * host::study_height);
        study_.render(picture, true, {"Alt+Shift+S or the Study button hides this"}, study_image_.data());
        // 0xAARRGGBB to the canvas's R, G, B, A bytes.
        for (uint32_t& p : study_image_) p = (p & 0xFF00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
        page_study_changed(study_image_.data(), host::study_width, host::study_height);
    }

    host::StudyView study_;
    std::vector<uint32_t> study_image_;
    std::unique_ptr<host::ConvertedPicture> shown_;
    std::unique_ptr<host::Picture> last_;
    std::vector<uint32_t> image_;
    int width_ = 0, height_ = 0;
};

class PageClock final : public host::Clock {
public:
    int64_t now_ns() override { return now_; }

    void wait_until(int64_t time_ns, host::Display*) override {
        now_ = std::max(now_, time_ns);
        // Behind by much (a hidden tab gets no frames): the lost time is
        // dropped rather than run through flat out.
        if (now_ - real_ns() < -max_behind_ns) origin_ = host::monotonic_ns() - now_;
        while (now_ - real_ns() > max_ahead_ns) page_next_frame();
    }

    void take_out(int64_t real_ns) override { origin_ += real_ns; }

private:
    static constexpr int64_t max_ahead_ns = 16000000;  // about one refresh
    static constexpr int64_t max_behind_ns = 250000000;

    int64_t real_ns() const { return host::monotonic_ns() - origin_; }

    int64_t now_ = 0;
    int64_t origin_ = host::monotonic_ns();
};

}  // namespace

bool in_page() { return page_present() != 0; }

std::unique_ptr<host::Display> open_page_display(const host::DisplaySettings&, std::string*) {
    return std::make_unique<PageDisplay>();
}

std::unique_ptr<host::Clock> make_page_clock() { return std::make_unique<PageClock>(); }

void page_run_ended(int status) { page_ended(status); }

}  // namespace web
