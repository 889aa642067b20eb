// The shown picture in true colour: the palette table and the conversion
// of only what changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "emu/adapter.h"
#include "platform/display/picture_rgba.h"

namespace {

std::unique_ptr<host::Picture> make_picture(int width, int height) {
    auto picture = std::make_unique<host::Picture>();
    picture->width = width, picture->height = height;
    picture->dac_version = 1;
    for (int i = 0; i < 256; ++i) {
        picture->dac[i][0] = static_cast<uint8_t>(i & 63);
        picture->dac[i][1] = static_cast<uint8_t>((i >> 2) & 63);
        picture->dac[i][2] = static_cast<uint8_t>(63 - (i & 63));
    }
    for (int i = 0; i < width * height; ++i) picture->pixels[i] = static_cast<uint8_t>(i * 7);
    return picture;
}

TEST(PictureRgba, EachIndexGoesThroughTheWidenedDac) {
    auto picture = make_picture(4, 1);
    const uint8_t levels[4][3] = {{0, 0, 0}, {63, 63, 63}, {32, 1, 0}, {0, 16, 63}};
    const uint32_t expected[4] = {0xFF000000u, 0xFFFFFFFFu, 0xFF820400u, 0xFF0041FFu};
    for (int i = 0; i < 4; ++i) {
        for (int c = 0; c < 3; ++c) picture->dac[10 + i][c] = levels[i][c];
        picture->pixels[i] = static_cast<uint8_t>(10 + i);
    }
    host::RgbaPalette palette{};
    uint32_t out[4];
    host::convert_picture(*picture, &palette, out, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], expected[i]) << i;

    // A canvas takes the same colours as the bytes R, G, B, A.
    host::RgbaPalette canvas_palette{};
    canvas_palette.order = host::PixelOrder::rgba_bytes;
    host::convert_picture(*picture, &canvas_palette, out, 4);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(out);
    for (int i = 0; i < 4; ++i) {
        const uint8_t want[4] = {static_cast<uint8_t>(expected[i] >> 16), static_cast<uint8_t>(expected[i] >> 8),
                                 static_cast<uint8_t>(expected[i]), 0xFF};
        EXPECT_EQ(std::vector<uint8_t>(bytes + 4 * i, bytes + 4 * i + 4), std::vector<uint8_t>(want, want + 4)) << i;
    }
}

TEST(PictureRgba, ThePaletteTableIsRebuiltOnlyForANewDac) {
    auto picture = make_picture(1, 1);
    host::RgbaPalette palette{};
    EXPECT_TRUE(host::update_rgba_palette(&palette, *picture));
    EXPECT_FALSE(host::update_rgba_palette(&palette, *picture));
    picture->dac[5][0] = 63;
    picture->dac_version++;
    EXPECT_TRUE(host::update_rgba_palette(&palette, *picture));
    EXPECT_EQ(palette.entry[5] & 0x00FF0000u, 0x00FF0000u);
}

// An odd width exercises the tail of the row; the pitch beyond it is kept.
TEST(PictureRgba, RowsOfAnyWidthLandAtThePitch) {
    auto picture = make_picture(13, 3);
    host::RgbaPalette palette{};
    std::vector<uint32_t> out(16 * 3, 0x12345678u);
    host::convert_picture(*picture, &palette, out.data(), 16);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 16; ++x) {
            const uint32_t want = x < 13 ? palette.entry[picture->pixels[y * 13 + x]] : 0x12345678u;
            ASSERT_EQ(out[y * 16 + x], want) << x << "," << y;
        }
    }
}

// Runs of one index take a shortcut: it must not swallow a pixel that
// differs anywhere in the run, nor mistake a repeated pattern for a run.
TEST(PictureRgba, RunsOfOneIndexAndNearRunsConvertPixelByPixel) {
    auto picture = make_picture(16 * 5 + 3, 1);
    uint8_t* p = picture->pixels;
    std::fill(p, p + 16, 9);                                           // a run
    std::fill(p + 16, p + 32, 9), p[31] = 10;                          // a run but for its last pixel
    std::fill(p + 32, p + 48, 9), p[32] = 10;                          // ... but for its first
    for (int i = 48; i < 64; ++i) p[i] = static_cast<uint8_t>(i % 8);  // halves alike, not a run
    std::fill(p + 64, p + 80, 9), p[71] = 10;                          // a run but for one pixel of its first half
    std::fill(p + 80, p + 83, 9);                                      // the tail
    host::RgbaPalette palette{};
    std::vector<uint32_t> out(picture->width, 0);
    host::convert_picture(*picture, &palette, out.data(), picture->width);
    for (int x = 0; x < picture->width; ++x) ASSERT_EQ(out[x], palette.entry[p[x]]) << x;
}

