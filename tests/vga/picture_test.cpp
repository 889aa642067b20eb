// A text sample and a fan of lines as the adapter shows them. With
// DIEROLL_PICTURE_DIR set, the picture is also written there as
// vga_text_and_lines.png to be looked at:
//   DIEROLL_PICTURE_DIR=/tmp ./test_vga --gtest_filter='Picture*'
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#if DIEROLL_HAVE_PNG
#include "platform/record/png/png_dump.h"
#endif
#include "vga/draw.h"
#include "vga/palette.h"
#include "vga_test_support.h"

namespace {

using namespace dieroll;

using PictureTest = vga_test::VgaTest;

TEST_F(PictureTest, TextSampleAndFanOfLines) {
    for (int i = 1; i <= 32; ++i)  // a hue ramp for the fan
        set_palette_entry(static_cast<uint8_t>(i), static_cast<uint8_t>(63 - i), static_cast<uint8_t>(i * 2 - 1),
                          static_cast<uint8_t>(20 + i));
    set_palette_entry(200, 63, 63, 63);
    set_palette_entry(201, 10, 10, 30);

    // Spokes from the centre to points far outside the page, cut at its edges.
    constexpr int spokes = 32;
    const int cx = 160, cy = 150;
    for (int i = 0; i < spokes; ++i) {
        const double angle = 2 * std::numbers::pi * i / spokes;
        draw_line(cx, cy, static_cast<int16_t>(cx + 1000 * std::cos(angle)),
                  static_cast<int16_t>(cy + 1000 * std::sin(angle)), static_cast<uint8_t>(i + 1));
    }
    const char* lines[] = {
        " !\"#$%&'()*+,-./0123456789:;<=>?",
        "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_",
        "`abcdefghijklmnopqrstuvwxyz{|}~",
        "The quick brown fox jumps over the lazy dog.",
    };
    for (int i = 0; i < 4; ++i) {
        const int16_t y = static_cast<int16_t>(12 + 12 * i);
        draw_text(4, y, lines[i], 200, 201, 2);
    }

    host::Picture picture;
    host::capture_picture(&picture);
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 240);
    EXPECT_EQ(picture.pixels[cy * 320 + cx], spokes);  // the last spoke drawn through the centre

    // Every spoke reaches the border of the page.
    int border = 0;
    for (int x = 0; x < 320; ++x) border += picture.pixels[x] != 0, border += picture.pixels[239 * 320 + x] != 0;
    for (int y = 1; y < 239; ++y) border += picture.pixels[y * 320] != 0, border += picture.pixels[y * 320 + 319] != 0;
    EXPECT_GE(border, spokes);

    if (const char* dir = std::getenv("DIEROLL_PICTURE_DIR")) {
#if DIEROLL_HAVE_PNG
        std::string error;
        EXPECT_TRUE(host::write_indexed_png(std::string(dir) + "/vga_text_and_lines.png", picture, &error)) << error;
#else
        ADD_FAILURE() << "DIEROLL_PICTURE_DIR (" << dir << ") needs a build with libpng";
#endif
    }
}

}  // namespace
