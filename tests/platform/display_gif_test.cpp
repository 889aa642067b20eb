// The GIF recording, fed pictures directly and read back with giflib.
#if DIEROLL_HAVE_GIF
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "emu/adapter.h"
#include "emu/machine.h"
#include "platform/record/gif/gif_recorder.h"

namespace {

namespace fs = std::filesystem;

// The refresh of mode 13h, which the tests set: 800 x 449 dots at 25.175 MHz.
constexpr int64_t refresh_ns = 14268123;

// A decoded frame: the whole canvas after it, its palette and its delay.
struct Decoded {
    std::vector<uint8_t> canvas;
    std::vector<uint8_t> palette;  // 256 x RGB
    // The delay is in hundredths of a second, as the file stores it. The rest is the rectangle
    // stored for this frame, in canvas pixels, which may be far smaller than the canvas.
    int delay, left, top, width, height;
};

// Plays the file as a viewer would: each stored rectangle is copied onto one running canvas, and a
// copy of that canvas is kept for each frame. Transparency and disposal are not applied, so frames
// are expected to be opaque and left in place. A file that will not open gives no frames and
// leaves both sizes untouched.
std::vector<Decoded> decode(const std::string& path, int* screen_width, int* screen_height) {
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    EXPECT_NE(gif, nullptr) << GifErrorString(code);
    if (!gif) return {};
    EXPECT_EQ(DGifSlurp(gif), GIF_OK);
    *screen_width = gif->SWidth, *screen_height = gif->SHeight;
    std::vector<Decoded> frames;
    // Declared outside the loop so that pixels beyond a frame's rectangle keep what earlier frames
    // drew; index 0 is what shows where nothing has been drawn.
    std::vector<uint8_t> canvas(static_cast<size_t>(gif->SWidth) * gif->SHeight, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& d = image.ImageDesc;
        for (int y = 0; y < d.Height; ++y)
            std::memcpy(&canvas[static_cast<size_t>(d.Top + y) * gif->SWidth + d.Left], &image.RasterBits[y * d.Width],
                        d.Width);
        // Zeroed because a frame without a control block leaves it as it is; the delay then reads
        // 0.
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif, i, &control);
        Decoded frame{canvas, {}, control.DelayTime, d.Left, d.Top, d.Width, d.Height};
        // A frame's own colour map takes precedence over the file's shared one.
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        for (int c = 0; map && c < map->ColorCount; ++c)
            frame.palette.insert(frame.palette.end(), {map->Colors[c].Red, map->Colors[c].Green, map->Colors[c].Blue});
        frames.push_back(std::move(frame));
    }
    DGifCloseFile(gif, &code);
    return frames;
}

// A test typically changes the one picture in place, hands it to the recorder with a time in
// nanoseconds, and decodes the file once finish has succeeded. dac_version and the row stamps are
// never moved here, so changes have to be noticed from the pixels and DAC entries themselves.
class GifRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::machine_start(host::MachineSettings{}, nullptr);
        host::set_mode_13h();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A slash would otherwise be taken as a directory in the path below.
        std::replace(name.begin(), name.end(), '/', '-');  // a case of a table
        // The process id and the test's name keep tests that run at the same time from writing to
        // one file.
        path_ = (fs::temp_directory_path() / ("dieroll-gif-" + std::to_string(::getpid()) + "-" + name + ".gif")).string();
        picture_ = std::make_unique<host::Picture>();
        // Rows are packed at the picture's width, so the 48 bytes filled below are the whole
        // picture and pixel (x, y) is at y * 8 + x.
        picture_->width = 8, picture_->height = 6;
        std::memset(picture_->pixels, 1, 48);
        std::memset(picture_->dac, 0, sizeof picture_->dac);
        // DAC levels run from 0 to 63; full level is expected back from the file as 255.
        picture_->dac[1][0] = 63;  // index 1 red
        picture_->dac[2][2] = 63;  // index 2 blue
    }
    // Removing a file that does not exist is no error, which the test that leaves no file relies
    // on.
    void TearDown() override { fs::remove(path_); }

    // Records one refresh in every given number, with each pixel drawn scale times across and
    // down.
    std::unique_ptr<host::FrameListener> open(int every, int scale = 1) {
        std::string error;
        auto recorder = host::make_gif_recorder(path_, every, scale, &error);
        EXPECT_NE(recorder, nullptr) << error;
        return recorder;
    }

    std::string path_;
    std::unique_ptr<host::Picture> picture_;
};

