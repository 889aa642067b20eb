// Seeded random lines: whatever the end points and the window, nothing is
// written outside the window or the page, and unclipped lines do not depend
// on the order of their end points.
#include <random>

#include "pc/pc.h"
#include "vga/draw.h"
#include "vga_test_support.h"

namespace {

using namespace dieroll;
using vga_test::page_base;

// Both tests draw their cases from one generator with a fixed seed, and the fixture is constructed
// anew for each test, so a failing case comes back on the next run. Adding, removing or reordering
// a call to between() changes all the cases that follow it.
class LinePropertyTest : public vga_test::VgaTest {
protected:
    std::mt19937 random{20261222};

    // Both bounds are included, and low must not exceed high.
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

    // Mostly near the page, sometimes far outside, sometimes at the ends of
    // the 16-bit range.
    int coordinate(int size) {
        // Six draws in ten take the default, which for a size of 320 gives -20 to 340. Two in ten
        // give -960 to 1280, one in ten the whole 16-bit range and one in ten exactly one of its
        // ends.
        switch (between(0, 9)) {
            case 0: return between(-32768, 32767);
            case 1: return between(0, 1) ? -32768 : 32767;
            case 2:
            case 3: return between(-3 * size, 4 * size);
            default: return between(-20, size + 20);
        }
    }

    ClipWindow window() {
        if (between(0, 4) == 0) return {0, 0, 320, 240};  // the initial window, reaching past the page
        // Each initializer is finished before the next begins, so the corners take their values
        // from the generator in a fixed order.
        int x1 = between(0, 319), x2 = between(0, 319), y1 = between(0, 239), y2 = between(0, 239);
        // One time in ten the corners stay as drawn. With x1 = 200 and x2 = 100 no x satisfies
        // both bounds, so the test then expects an empty page.
        if (between(0, 9) != 0) {  // now and then a window turned inside out
            if (x1 > x2) std::swap(x1, x2);
            if (y1 > y2) std::swap(y1, y2);
        }
        return {static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2), static_cast<int16_t>(y2)};
    }
};

TEST_F(LinePropertyTest, NothingIsWrittenOutsideTheWindow) {
    const uint16_t segment = page_set.segment[1];
    draw_segment = segment;
    // The page's bytes in each plane are first up to, but not including, last.
    const uint32_t first = page_base(segment), last = first + vga_test::page_bytes;
    for (int i = 0; i < 3000; ++i) {
        // What an earlier round drew would otherwise be counted as part of this line.
        std::memset(host::adapter.memory, 0, sizeof host::adapter.memory);
        clip_window = window();
        // The checks use the window as it was before draw_line ran.
        const ClipWindow w = clip_window;
        const int x1 = coordinate(320), y1 = coordinate(240), x2 = coordinate(320), y2 = coordinate(240);
        draw_line(static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
                  static_cast<int16_t>(y2), 1);
        SCOPED_TRACE(testing::Message() << "line " << x1 << "," << y1 << " - " << x2 << "," << y2 << " window "
                                        << w.x_min << "," << w.y_min << " - " << w.x_max << "," << w.y_max);

        int drawn = 0, stray = 0;
        for (uint32_t offset = 0; offset < host::plane_bytes; ++offset) {
            for (int plane = 0; plane < 4; ++plane) {
                if (host::plane_byte(plane, static_cast<uint16_t>(offset)) == 0) continue;
                ++drawn;
                // One byte address covers four pixels, one per plane: 85 bytes into the page,
                // plane 2 is x = 5 * 4 + 2 = 22 in row 1. Below first the unsigned subtraction
                // wraps and x and y mean nothing, but the test of offset that follows already
                // counts such a byte as stray.
                const int x = static_cast<int>((offset - first) % 80) * 4 + plane;
                const int y = static_cast<int>((offset - first) / 80);
                if (offset < first || offset >= last || x < w.x_min || x > w.x_max || y < w.y_min || y > w.y_max)
                    ++stray;
            }
        }
        ASSERT_EQ(stray, 0);

        // Inside the window both end points are drawn, one pixel per step.
        const bool x1_in = x1 >= w.x_min && x1 <= w.x_max && x1 < 320;
        const bool x2_in = x2 >= w.x_min && x2 <= w.x_max && x2 < 320;
        const bool y1_in = y1 >= w.y_min && y1 <= w.y_max && y1 < 240;
        const bool y2_in = y2 >= w.y_min && y2 <= w.y_max && y2 < 240;
        // The initial window reaches to 320 and 240, hence the extra page limits above. No lower
        // page limit is needed, since the windows made here start at 0 or more.
        if (x1_in && x2_in && y1_in && y2_in) {
            EXPECT_EQ(vga_test::page_pixel(segment, x1, y1), 1);
            EXPECT_EQ(vga_test::page_pixel(segment, x2, y2), 1);
            // The longer axis moves one pixel per step, so (0,0) to (3,1) has max(3, 1) + 1 = 4
            // pixels, and equal end points give 1.
            ASSERT_EQ(drawn, std::max(std::abs(x2 - x1), std::abs(y2 - y1)) + 1);
        }
    }
}

TEST_F(LinePropertyTest, UnclippedLinesAreTheSameFromEitherEnd) {
    for (int i = 0; i < 3000; ++i) {
        std::memset(host::adapter.memory, 0, sizeof host::adapter.memory);
        const int16_t x1 = static_cast<int16_t>(between(0, 319)), y1 = static_cast<int16_t>(between(0, 239));
        int16_t x2 = static_cast<int16_t>(between(0, 319)), y2 = static_cast<int16_t>(between(0, 239));
        // One round in four is vertical and one horizontal. The value is replaced after all four
        // were drawn, so each round uses up the same number of coordinates.
        if (i % 4 == 0) x2 = x1;  // the vertical and horizontal cases too
        if (i % 4 == 1) y2 = y1;
        draw_segment = page_set.segment[0];
        draw_line(x1, y1, x2, y2, 1);
        draw_segment = page_set.segment[1];
        draw_line(x2, y2, x1, y1, 1);
        // The memory array holds the four plane bytes of an address side by side, so both the
        // page's start and its length are multiplied by 4.
        ASSERT_EQ(0, std::memcmp(&host::adapter.memory[page_base(page_set.segment[0]) << 2],
                                 &host::adapter.memory[page_base(page_set.segment[1]) << 2], vga_test::page_bytes * 4))
            << "line " << x1 << "," << y1 << " - " << x2 << "," << y2;
    }
}

}  // namespace
