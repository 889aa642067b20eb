// Text in the built-in font: glyph shapes, the drop shadow, codes without a
// glyph, and clipping.
#include <string>

#include "vga/draw.h"
#include "vga_test_support.h"

namespace {

using namespace dieroll;
using vga_test::drawn_pixels;
using vga_test::nonzero_outside;
using vga_test::page_pixel;
using vga_test::PixelList;

using TextTest = vga_test::VgaTest;

// The page region with its top-left at (x, y) as rows of '.' and 'X'.
std::string region(int x, int y, int width, int height) {
    // Reads the page that draw_segment selects at the time of the call. Any nonzero colour becomes
    // 'X', so text and shadow look alike here and colours need a check of their own.
    std::string text;
    for (int row = y; row < y + height; ++row) {
        for (int column = x; column < x + width; ++column)
            text += page_pixel(draw_segment, column, row) != 0 ? 'X' : '.';
        text += '\n';
    }
    return text;
}

TEST_F(TextTest, CapitalAStandsTwoRowsAboveTheBaseline) {
    // The y passed to draw_text is the row of a glyph's bit 0, and higher bits lie further up. The
    // letter uses bits 2 to 6, which are rows 48 to 44.
    draw_text(10, 50, "A", 7, 9, 0);
    EXPECT_EQ(region(10, 43, 5, 8),
              ".....\n"
              ".X...\n"
              "X.X..\n"
              "XXX..\n"
              "X.X..\n"
              "X.X..\n"
              ".....\n"
              ".....\n");
    for (const auto& [x, y] : drawn_pixels(draw_segment)) {
        EXPECT_TRUE(x >= 10 && x <= 12 && y >= 44 && y <= 48) << x << "," << y;
        EXPECT_EQ(page_pixel(draw_segment, x, y), 7);
    }
}

TEST_F(TextTest, GlyphsReachTheirDescendersAndFifthColumns) {
    draw_text(20, 30, "g", 7, 0, 0);
    draw_text(40, 30, "#", 7, 0, 0);
    // With y = 30 a capital would end on row 28; the descender goes one row lower, to 29.
    EXPECT_EQ(region(20, 23, 3, 8),
              "...\n"
              "...\n"
              ".XX\n"
              "X.X\n"
              ".XX\n"
              "..X\n"
              "XX.\n"
              "...\n");
    // The fifth column, x = 44, already lies in the next character's cell, as cells are 4 pixels
    // apart.
    EXPECT_EQ(region(40, 23, 5, 8),
              ".....\n"
              ".X.X.\n"
              "XXXXX\n"
              ".X.X.\n"
              "XXXXX\n"
              ".X.X.\n"
              ".....\n"
              ".....\n");
}

TEST_F(TextTest, BraceAndBarMakeTheCircledC) {
    // Each code supplies a half four columns wide, at x = 100 and x = 104, and all eight glyph
    // rows from 53 to 60 are used. The halves join only because the cells have no gap between
    // them.
    draw_text(100, 60, "{|", 7, 0, 0);
    EXPECT_EQ(region(99, 52, 10, 10),
              "..........\n"
              "...XXXX...\n"
              "..X....X..\n"
              ".X..XX..X.\n"
              ".X.X....X.\n"
              ".X.X....X.\n"
              ".X..XX..X.\n"
              "..X....X..\n"
              "...XXXX...\n"
              "..........\n");
}

TEST_F(TextTest, ShadowFallsAtTheOffsetUnderTheText) {
    draw_text(10, 50, "A#", 7, 9, 2);
    // The expected pixels are built from the font table: bit k of column j in character i lies at
    // x = 10 + 4 * i + j, y = 50 - k.
    const PixelList shadowless = [] {
        PixelList pixels;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 5; ++j)
                for (int k = 0; k < 8; ++k)
                    if ((font_glyphs["A#"[i] - 32][j] >> k) & 1) pixels.push_back({10 + 4 * i + j, 50 - k});
        return pixels;
    }();
    auto is_glyph = [&](int x, int y) {
        for (const auto& p : shadowless)
            if (p.first == x && p.second == y) return true;
        return false;
    };
    int shadow_pixels = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            // The glyph is tested first because text covers shadow. Glyph pixel (10, 48) puts its
            // shadow on (12, 50), which is free and gets 9, while the shadow of (10, 45) falls on
            // (12, 47), which belongs to the letter and stays 7.
            const uint8_t expected = is_glyph(x, y) ? 7 : is_glyph(x - 2, y - 2) ? 9 : 0;
            EXPECT_EQ(page_pixel(draw_segment, x, y), expected) << x << "," << y;
            shadow_pixels += expected == 9;
        }
    // Without a single shadow pixel the comparison above would say nothing about the offset.
    EXPECT_GT(shadow_pixels, 0);
}