TEST_F(GifRecorderTest, EqualPicturesMergeAndDelaysAddUpExactly) {
    auto recorder = open(1);
    // Six refreshes: three of one picture, then one pixel changes for two,
    // then the palette changes for the last.
    for (int r = 0; r < 6; ++r) {
        if (r == 3) picture_->pixels[2 * 8 + 5] = 2;
        if (r == 5) picture_->dac[1][1] = 63;  // red becomes yellow
        // The start of 1000 ns is not zero, so delays have to be counted from the first refresh.
        recorder->refresh(*picture_, 1000 + r * refresh_ns);
    }
    std::string error;
    ASSERT_TRUE(recorder->finish(&error)) << error;

    int w = 0, h = 0;
    const std::vector<Decoded> frames = decode(path_, &w, &h);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 6);
    // Ends at 3, 5 and 6 refreshes: 4.28, 7.13 and 8.56 centiseconds.
    EXPECT_EQ(frames[0].delay, 4);
    EXPECT_EQ(frames[1].delay, 3);
    // Each end is rounded, to 4, 7 and 9, and a delay is the difference of two ends, so rounding
    // errors do not pile up. Rounding the last duration alone, 1.43, would give 1.
    EXPECT_EQ(frames[2].delay, 2);
    // Same palette: only the changed pixel is stored. A new palette: all.
    EXPECT_EQ(frames[1].left, 5);
    EXPECT_EQ(frames[1].top, 2);
    EXPECT_EQ(frames[1].width, 1);
    EXPECT_EQ(frames[1].height, 1);
    EXPECT_EQ(frames[2].width, 8);
    EXPECT_EQ(frames[2].height, 6);
    // What is seen: the indices of each picture with its palette, widened.
    for (const Decoded& f : frames) ASSERT_EQ(f.palette.size(), 768u);
    EXPECT_EQ(frames[0].canvas, std::vector<uint8_t>(48, 1));
    // The picture still holds its last state, which is what the last frame must show.
    EXPECT_EQ(frames[2].canvas, std::vector<uint8_t>(picture_->pixels, picture_->pixels + 48));
    // Entries are three bytes each: 3 and 4 are the red and green of index 1, and 8 is the blue of
    // index 2.
    EXPECT_EQ(frames[0].palette[3], 255);
    EXPECT_EQ(frames[0].palette[4], 0);
    EXPECT_EQ(frames[2].palette[4], 255);
    EXPECT_EQ(frames[2].palette[8], 255);
}

// What counts is the colour seen, not the index: the first three refreshes differ in bytes only,
// and the fourth alone starts a new frame.
TEST_F(GifRecorderTest, PicturesThatLookTheSameMakeOneFrame) {
    auto recorder = open(1);
    recorder->refresh(*picture_, 0);
    // Another index of the same colour, and a change to an unused entry.
    std::memcpy(picture_->dac[3], picture_->dac[1], 3);
    // Index 1 becomes index 3 in the top right corner, with the same red.
    picture_->pixels[7] = 3;
    picture_->dac[200][1] = 40;
    recorder->refresh(*picture_, refresh_ns);
    // The same indices, and another unused entry changes.
    picture_->dac[201][0] = 5;
    recorder->refresh(*picture_, 2 * refresh_ns);
    // Now a pixel's colour changes.
    picture_->dac[3][2] = 63;
    recorder->refresh(*picture_, 3 * refresh_ns);
    std::string error;
    ASSERT_TRUE(recorder->finish(&error)) << error;
    int w = 0, h = 0;
    const std::vector<Decoded> frames = decode(path_, &w, &h);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].delay, 4);  // three refreshes: 4.28 cs
    EXPECT_EQ(frames[1].canvas[7], 3);
}

