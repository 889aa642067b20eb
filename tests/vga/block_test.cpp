// Rectangle fill and latch copy: clipping to the page, widening to column
// groups, and the Bit Mask left at 0xFF.
#include "vga/block.h"

#include "pc/pc.h"
#include "vga_test_support.h"

namespace {

using namespace dieroll;
using vga_test::page_base;
using vga_test::page_pixel;

// Runs fill_rect and copy_rect on rectangles inside, across and outside the page and compares the
// whole of video memory with what should be there. Each table row pairs the rectangle given with
// the one that should change, and expect_memory turns that into an expected value for every byte,
// so a stray write in another page fails too. Every table case starts from a fresh SetUp with a
// wrong Map Mask. The last test runs a copy and then a fill, since the two share the adapter's
// latches and Bit Mask.
struct Rect {
    int x1, y1, x2, y2;  // inclusive; x2 < x1 means empty
};
// No x is both at least 0 and at most -1, so inside() is false for every pixel and the whole
// memory must keep its outside value.
constexpr Rect nothing = {0, 0, -1, -1};

bool inside(const Rect& r, int x, int y) { return x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2; }

class BlockTest : public vga_test::VgaTest {
protected:
    // Every byte of video memory: the expected value inside `area` of the page
    // at `segment`, and `outside(offset, plane)` everywhere else.
    template <typename Inside, typename Outside>
    void expect_memory(uint16_t segment, const Rect& area, Inside inside_value, Outside outside_value) {
        int wrong = 0;
        const uint32_t base = page_base(segment);
        for (uint32_t offset = 0; offset < host::plane_bytes; ++offset) {
            for (int plane = 0; plane < 4; ++plane) {
                uint8_t expected = static_cast<uint8_t>(outside_value(offset, plane));
                if (offset >= base && offset < base + vga_test::page_bytes) {
                    // A byte address covers four neighbouring pixels, one in each plane, and a row
                    // takes 80 addresses. Offset 801 of the page in plane 2 is x = 1 * 4 + 2 = 6,
                    // y = 10.
                    const int x = static_cast<int>((offset - base) % 80) * 4 + plane;
                    const int y = static_cast<int>((offset - base) / 80);
                    if (inside(area, x, y)) expected = static_cast<uint8_t>(inside_value(x, y));
                }
                // Each wrong byte is counted but only the first five are reported; a bad fill
                // could otherwise print many thousands of lines. The total is checked after the
                // loops.
                if (host::plane_byte(plane, static_cast<uint16_t>(offset)) != expected && ++wrong <= 5)
                    ADD_FAILURE() << "offset 0x" << std::hex << offset << " plane " << plane;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
};

struct FillCase {
    Rect given;
    Rect filled;
};

TEST_F(BlockTest, FillClipsToThePageAndWidensToColumnGroups) {
    // The left edge goes down to a multiple of 4 and the right edge up to the last pixel of its
    // group: 136 to 190 becomes 136 to 191. Emptiness is judged on groups, not pixels, so 3 to 1
    // still fills 0 to 3.
    const FillCase cases[] = {
        {{0, 0, 319, 239}, {0, 0, 319, 239}},
        {{5, 10, 6, 10}, {4, 10, 7, 10}},
        {{-20, -5, 400, 300}, {0, 0, 319, 239}},
        {{320, 0, 330, 10}, nothing},
        {{0, 240, 10, 250}, nothing},
        {{3, 0, 1, 0}, {0, 0, 3, 0}},  // both in group 0
        {{4, 0, 3, 0}, nothing},       // group 1 before group 0
        {{-10, 5, -1, 8}, nothing},
        {{10, -9, 20, -1}, nothing},
        {{10, 20, 20, 19}, nothing},
        {{317, 237, 500, 500}, {316, 237, 319, 239}},
        {{136, 100, 190, 108}, {136, 100, 191, 108}},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "fill_rect " << c.given.x1 << "," << c.given.y1 << " - " << c.given.x2 << ","
                                        << c.given.y2);
        // gtest calls SetUp once per test, not per case. Without this call the 0x5A bytes of the
        // previous case would be counted as stray writes.
        SetUp();
        // A fill that did not set the mask itself would reach only every fourth pixel.
        outpw(0x3C4, 0x0102);  // a stale Map Mask of plane 0 alone
        fill_rect(page_set.segment[1], static_cast<int16_t>(c.given.x1), static_cast<int16_t>(c.given.y1),
                  static_cast<int16_t>(c.given.x2), static_cast<int16_t>(c.given.y2), 0x5A);
        expect_memory(
            page_set.segment[1], c.filled, [](int, int) { return 0x5A; }, [](uint32_t, int) { return 0; });
        EXPECT_EQ(host::adapter.gc[8], 0xFF);
    }
}

// Label page: a different value at every pixel; destination: a marker.
constexpr uint8_t marker = 0xEE;

// Values run from 1 to 251, never the 0 of cleared memory. One step right adds 7 and one step down
// 13 (modulo 251), so a copy shifted by a pixel or a row does not match.
uint8_t pattern(int x, int y) { return static_cast<uint8_t>((x * 7 + y * 13) % 251 + 1); }

struct CopyCase {
    Rect given;
    Rect copied;
};

TEST_F(BlockTest, CopyMovesExactlyTheClippedGroupsAndRestoresTheBitMask) {
    const CopyCase cases[] = {
        {{136, 100, 190, 110}, {136, 100, 191, 110}},
        {{0, 0, 319, 239}, {0, 0, 319, 239}},
        {{-8, -3, 330, 5}, {0, 0, 319, 5}},
        {{2, 239, 2, 400}, {0, 239, 3, 239}},
        {{320, 0, 400, 10}, nothing},
        {{0, -20, 10, -1}, nothing},
        {{4, 0, 3, 10}, nothing},
        {{0, 50, 10, 49}, nothing},
    };
    const uint16_t source = page_set.label_segment, destination = page_set.segment[1];
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "copy_rect " << c.given.x1 << "," << c.given.y1 << " - " << c.given.x2 << ","
                                        << c.given.y2);
        SetUp();
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                page_pixel(source, x, y) = pattern(x, y);
                page_pixel(destination, x, y) = marker;
            }
        outpw(0x3C4, 0x0302);  // a stale Map Mask of planes 0 and 1
        copy_rect(source, destination, static_cast<int16_t>(c.given.x1), static_cast<int16_t>(c.given.y1),
                  static_cast<int16_t>(c.given.x2), static_cast<int16_t>(c.given.y2));
        EXPECT_EQ(host::adapter.gc[8], 0xFF);