class ConvertChangesTest : public ::testing::Test {
protected:
    void SetUp() override {
        picture_ = make_picture(320, 240);
        out_.assign(320 * 240, 0);
        const host::RowBand all = convert();
        ASSERT_EQ(all.first, 0);
        ASSERT_EQ(all.end, 240);
        // Mark the image, so that a rewritten row shows.
        std::fill(out_.begin(), out_.end(), 0u);
    }
    host::RowBand convert() { return host::convert_changes(*picture_, shown_.get(), out_.data(), 320); }
    bool row_rewritten(int y) const { return out_[y * 320] != 0; }

    std::unique_ptr<host::Picture> picture_;
    std::unique_ptr<host::ConvertedPicture> shown_ = std::make_unique<host::ConvertedPicture>();
    std::vector<uint32_t> out_;
};

TEST_F(ConvertChangesTest, TheSamePictureCostsNothing) {
    EXPECT_TRUE(convert().empty());
    for (int y = 0; y < 240; ++y) ASSERT_FALSE(row_rewritten(y)) << y;
}

TEST_F(ConvertChangesTest, OnlyTheBandOfChangedRowsIsRewritten) {
    picture_->pixels[100 * 320 + 319] ^= 1;
    picture_->pixels[150 * 320 + 3] ^= 1;
    const host::RowBand band = convert();
    EXPECT_EQ(band.first, 100);
    EXPECT_EQ(band.end, 151);
    for (int y = 0; y < 240; ++y) ASSERT_EQ(row_rewritten(y), y >= 100 && y <= 150) << y;
    EXPECT_EQ(out_[150 * 320 + 3], shown_->palette.entry[picture_->pixels[150 * 320 + 3]]);
    // The change is now what is shown.
    EXPECT_TRUE(convert().empty());
}

// Strip by strip: a die and its shadow far below it are two areas, each
// exactly the rows and columns that changed in its strip; only they are
// rewritten, and a new palette is one area, the whole picture.
TEST_F(ConvertChangesTest, AreasAreTheChangesOfEachStrip) {
    for (auto [x, y] : {std::pair{40, 17}, std::pair{45, 20}, std::pair{200, 201}}) picture_->pixels[y * 320 + x] ^= 0x55;
    host::ChangedArea areas[host::max_changed_areas];
    int count = host::convert_changed_areas(*picture_, shown_.get(), out_.data(), 320, areas);
    ASSERT_EQ(count, 2);
    EXPECT_EQ((std::vector<int>{areas[0].left, areas[0].top, areas[0].width, areas[0].height}),
              (std::vector<int>{40, 17, 6, 4}));
    EXPECT_EQ((std::vector<int>{areas[1].left, areas[1].top, areas[1].width, areas[1].height}),
              (std::vector<int>{200, 201, 1, 1}));
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool inside = (y >= 17 && y < 21 && x >= 40 && x < 46) || (y == 201 && x == 200);
            const uint32_t expected = inside ? shown_->palette.entry[picture_->pixels[y * 320 + x]] : 0u;
            ASSERT_EQ(out_[y * 320 + x], expected) << x << "," << y;
        }
    EXPECT_EQ(host::convert_changed_areas(*picture_, shown_.get(), out_.data(), 320, areas), 0);
}

// A new palette: the pixels whose entries it changed, as a fade of the floor
// changes one entry; the same colours written again change nothing.
TEST_F(ConvertChangesTest, ANewPaletteChangesThePixelsOfTheEntriesItChanged) {
    std::fill_n(picture_->pixels, 320 * 240, uint8_t{1});                     // sky
    std::fill(&picture_->pixels[180 * 320], &picture_->pixels[240 * 320], 2);  // floor
    for (int y = 190; y < 200; ++y) std::fill_n(&picture_->pixels[y * 320 + 100], 30, uint8_t{3});  // a die
    host::ChangedArea areas[host::max_changed_areas];
    host::convert_changed_areas(*picture_, shown_.get(), out_.data(), 320, areas);
    const auto corners = [](const host::ChangedArea& a) { return std::vector{a.left, a.top, a.width, a.height}; };

    picture_->dac_version++;
    EXPECT_EQ(host::convert_changed_areas(*picture_, shown_.get(), out_.data(), 320, areas), 0);

    std::fill(out_.begin(), out_.end(), 0u);
    picture_->dac[2][1] ^= 1;
    picture_->dac_version++;
    int count = host::convert_changed_areas(*picture_, shown_.get(), out_.data(), 320, areas);
    ASSERT_EQ(count, 8);
    EXPECT_EQ(corners(areas[0]), (std::vector{0, 180, 320, 4}));
    for (int i = 1; i < count; ++i) EXPECT_EQ(corners(areas[i]), (std::vector{0, 176 + 8 * i, 320, 8})) << i;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint32_t expected = y >= 180 ? shown_->palette.entry[picture_->pixels[y * 320 + x]] : 0u;
            ASSERT_EQ(out_[y * 320 + x], expected) << x << "," << y;
        }

    // The die's entry and a pixel moved in the sky, at once.
    picture_->dac[3][0] ^= 1;
    picture_->dac_version++;
    picture_->pixels[10 * 320 + 50] = 2;
    count = host::convert_changed_areas(*picture_, shown_.get(), out_.data(), 320, areas);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(corners(areas[0]), (std::vector{50, 10, 1, 1}));
    EXPECT_EQ(corners(areas[1]), (std::vector{100, 190, 30, 2}));
    EXPECT_EQ(corners(areas[2]), (std::vector{100, 192, 30, 8}));
}