TEST_F(GifRecorderTest, EverySecondRefreshTakesTheEvenOnes) {
    auto recorder = open(2);
    for (int r = 0; r < 6; ++r) {
        // No two neighbouring refreshes are alike, so nothing merges and the value read back tells
        // which refresh was taken: 0, 2 and 4.
        picture_->pixels[0] = static_cast<uint8_t>(r);  // a new picture every refresh
        recorder->refresh(*picture_, r * refresh_ns);
    }
    std::string error;
    ASSERT_TRUE(recorder->finish(&error)) << error;
    int w = 0, h = 0;
    const std::vector<Decoded> frames = decode(path_, &w, &h);
    ASSERT_EQ(frames.size(), 3u);
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].canvas[0], 2 * i) << i;
    // 0, 2.85, 5.71 and, two refreshes after the last, 8.56 cs.
    EXPECT_EQ(frames[0].delay, 3);
    EXPECT_EQ(frames[1].delay, 3);
    EXPECT_EQ(frames[2].delay, 3);
}

TEST_F(GifRecorderTest, AScaledRecordingRepeatsEachPixelAndStoresTheChangeScaled) {
    auto recorder = open(1, 3);
    recorder->refresh(*picture_, 1000);
    picture_->pixels[2 * 8 + 5] = 2;
    recorder->refresh(*picture_, 1000 + refresh_ns);
    std::string error;
    ASSERT_TRUE(recorder->finish(&error)) << error;

    int w = 0, h = 0;
    const std::vector<Decoded> frames = decode(path_, &w, &h);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(w, 24);
    EXPECT_EQ(h, 18);
    EXPECT_EQ(frames[0].canvas, std::vector<uint8_t>(24 * 18, 1));
    // The changed pixel (5, 2) times 3 gives the corner (15, 6) of a 3 x 3 block.
    EXPECT_EQ(frames[1].left, 15);
    EXPECT_EQ(frames[1].top, 6);
    EXPECT_EQ(frames[1].width, 3);
    EXPECT_EQ(frames[1].height, 3);
    // Dividing by the scale leads each canvas pixel back to its source: x 15 to 17 and y 6 to 8
    // come from the changed one.
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 24; ++x)
            ASSERT_EQ(frames[1].canvas[y * 24 + x], x / 3 == 5 && y / 3 == 2 ? 2 : 1) << x << "," << y;
}

TEST_F(GifRecorderTest, ALaterPictureOfAnotherSizeIsCutToTheFirst) {
    auto recorder = open(1);
    recorder->refresh(*picture_, 0);
    // Wider but lower than the first: two columns must be dropped and three rows are missing.
    picture_->width = 10, picture_->height = 3;
    std::memset(picture_->pixels, 2, 30);
    recorder->refresh(*picture_, refresh_ns);
    std::string error;
    ASSERT_TRUE(recorder->finish(&error)) << error;
    int w = 0, h = 0;
    const std::vector<Decoded> frames = decode(path_, &w, &h);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(w, 8);
    // The three rows the new picture has, 24 pixels at the first width, hold 2; the rows it lacks
    // read as index 0 rather than keeping the old 1.
    std::vector<uint8_t> want(48, 0);
    std::fill(want.begin(), want.begin() + 24, 2);
    EXPECT_EQ(frames[1].canvas, want);
}

// Pictures that take each way through the encoder of runs: a table that
// fills and is cleared many times over (noise), long runs of one index, a
// table that fills in the middle of a run (noise, then one index), the
// same edges row after row, two indices in turn, every index.
struct Pattern {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    int width, height, scale;
    // A plain function pointer, so the lambdas can capture nothing; the same call fills the
    // picture and later gives the expected index.
    uint8_t (*index)(int x, int y, int picture);
};

// Found by GoogleTest when it prints a parameter; without it a failure would show the struct's raw
// bytes.
void PrintTo(const Pattern& p, std::ostream* out) { *out << p.name; }