TEST_F(TextTest, ZeroShadowOffsetDrawsNoShadow) {
    draw_text(10, 50, "Sample text", 7, 9, 0);
    int glyph_pixels = 0;
    for (const auto& [x, y] : drawn_pixels(draw_segment)) {
        // The shadow colour is still passed as 9, so a shadow drawn in spite of the zero offset
        // would be seen wherever the text leaves it uncovered.
        EXPECT_EQ(page_pixel(draw_segment, x, y), 7) << x << "," << y;
        ++glyph_pixels;
    }
    EXPECT_GT(glyph_pixels, 0);
}

TEST_F(TextTest, EmptyTextDrawsNothing) {
    draw_text(10, 50, "", 7, 9, 2);
    EXPECT_TRUE(drawn_pixels(draw_segment).empty());
    EXPECT_EQ(nonzero_outside(draw_segment), 0);
}

TEST_F(TextTest, CodesWithoutAGlyphLeaveAnEmptyCell) {
    draw_segment = page_set.segment[0];
    // The literal is split before B because a hex escape takes in all the hex digits that follow,
    // and B is one. The codes lie below 32 and above 127, and the last two are negative where char
    // is signed.
    draw_text(10, 50,
              "A\x01\x1F\x80\xFF"
              "B",
              7, 9, 2);
    draw_segment = page_set.segment[1];
    // Four spaces stand for the four codes, so B must start at x = 10 + 5 * 4 = 30 on both pages.
    draw_text(10, 50, "A    B", 7, 9, 2);
    // Two blank pages would also compare equal.
    EXPECT_FALSE(drawn_pixels(page_set.segment[0]).empty());
    EXPECT_EQ(drawn_pixels(page_set.segment[0]), drawn_pixels(page_set.segment[1]));
}

TEST_F(TextTest, TextIsClippedToTheWindowAndThePage) {
    // The letter covers rows 44 to 48, so this limit removes its last two.
    clip_window.y_max = 46;
    draw_text(10, 50, "A", 7, 0, 0);
    EXPECT_EQ(region(10, 43, 3, 8),
              "...\n"
              ".X.\n"
              "X.X\n"
              "XXX\n"
              "...\n"
              "...\n"
              "...\n"
              "...\n");

    // Past x = 319 and y = 239 nothing wraps into the next row or page.
    SetUp();
    // The first glyph spans x = 316 to 320 and loses its last column; the second starts at 320 and
    // is wholly outside. Rows 240 and 241 are cut as well.
    draw_text(316, 243, "##", 7, 9, 2);
    EXPECT_EQ(nonzero_outside(draw_segment), 0);
    PixelList pixels = drawn_pixels(draw_segment);
    EXPECT_FALSE(pixels.empty());
    // A pixel wrapped into the next row would turn up at a small x. Row 236 is the highest a glyph
    // with y = 243 can reach, seven rows up.
    for (const auto& [x, y] : pixels) EXPECT_TRUE(x >= 316 && y >= 236) << x << "," << y;
}

TEST_F(TextTest, FontShapesHoldAcrossTheTable) {
    for (int code = 32; code < 128; ++code) {
        // A glyph is five column bytes, and the table starts at code 32.
        const uint8_t* glyph = font_glyphs[code - 32];
        SCOPED_TRACE(testing::Message() << "code " << code);
        const bool blank = code == 32 || code == '@' || code == '}' || code == '~' || code == 127;
        EXPECT_EQ(blank, (glyph[0] | glyph[1] | glyph[2] | glyph[3] | glyph[4]) == 0);
        // Just these three shapes use the fifth column and so run into the next cell.
        EXPECT_EQ(code == '#' || code == '&' || code == '*', glyph[4] != 0);
        if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) {
            // Mask 0x83 covers bits 0, 1 and 7. With those clear, capitals and digits stay within
            // five rows, from y - 6 to y - 2.
            for (int j = 0; j < 5; ++j) EXPECT_EQ(glyph[j] & 0x83, 0) << "column " << j;
        }
    }
}

}  // namespace
