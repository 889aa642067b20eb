/*
 * Two frame listeners that put the study view into files: one draws a PNG for each frame shown,
 * the other writes a line of text. Each keeps a StudyView of its own, which must hear of the
 * refreshes as they come, since the picture or text is taken from it when a frame is shown.
 * Failures surface late: the dumper holds its error until finish, and the log is committed there
 * or discarded on abandon.
 */
#include "platform/study/study_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#if DIEROLL_HAVE_PNG
#include "platform/record/png/png_dump.h"
#endif
#include "platform/record/output_file.h"
#include "platform/study/study_view.h"

namespace host {

namespace {

#if DIEROLL_HAVE_PNG
class StudyDumper final : public FrameListener {
public:
    explicit StudyDumper(std::string dir) : dir_(std::move(dir)), pixels_(study_width * study_height) {}

    void refresh(const Picture&, int64_t) override { view_.note_refresh(); }
    // Only the refresh pictures are declined: frame_shown draws from the picture it is given.
    bool reads_refresh_pictures() const override { return false; }

    void frame_shown(const Picture& picture, uint64_t frame) override {
        // After a failed write no further frame is tried, so finish reports the first error and
        // not a later one.
        if (!error_.empty()) return;
        view_.render(picture, true, {}, pixels_.data());
        char name[32];
        // Frame 42 gives /study-000042.png. A longer number widens the name, and even 20 digits
        // fit: 7 + 20 + 4 characters and the ending zero make 32.
        std::snprintf(name, sizeof name, "/study-%06llu.png", static_cast<unsigned long long>(frame));
        write_rgb_png(dir_ + name, pixels_.data(), study_width, study_height, &error_);
    }

    bool finish(std::string* error) override {
        *error = error_;
        return error_.empty();
    }

private:
    std::string dir_;
    StudyView view_;
    std::vector<uint32_t> pixels_;
    std::string error_;
};

#endif

class StudyLog final : public FrameListener {
public:
    explicit StudyLog(std::unique_ptr<OutputStream> output) : output_(std::move(output)) {}

    void refresh(const Picture&, int64_t) override { view_.note_refresh(); }
    bool reads_refresh_pictures() const override { return false; }
    bool reads_frame_pictures() const override { return false; }

    void frame_shown(const Picture&, uint64_t) override {
        std::string line;
        // The separator goes in only once the line has text, so parts a and b give "a | b".
        for (const std::string& part : view_.text_lines()) line += (line.empty() ? "" : " | ") + part;
        std::fprintf(output_->file(), "%s\n", line.c_str());
    }

    bool finish(std::string* error) override { return output_->commit(error); }
    void abandon() override { output_->discard(); }

private:
    std::unique_ptr<OutputStream> output_;
    StudyView view_;
};

}  // namespace

#if DIEROLL_HAVE_PNG
std::unique_ptr<FrameListener> make_study_dumper(const std::string& dir) { return std::make_unique<StudyDumper>(dir); }
#endif

std::unique_ptr<FrameListener> make_study_log(const std::string& path, std::string* error) {
    // The stream's buffering must be set before anything is written to it, so that is done here,
    // before the listener takes ownership.
    auto output = std::make_unique<OutputStream>();
    if (!output->open(path, "the study log", "w", error)) return nullptr;
    // A line as soon as its frame is shown, for whoever follows the file.
    std::setvbuf(output->file(), nullptr, _IOLBF, 0);
    return std::make_unique<StudyLog>(std::move(output));
}

}  // namespace host