const Pattern patterns[] = {
    {"Noise", 320, 240, 1,
     [](int x, int y, int n) { return static_cast<uint8_t>((x * 7919 + y * 104729 + n) * 2654435761u >> 24); }},
    {"OneIndex", 320, 240, 1, [](int, int, int n) { return static_cast<uint8_t>(n * 3); }},
    {"NoiseThenOneIndex", 320, 240, 1,
     [](int x, int y, int n) {
         // The unsigned factor makes the product wrap at 32 bits, and the shift keeps its top
         // byte. Rows 60 and below hold one index: 0, 3, then 6.
         return static_cast<uint8_t>(y < 60 ? (x * 7919 + y * 104729 + n) * 2654435761u >> 24 : n * 3);
     }},
    {"SkyFloorAndAMovingBox", 320, 240, 1,
     [](int x, int y, int n) {
         // An 80 x 80 box that moves 7 pixels right per picture and straddles the edge at row 150.
         // Its indices, 1 to 30, never equal the 0 and 252 around it.
         if (x >= 100 + 7 * n && x < 180 + 7 * n && y >= 90 && y < 170) return static_cast<uint8_t>(1 + (x / 9 + y / 5) % 30);
         return static_cast<uint8_t>(y < 150 ? 0 : 252);
     }},
    {"TwoInTurn", 200, 100, 1, [](int x, int y, int n) { return static_cast<uint8_t>((x + y + n) % 2 ? 17 : 200); }},
    {"EveryIndexScaled", 256, 20, 2, [](int x, int y, int n) { return static_cast<uint8_t>(x * (y + 1) + n); }},
    {"RunsOfGrowingLength", 300, 200, 1,
     [](int x, int y, int n) { return static_cast<uint8_t>((x + y * 300) / (1 + (x + y * 300) / 500 + n) % 5); }},
};

class GifPatternTest : public GifRecorderTest, public ::testing::WithParamInterface<Pattern> {};

TEST_P(GifPatternTest, GiflibDecodesEveryPictureToItsIndices) {
    const Pattern& p = GetParam();
    auto recorder = open(1, p.scale);
    picture_->width = p.width, picture_->height = p.height;
    // Red takes the low six bits and green the top two, so 200 becomes 8 and 3. With two entries
    // alike, pictures that differ only in index could merge and the count of frames would fall
    // short.
    for (int i = 0; i < 256; ++i) picture_->dac[i][0] = i & 63, picture_->dac[i][1] = static_cast<uint8_t>(i >> 6);  // no two alike
    for (int n = 0; n < 3; ++n) {
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) picture_->pixels[y * p.width + x] = p.index(x, y, n);
        recorder->refresh(*picture_, n * refresh_ns);
    }
    std::string error;
    ASSERT_TRUE(recorder->finish(&error)) << error;
    int w = 0, h = 0;
    const std::vector<Decoded> frames = decode(path_, &w, &h);
    // Each pattern must change from one picture to the next. TwoInTurn draws pictures 0 and 2
    // alike, but they are not neighbours, so they stay separate frames.
    ASSERT_EQ(frames.size(), 3u);
    ASSERT_EQ(w, p.width * p.scale);
    ASSERT_EQ(h, p.height * p.scale);
    for (int n = 0; n < 3; ++n)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(frames[n].canvas[static_cast<size_t>(y) * w + x], p.index(x / p.scale, y / p.scale, n))
                    << "picture " << n << " at " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Pictures, GifPatternTest, ::testing::ValuesIn(patterns),
                         [](const auto& c) { return std::string(c.param.name); });

// Finishing without a single refresh counts as success, not as an error.
TEST_F(GifRecorderTest, NothingShownLeavesNoFile) {
    auto recorder = open(1);
    std::string error;
    EXPECT_TRUE(recorder->finish(&error)) << error;
    EXPECT_FALSE(fs::exists(path_));
}

// The refusal has to come when the recorder is made, as a null result, before any picture is fed.
TEST_F(GifRecorderTest, AnUnwritablePathIsRefusedWithItsName) {
    std::string error;
    EXPECT_EQ(host::make_gif_recorder("/nonexistent-dir/x.gif", 1, 1, &error), nullptr);
    EXPECT_NE(error.find("/nonexistent-dir/x.gif"), std::string::npos) << error;
}

}  // namespace
#endif