        const uint32_t label = page_base(source), page_1 = page_base(destination);
        // Outside the copied area the source page must still hold its pattern, the rest of the
        // destination its marker, and the remaining memory zero.
        expect_memory(destination, c.copied, pattern, [&](uint32_t offset, int plane) -> uint8_t {
            if (offset >= label && offset < label + vga_test::page_bytes)
                return pattern(static_cast<int>((offset - label) % 80) * 4 + plane,
                               static_cast<int>((offset - label) / 80));
            if (offset >= page_1 && offset < page_1 + vga_test::page_bytes) return marker;
            return 0;
        });
    }
}

TEST_F(BlockTest, FillAfterCopyStoresTheColourNotTheLatches) {
    page_pixel(page_set.label_segment, 0, 0) = 9;
    // This leaves the source group in the latches. A VGA write with a Bit Mask of zero stores the
    // latches and ignores the processor's byte, so a mask not put back would spoil the fill that
    // follows.
    copy_rect(page_set.label_segment, page_set.segment[0], 0, 0, 3, 0);
    fill_rect(page_set.segment[0], 0, 1, 3, 1, 0x33);
    EXPECT_EQ(page_pixel(page_set.segment[0], 0, 0), 9);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(page_pixel(page_set.segment[0], x, 1), 0x33) << x;
}

}  // namespace