TEST_F(ConvertChangesTest, ANewPaletteOrSizeRewritesEverything) {
    picture_->dac_version++;
    host::RowBand band = convert();
    EXPECT_EQ(band.first, 0);
    EXPECT_EQ(band.end, 240);
    picture_->height = 200;
    band = convert();
    EXPECT_EQ(band.first, 0);
    EXPECT_EQ(band.end, 200);
}

// Two pages shown in turn, as a page-flipping program shows them, each row
// stamped as a capture stamps it: a new stamp at each change, with the
// stamp it had and the part that changed, sometimes the other page's
// pixels copied over, sometimes a row rewritten with what it held. After
// each picture, some with a new palette, the image is the whole picture
// converted afresh, and each pixel that changed lies in an area given. Kept without an image (for a
// display drawing from the indices), the same areas come out and the same
// indices are kept.
TEST(ConvertChangedAreas, StampedPagesShownInTurnConvertAsWholePictures) {
    std::unique_ptr<host::Picture> pages[2] = {make_picture(320, 240), make_picture(320, 240)};
    uint64_t stamps = 0;
    for (auto& page : pages)
        for (int y = 0; y < 240; ++y) page->row_stamps[y] = ++stamps;
    auto shown = std::make_unique<host::ConvertedPicture>();
    auto indices_only = std::make_unique<host::ConvertedPicture>();
    std::vector<uint32_t> out(320 * 240, 0), before, whole(320 * 240);
    host::RgbaPalette palette{};
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    int rows_changed = 0;
    for (int step = 0; step < 600; ++step) {
        host::Picture& page = *pages[step % 2];
        const host::Picture& other = *pages[1 - step % 2];
        for (int k = static_cast<int>(next(6)); k > 0; --k) {
            const int y = static_cast<int>(next(240));
            uint8_t* row = &page.pixels[y * 320];
            int from = static_cast<int>(next(320)), to = from + 1 + static_cast<int>(next(40));
            to = std::min(to, 320);
            switch (next(4)) {
                case 0: std::copy(&other.pixels[y * 320], &other.pixels[y * 320 + 320], row), from = 0, to = 320; break;
                case 1: break;  // rewritten with the same pixels
                default:
                    for (int x = from; x < to; ++x) row[x] = static_cast<uint8_t>(next(4));
            }
            const bool known = next(5) != 0;
            page.row_was[y] = known ? page.row_stamps[y] : 0;
            page.row_from[y] = static_cast<uint16_t>(from), page.row_to[y] = static_cast<uint16_t>(to);
            page.row_stamps[y] = ++stamps;
            rows_changed++;
        }
        if (next(8) == 0) {
            // A new palette, as the adapter's DAC is both pages': sometimes
            // the same colours again.
            const int entry = static_cast<int>(next(6)), component = static_cast<int>(next(3));
            const uint8_t level = static_cast<uint8_t>(next(64));
            for (auto& each : pages) each->dac[entry][component] = level, each->dac_version++;
        }
        before = out;
        host::ChangedArea areas[host::max_changed_areas];
        const int count = host::convert_changed_areas(page, shown.get(), out.data(), 320, areas);
        host::convert_picture(page, &palette, whole.data(), 320);
        ASSERT_EQ(out, whole) << "step " << step;
        host::ChangedArea kept_areas[host::max_changed_areas];
        ASSERT_EQ(host::convert_changed_areas(page, indices_only.get(), nullptr, 320, kept_areas), count);
        const auto corners = [](const host::ChangedArea& a) { return std::vector{a.left, a.top, a.width, a.height}; };
        for (int i = 0; i < count; ++i) ASSERT_EQ(corners(kept_areas[i]), corners(areas[i])) << "step " << step;
        ASSERT_TRUE(std::equal(page.pixels, page.pixels + 320 * 240, indices_only->pixels)) << "step " << step;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                if (out[y * 320 + x] == before[y * 320 + x]) continue;
                const bool inside = std::any_of(areas, areas + count, [&](const host::ChangedArea& a) {
                    return x >= a.left && x < a.left + a.width && y >= a.top && y < a.top + a.height;
                });
                ASSERT_TRUE(inside) << x << "," << y << " at step " << step;
            }
    }
    EXPECT_GT(rows_changed, 1000);
}

}  // namespace
