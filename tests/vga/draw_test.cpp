// Pixels and lines: clipping to clip_window and to the page, the end masks of
// horizontal lines and the stepping of slanted ones.
#include "vga/draw.h"

#include "pc/pc.h"
#include "vga_test_support.h"

namespace {

using namespace dieroll;
using vga_test::drawn_pixels;
using vga_test::nonzero_outside;
using vga_test::PixelList;
using vga_test::sorted_by_row;

constexpr uint8_t ink = 0x2B;

class DrawTest : public vga_test::VgaTest {
protected:
    // Draws the line into cleared memory with a stale Map Mask and returns
    // what was set in the draw page; nothing may change outside it.
    PixelList line(int x1, int y1, int x2, int y2) {
        std::memset(host::adapter.memory, 0, sizeof host::adapter.memory);
        outpw(0x3C4, 0x0002);
        draw_line(static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
                  static_cast<int16_t>(y2), ink);
        EXPECT_EQ(nonzero_outside(draw_segment), 0);
        return drawn_pixels(draw_segment);
    }
};

PixelList row_run(int x1, int x2, int y) {
    PixelList pixels;
    for (int x = x1; x <= x2; ++x) pixels.push_back({x, y});
    return pixels;
}

PixelList column_run(int x, int y1, int y2) {
    PixelList pixels;
    for (int y = y1; y <= y2; ++y) pixels.push_back({x, y});
    return pixels;
}

TEST_F(DrawTest, PutPixelTreatsAllFourBoundsAsInclusive) {
    clip_window = {10, 20, 30, 40};
    const struct {
        int x, y;
        bool drawn;
    } cases[] = {
        {10, 20, true}, {30, 40, true}, {9, 20, false}, {31, 40, false}, {10, 19, false}, {10, 41, false},
    };
    for (const auto& c : cases) {
        SetUp();
        clip_window = {10, 20, 30, 40};
        outpw(0x3C4, 0x0002);
        put_pixel(static_cast<int16_t>(c.x), static_cast<int16_t>(c.y), ink);
        const PixelList expected = c.drawn ? PixelList{{c.x, c.y}} : PixelList{};
        EXPECT_EQ(drawn_pixels(draw_segment), expected) << c.x << "," << c.y;
    }
}

TEST_F(DrawTest, InitialWindowEdgesBeyondThePageWriteNothing) {
    // x = 320 would be the first pixel of the next row, y = 240 the first row
    // of the next page.
    for (uint16_t segment : {page_set.segment[0], page_set.segment[1]}) {
        SetUp();
        draw_segment = segment;
        put_pixel(320, 5, ink);
        put_pixel(0, 240, ink);
        put_pixel(320, 240, ink);
        EXPECT_EQ(nonzero_outside(segment), 0);
        EXPECT_TRUE(drawn_pixels(segment).empty());
        put_pixel(319, 239, ink);
        EXPECT_EQ(drawn_pixels(segment), (PixelList{{319, 239}}));
    }
}

TEST_F(DrawTest, LastPixelOfPageOneIsTheByteBeforeTheLabelPage) {
    draw_segment = page_set.segment[1];
    put_pixel(319, 239, ink);
    EXPECT_EQ(host::plane_byte(3, 0x95FF), ink);
}

struct HorizontalCase {
    int x1, x2, y;
    int left, right;  // what is drawn
};

TEST_F(DrawTest, HorizontalLinesUseTheEndMasksAndAFullMiddleRun) {
    const HorizontalCase cases[] = {
        {5, 6, 10, 5, 6},                                   // one byte, planes 1 and 2
        {2, 9, 10, 2, 9},                                   // end, middle, end
        {3, 4, 10, 3, 4},                                   // two end bytes, no middle
        {9, 2, 10, 2, 9},                                   // either order
        {4, 7, 3, 4, 7},                                    // one whole byte
        {0, 319, 0, 0, 319},      {-50, 400, 239, 0, 319},  // through x = 320 it would reach the next row
        {300, 5000, 7, 300, 319},
    };
    for (const HorizontalCase& c : cases) {
        EXPECT_EQ(line(c.x1, c.y, c.x2, c.y), row_run(c.left, c.right, c.y)) << c.x1 << ".." << c.x2;
    }
}

TEST_F(DrawTest, HorizontalLineClipsToTheWindow) {
    clip_window = {10, 20, 30, 40};
    EXPECT_EQ(line(0, 25, 100, 25), row_run(10, 30, 25));
    EXPECT_TRUE(line(0, 19, 100, 19).empty());
    EXPECT_TRUE(line(31, 25, 100, 25).empty());
    EXPECT_TRUE(line(0, 25, 9, 25).empty());
}

TEST_F(DrawTest, VerticalLinesClipToTheWindowAndThePage) {
    clip_window.y_max = 239;
    EXPECT_EQ(line(10, 230, 10, 255), column_run(10, 230, 239));

    // Row 240 of a page is the first row of what follows it.
    clip_window = {0, 0, 320, 240};
    for (uint16_t segment : {page_set.segment[0], page_set.segment[1]}) {
        draw_segment = segment;
        EXPECT_EQ(line(7, 300, 7, 235), column_run(7, 235, 239));
        EXPECT_TRUE(line(320, 0, 320, 239).empty());
    }

    clip_window = {10, 20, 30, 40};
    EXPECT_EQ(line(30, -100, 30, 100), column_run(30, 20, 40));
    EXPECT_TRUE(line(31, 0, 31, 100).empty());
    EXPECT_TRUE(line(15, 41, 15, 100).empty());
}

TEST_F(DrawTest, EqualEndPointsDrawOnePixelInsideTheWindow) {
    EXPECT_EQ(line(7, 7, 7, 7), (PixelList{{7, 7}}));
    clip_window = {10, 10, 20, 20};
    EXPECT_TRUE(line(7, 7, 7, 7).empty());
}

struct SlantedCase {
    int x1, y1, x2, y2;
    PixelList pixels;
};

TEST_F(DrawTest, SlantedLinesStepAsBresenhamFromEitherEnd) {
    const SlantedCase cases[] = {
        // x-major: d = -1, 1, -3
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        // 45 degrees is y-major
        {0, 0, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},
        // x-major upwards; d starts at exactly 0, which steps the row
        {0, 3, 6, 0, {{0, 3}, {1, 2}, {2, 2}, {3, 1}, {4, 1}, {5, 0}, {6, 0}}},
        // x-major across a byte boundary
        {2, 0, 9, 1, {{2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 1}, {7, 1}, {8, 1}, {9, 1}}},
        // y-major leftwards, from plane 0 of byte 1 to plane 3 of byte 0
        {5, 0, 3, 5, {{5, 0}, {5, 1}, {4, 2}, {4, 3}, {3, 4}, {3, 5}}},
        {5, 0, 2, 3, {{5, 0}, {4, 1}, {3, 2}, {2, 3}}},
        // y-major rightwards across a byte boundary
        {3, 10, 4, 11, {{3, 10}, {4, 11}}},
    };
    for (const SlantedCase& c : cases) {
        EXPECT_EQ(line(c.x1, c.y1, c.x2, c.y2), sorted_by_row(c.pixels))
            << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
        EXPECT_EQ(line(c.x2, c.y2, c.x1, c.y1), sorted_by_row(c.pixels))
            << c.x2 << "," << c.y2 << " - " << c.x1 << "," << c.y1;
    }
}

PixelList diagonal(int from, int to) {
    PixelList pixels;
    for (int i = from; i <= to; ++i) pixels.push_back({i, i});
    return pixels;
}

TEST_F(DrawTest, SlantedLinesAreCutAtTheWindowEdges) {
    EXPECT_EQ(line(-10, -10, 20, 20), diagonal(0, 20));
    // Cut at the window's y_max of 240 it would end on (240, 240), the first
    // row of the next page.
    EXPECT_EQ(line(230, 230, 250, 250), diagonal(230, 239));
    clip_window = {5, 5, 15, 15};
    EXPECT_EQ(line(0, 0, 100, 100), diagonal(5, 15));
    // Cut at y_min first, which leaves x at 9, then at x_min: the line starts
    // on (10, 15). Cutting at x_min first would have started it on (10, 10).
    clip_window = {10, 10, 100, 100};
    const PixelList cut = line(0, -52, 21, 80);
    ASSERT_EQ(cut.size(), 66u);
    EXPECT_EQ(cut.front(), (vga_test::Pixel{10, 15}));
    EXPECT_EQ(cut.back(), (vga_test::Pixel{21, 80}));
    // The end points differ by more than 16 bits.
    clip_window = {50, 50, 100, 100};
    EXPECT_EQ(line(-32768, -32768, 32767, 32767), diagonal(50, 100));
}

TEST_F(DrawTest, SlantedLinesWhollyOutsideTheWindowDrawNothing) {
    clip_window = {50, 50, 100, 100};
    EXPECT_TRUE(line(0, 0, 40, 30).empty());   // both left of x_min
    EXPECT_TRUE(line(60, 0, 90, 49).empty());  // both above y_min
    EXPECT_TRUE(line(0, 60, 60, 0).empty());   // passes outside the corner
}

TEST_F(DrawTest, AnEmptyWindowDrawsNothing) {
    clip_window = {200, 10, 100, 50};
    EXPECT_TRUE(line(0, 0, 319, 239).empty());
    EXPECT_TRUE(line(0, 20, 319, 20).empty());
    clip_window = {0, 200, 319, 100};
    EXPECT_TRUE(line(50, 0, 50, 239).empty());
    clip_window = {400, 0, 500, 239};  // wholly right of the page
    EXPECT_TRUE(line(0, 0, 319, 239).empty());
    EXPECT_TRUE(line(330, 0, 450, 239).empty());
}

}  // namespace
