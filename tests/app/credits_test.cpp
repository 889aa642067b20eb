// The ending: the credits panel over the frozen picture, and the fade.
#include <string>

#include "app/credits.h"
#include "app/scheme.h"
#include "app_test_support.h"
#include "pc/runtime.h"
#include "vga/block.h"
#include "vga/mode.h"
#include "vga/palette.h"

namespace {

using app_test::entry;
using app_test::largest;
using app_test::page_pixel;
using app_test::Rgb;
using dieroll::page_set;

constexpr uint8_t credit_colour = 193, title_colour = 194, text_shadow = 153;

bool is_text(uint8_t c) { return c == credit_colour || c == title_colour || c == text_shadow; }

class CreditsTest : public app_test::AppTest {
protected:
    // Both display pages hold different pictures, as after a throw: the
    // draw page a pattern, the shown page a flat colour; the label page a
    // pattern that nothing may touch.
    void SetUp() override {
        AppTest::SetUp();
        dieroll::draw_page = 1, dieroll::shown_page = 0;
        dieroll::draw_segment = page_set.segment[1];
        for (int y = 0; y < 240; ++y)
            dieroll::fill_rect(page_set.segment[1], 0, static_cast<int16_t>(y), 319, static_cast<int16_t>(y),
                               static_cast<uint8_t>(y));
        dieroll::fill_rect(page_set.segment[0], 0, 0, 319, 239, 77);
        dieroll::fill_rect(page_set.label_segment, 0, 0, 319, 239, 99);
    }
    uint8_t shown(int x, int y) const { return page_pixel(page_set.segment[dieroll::shown_page], x, y); }
};

TEST_F(CreditsTest, TheLinesFitTogetherAsOne) {
    const std::string credit = dieroll::credit_line;
    EXPECT_EQ(credit.size(), 77u);
    EXPECT_EQ(credit.substr(0, 23), "{| 2026 Dieroll authors");
    EXPECT_EQ(credit.substr(23, 32), std::string(32, ' '));  // columns 98..225
    EXPECT_EQ(credit.substr(55), "Press any key to leave");
    EXPECT_EQ(std::string(dieroll::title_line), "Rolling A Dormakite!");
}

TEST_F(CreditsTest, TheFinalPanelIsBevelledAndSitsOnTheLastRows) {
    host::machine_push_key('x');
    dieroll::show_credits();
    const int left = 163, right = 152;  // the vertical edges lie over the horizontal ones
    for (int y = 224; y <= 239; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(shown(0, y), left);
        EXPECT_EQ(shown(319, y), right);
        if (y == 224 || y == 239) {
            const int edge = y == 224 ? 161 : 153;
            for (int x = 1; x <= 318; ++x) ASSERT_EQ(shown(x, y), edge) << x;
            continue;
        }
        EXPECT_EQ(shown(1, y), 165);
        EXPECT_EQ(shown(318, y), 150);
        const int inner = y == 225 ? 164 : y == 238 ? 151 : 157;
        for (int x = 2; x <= 317; ++x) {
            const uint8_t c = shown(x, y);
            // The text and its shadow lie on rows 228..237, inside the inner edges.
            if (y >= 228 && y <= 237 && x >= 6 && x <= 315 && is_text(c)) continue;
            ASSERT_EQ(c, inner) << x;
        }
    }
    // Above the panel, the frozen picture: what the draw page held.
    for (int y = 0; y < 224; ++y)
        for (int x : {0, 161, 319}) ASSERT_EQ(shown(x, y), y) << x << ", " << y;
    // Nothing spilled below the last row into the label page.
    for (int y = 0; y < 240; y += 7) ASSERT_EQ(page_pixel(page_set.label_segment, y, y), 99) << y;
    EXPECT_EQ(dieroll::clip_window.y_max, 240);
}

TEST_F(CreditsTest, TheTextStandsOnRow235WithItsShadowBelowAndRight) {
    host::machine_push_key('x');
    dieroll::show_credits();
    // The capital P of "Press" at column 6 + 55 * 4 = 226 and the first l of
    // "Rolling" at column 112: bodies on rows 229..233, their shadows two
    // columns right on rows 231..235 (where no later glyph pixel covers them).
    for (int y = 229; y <= 233; ++y) {
        EXPECT_EQ(shown(226, y), credit_colour) << y;
        EXPECT_EQ(shown(113, y), title_colour) << y;
    }
    for (int y = 231; y <= 235; ++y) {
        EXPECT_EQ(shown(228, y), text_shadow) << y;
        EXPECT_EQ(shown(115, y), text_shadow) << y;
    }
    EXPECT_NE(shown(226, 228), credit_colour);
    EXPECT_NE(shown(226, 234), credit_colour);
    // The circled C of "{|" spans rows 228..235 from column 6.
    EXPECT_EQ(shown(8, 228), credit_colour);
    EXPECT_EQ(shown(8, 235), credit_colour);
    EXPECT_EQ(shown(6, 231), credit_colour);
    // The title covers only spaces of the credit line: no credit pixel in its columns.
    for (int y = 226; y <= 237; ++y)
        for (int x = 98; x <= 225; ++x) ASSERT_NE(shown(x, y), credit_colour) << x << ", " << y;
}

TEST_F(CreditsTest, ThePanelColoursComeFromANewRampAndTwoTextColours) {
    const uint32_t seed = 31337;
    host::srand(seed);
    for (int i = 0; i < 3; ++i) dieroll::random_below(1000);
    Rgb text[2];
    for (Rgb& t : text) {
        t.blue = dieroll::random_below(30) + 33;  // blue is drawn first
        t.green = dieroll::random_below(30) + 33;
        t.red = dieroll::random_below(30) + 33;
    }
    host::srand(seed);
    host::machine_push_key('x');
    dieroll::show_credits();

    EXPECT_EQ(entry(127), (Rgb{0, 0, 0}));
    EXPECT_EQ(largest(entry(192)), 63);
    EXPECT_GE(largest(entry(191)), 62);
    for (int i = 128; i <= 192; ++i) {
        const Rgb a = entry(i - 1), b = entry(i);
        ASSERT_TRUE(a.red <= b.red && a.green <= b.green && a.blue <= b.blue) << i;
    }
    EXPECT_EQ(entry(193), text[0]);
    EXPECT_EQ(entry(194), text[1]);
}

TEST_F(CreditsTest, TheSlideShowsSeventeenFramesThenWaitsFiveSeconds) {
    const uint64_t frames = host::machine_frames_shown();
    const int64_t start = host::machine_now_ns();
    dieroll::show_credits();
    EXPECT_EQ(host::machine_frames_shown() - frames, 17u);
    const int64_t ms = app_test::elapsed_ms(start);
    EXPECT_GE(ms, 5000);
    EXPECT_LT(ms, 5000 + 18 * 17);  // the slide takes one refresh per pass
}

TEST_F(CreditsTest, AWaitingKeyCutsTheWaitShortAndStaysWaiting) {
    host::machine_push_key('x');
    const uint64_t frames = host::machine_frames_shown();
    const int64_t start = host::machine_now_ns();
    dieroll::show_credits();
    EXPECT_EQ(host::machine_frames_shown() - frames, 17u);  // the slide runs in full
    EXPECT_LT(app_test::elapsed_ms(start), 50 + 18 * 17);
    EXPECT_TRUE(host::kbhit());
}

class FadeTest : public app_test::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        dieroll::set_palette_entry(0, 10, 20, 30);  // the fade must leave entry 0 alone
        for (int i = 1; i < 256; ++i)
            dieroll::set_palette_entry(static_cast<uint8_t>(i), static_cast<uint8_t>(i % 64), 63, 0);
    }
};

TEST_F(FadeTest, ReachesBlackInSixtyFourSteps) {
    const int64_t start = host::machine_now_ns();
    dieroll::fade_out();
    EXPECT_EQ(app_test::elapsed_ms(start), 64 * 7);
    for (int i = 1; i < 256; ++i) ASSERT_EQ(entry(i), (Rgb{0, 0, 0})) << i;
    EXPECT_EQ(entry(0), (Rgb{10, 20, 30}));
}

TEST_F(FadeTest, StopsAfterOneStepWhenAKeyIsWaiting) {
    host::machine_push_key('x');
    const int64_t start = host::machine_now_ns();
    dieroll::fade_out();
    EXPECT_EQ(app_test::elapsed_ms(start), 0);
    for (int i = 1; i < 256; ++i) {
        const int red = i % 64;
        ASSERT_EQ(entry(i), (Rgb{red > 0 ? red - 1 : 0, 62, 0})) << i;
    }
    EXPECT_EQ(entry(0), (Rgb{10, 20, 30}));
    EXPECT_TRUE(host::kbhit());
}

}  // namespace
