// A whole run with the study view watching, as a process of its own: the
// frames are those of the run without it, the phase it reads off the
// program's state follows what the pictures show, and its panels at chosen
// frames are the pictures checked by eye.
//
// After a deliberate change of the panels, look at the new pictures and
// regenerate with: DIEROLL_UPDATE_GOLDEN=1 ./test_study --gtest_filter='StudyRun*'
#include <gtest/gtest.h>

// The study view is written with the frame dumps, which need libpng.
#if DIEROLL_HAVE_PNG
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "png_read.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> read_lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The palette indices of an 8-bit indexed PNG, row by row.
bool read_index_rows(FILE* file, std::vector<uint8_t>* pixels) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    const bool indexed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) == 8;
    if (indexed) {
        const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
        png_bytepp rows = png_get_rows(png, info);
        for (png_uint_32 y = 0; y < height; ++y) pixels->insert(pixels->end(), rows[y], rows[y] + width);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return indexed;
}

std::vector<uint8_t> read_indices(const fs::path& path) {
    std::vector<uint8_t> pixels;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        if (!read_index_rows(file, &pixels)) pixels.clear();
        std::fclose(file);
    }
    return pixels;
}

std::string phase_of(const std::string& line) {
    const size_t at = line.find("phase: ");
    if (at == std::string::npos) return "";
    const size_t end = line.find(" |", at);
    return line.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
}

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

constexpr int width = 320;
constexpr int label_y = 170 - 4 * 12;  // size 12

// The run of the label replay, with the study view's log and dumps.
class StudyRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new fs::path(fs::temp_directory_path() / ("dieroll-study-" + std::to_string(::getpid())));
        fs::remove_all(*dir_);
        fs::create_directories(*dir_);
        const std::string command =
            std::string(DIEROLL_BINARY) + " --display=none --seed 2 --press-after 1200 --study --study-log " +
            (*dir_ / "study.txt").string() + " --hash-frames " + (*dir_ / "hashes.txt").string() + " --dump " +
            dir_->string() + " 12 >/dev/null 2>&1 </dev/null";
        status_ = std::system(command.c_str());
        log_ = new std::vector<std::string>(read_lines(*dir_ / "study.txt"));
    }
    static void TearDownTestSuite() {
        fs::remove_all(*dir_);
        delete dir_;
        delete log_;
    }

    static std::vector<uint8_t> frame(size_t n) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06zu.png", n);
        return read_indices(*dir_ / name);
    }

    static fs::path* dir_;
    static std::vector<std::string>* log_;
    static int status_;
};

fs::path* StudyRunTest::dir_ = nullptr;
std::vector<std::string>* StudyRunTest::log_ = nullptr;
int StudyRunTest::status_ = -1;

TEST_F(StudyRunTest, ShowsTheFramesOfTheRunWithoutIt) {
    ASSERT_EQ(status_, 0);
    const std::vector<std::string> hashes = read_lines(*dir_ / "hashes.txt");
    const std::vector<std::string> golden =
        read_lines(fs::path(DIEROLL_SOURCE_DIR) / "tests/app/golden/seed2-size12-label.txt");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(hashes, golden);
    EXPECT_EQ(log_->size(), hashes.size()) << "one line of the study log per frame shown";
}

// The phase read off the state against the events the pictures show.
TEST_F(StudyRunTest, PhaseFollowsThePictures) {
    ASSERT_EQ(status_, 0);
    ASSERT_GT(log_->size(), 1000u);
    std::vector<std::string> phase;
    for (const std::string& line : *log_) phase.push_back(phase_of(line));
    const size_t frames = phase.size();

    // The first bounce: the frame after which the die's lowest row goes up.
    std::vector<int> bottom(frames + 1, -1);
    for (size_t n = 1; n <= frames && n < 400; ++n) {
        const std::vector<uint8_t> pixels = frame(n);
        ASSERT_EQ(pixels.size(), 320u * 240u) << "frame " << n;
        for (size_t i = 0; i < pixels.size(); ++i)
            if (pixels[i] >= 1 && pixels[i] <= 128) bottom[n] = static_cast<int>(i / width);
    }
    size_t first_bounce = 0;
    for (size_t n = 2; n + 1 < bottom.size() && !first_bounce; ++n)
        if (bottom[n] >= 0 && bottom[n - 1] >= 0 && bottom[n + 1] < bottom[n]) first_bounce = n;
    ASSERT_GT(first_bounce, 3u) << "no frame in which the die turns up";
    EXPECT_EQ(phase[first_bounce - 1], "bounce 1") << "frame " << first_bounce;
    EXPECT_EQ(phase[first_bounce - 2], "falling") << "frame " << first_bounce - 1;
    EXPECT_EQ(phase[0], "set-up");

    // From the settle phase on: the label is in the picture exactly when the
    // phase names it, and the roll-out runs its 140 frames.
    size_t settle = 0, roll_out = 0, roll_out_end = 0, credits = 0, label_frames = 0;
    for (size_t n = 1; n <= frames; ++n) {
        const std::string& p = phase[n - 1];
        if (!settle && starts_with(p, "settle pass")) settle = n;
        if (!roll_out && starts_with(p, "roll-out")) roll_out = n;
        if (roll_out && !roll_out_end && !starts_with(p, "roll-out")) roll_out_end = n;
        if (!credits && p == "credits") credits = n;
        // The next throw's die may fly through the label's place.
        if (!settle || roll_out_end) continue;
        const std::vector<uint8_t> pixels = frame(n);
        bool label = false;
        for (int y = label_y - 8; y <= label_y; ++y)
            for (int x = 136; x <= 191; ++x) label = label || pixels[y * width + x] != 0;
        EXPECT_EQ(label, p.find("label") != std::string::npos) << "frame " << n << ": " << p;
        label_frames += label;
    }
    ASSERT_GT(settle, first_bounce);
    EXPECT_EQ(phase[settle - 2], "bounce 36") << "the 36th contact brings the settle phase";
    EXPECT_GT(label_frames, 50u) << "this run's throw ends with the single pip on top";
    ASSERT_GT(roll_out, settle);
    // The last settle frame is shown before its pass, the 61st, is made.
    EXPECT_TRUE(starts_with(phase[roll_out - 2], "settle pass 60")) << phase[roll_out - 2];
    EXPECT_TRUE(starts_with(phase[roll_out - 1], "roll-out 1 ")) << phase[roll_out - 1];
    EXPECT_EQ(roll_out_end - roll_out, 140u);
    EXPECT_EQ(phase[roll_out_end - 1], "set-up") << "the next throw";

    // The credits: the panel comes up from the next frame on.
    ASSERT_GT(credits, roll_out);
    auto panel_shown = [](const std::vector<uint8_t>& pixels) {
        return pixels[239 * width] >= 127 && pixels[239 * width] <= 194;
    };
    EXPECT_FALSE(panel_shown(frame(credits - 1)));
    for (size_t n = credits + 1; n <= frames; ++n) {
        EXPECT_EQ(phase[n - 1], "credits") << "frame " << n;
        EXPECT_TRUE(panel_shown(frame(n))) << "frame " << n;
    }
}

// The panels as pictures, at a frame in the tumble, one with the label and
// one in the credits.
TEST_F(StudyRunTest, PanelsAreTheCheckedPictures) {
    ASSERT_EQ(status_, 0);
    const size_t last = log_->size();
    for (size_t n : {size_t{150}, size_t{700}, last}) {
        char name[32];
        std::snprintf(name, sizeof name, "study-%06zu.png", n);
        const std::string golden_name =
            "seed2-size12-" + std::string(n == last ? "credits" : std::to_string(n)) + ".png";
        const fs::path golden_path = fs::path(DIEROLL_SOURCE_DIR) / "tests/study/golden" / golden_name;
        if (std::getenv("DIEROLL_UPDATE_GOLDEN")) {
            fs::copy_file(*dir_ / name, golden_path, fs::copy_options::overwrite_existing);
            continue;
        }
        int w = 0, h = 0, gw = 0, gh = 0;
        const std::vector<uint8_t> shown = png_test::read_png_rgb(*dir_ / name, &w, &h);
        const std::vector<uint8_t> golden = png_test::read_png_rgb(golden_path, &gw, &gh);
        ASSERT_FALSE(golden.empty()) << "no picture at " << golden_path;
        ASSERT_EQ(w, gw);
        ASSERT_EQ(h, gh);
        size_t differ = 0;
        for (size_t i = 0; i < shown.size(); i += 3)
            differ += shown[i] != golden[i] || shown[i + 1] != golden[i + 1] || shown[i + 2] != golden[i + 2];
        if (differ) {
            const fs::path kept = fs::temp_directory_path() / ("dieroll-" + golden_name);
            fs::copy_file(*dir_ / name, kept, fs::copy_options::overwrite_existing);
            ADD_FAILURE() << "frame " << n << ": " << differ << " pixels differ from " << golden_path << ", see "
                          << kept;
        }
    }
}

}  // namespace

#else
TEST(StudyRunTest, NeedsTheFrameDumps) { GTEST_SKIP() << "built without libpng: no frame dumps, no study view"; }
#endif
