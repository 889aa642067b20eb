// The capture that keeps the pages shown and copies again only what was
// written since: after whatever the program does to the adapter, what it
// gives is what a whole capture gives.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "emu/adapter.h"
#include "emu/machine.h"
#include "emu/picture.h"
#include "pc/pc.h"
#include "vga/mode.h"

namespace {

using host::fill_bytes;
using host::outp;
using host::outpw;
using host::pokeb;

// Drives the emulated adapter through twelve frames of each case and checks that
// host::PictureCapture gives the same size, palette and pixels as host::capture_picture, which
// serves as the reference. A case's step writes memory and registers, then the test takes over the
// start address, and only then are the captures made. Two captures live side by side, one of them
// skipping frames, so neither may depend on the other having seen a write. A last test checks the
// row stamps. A page is 240 rows of 80 addresses, hence the spacing of 19200.
constexpr uint16_t page_start[3] = {0, 19200, 38400};

// A word written to the CRTC port carries the register index in its low byte and the value in its
// high byte. 19200 is 0x4B00, so the two words are 0x4B0C and 0x000D. The test calls
// take_over_start_address before it captures.
void show(uint16_t start) {
    outpw(0x3D4, static_cast<uint16_t>(0x0C | (start & 0xFF00)));
    outpw(0x3D4, static_cast<uint16_t>(0x0D | ((start & 0xFF) << 8)));
}
void map_mask(uint8_t mask) { outpw(0x3C4, static_cast<uint16_t>(0x02 | (mask << 8))); }
// Even frames show page 0 and odd frames page 1, so a step that draws into page_start[frame & 1]
// before flipping draws into the page not yet shown.
void flip(int frame) { show(page_start[frame & 1]); }

// A box of colour at (x, y) in the page at start, as the program fills one.
void box(uint16_t start, int x, int y, int width, int height, uint8_t colour) {
    // With all four planes enabled one byte sets four pixels, so x and width are meant to be
    // multiples of 4; the divisions below drop any remainder. The mask stays at 0x0F afterwards.
    map_mask(0x0F);
    for (int row = y; row < y + height; ++row)
        fill_bytes(0xA000, static_cast<uint16_t>(start + row * 80 + x / 4), colour, static_cast<uint16_t>(width / 4));
}

// The step is a plain function pointer, so the lambdas in the table cannot capture anything; what
// varies comes from the frame number and the shared random generator.
struct CaptureCase {
    const char* name;
    void (*step)(int frame, std::mt19937& random);  // what happens before the capture of this frame
};

const CaptureCase cases[] = {
    {"page flips, nothing written", [](int frame, std::mt19937&) { flip(frame); }},
    {"a box erased and drawn again in the page not shown",
     [](int frame, std::mt19937&) {
         const uint16_t start = page_start[frame & 1];
         // With two pages in turn, this page was last drawn two frames ago. Frame 5 erases the box
         // at x = 24 that frame 3 drew and draws the new one at x = 40; frames 0 and 1 have no
         // earlier box and erase at 0.
         box(start, 8 * (frame - 2 < 0 ? 0 : frame - 2), 100, 100, 90, 3);
         box(start, 8 * frame, 100, 100, 90, static_cast<uint8_t>(40 + frame));
         flip(frame);
     }},
    {"writes to the page shown",
     [](int frame, std::mt19937& random) {
         show(0);
         for (int i = 0; i < 50; ++i) pokeb(0xA000, static_cast<uint16_t>(random() % 19200), static_cast<uint8_t>(frame));
     }},
    {"single planes through the Map Mask, in both pages",
     [](int frame, std::mt19937& random) {
         for (int i = 0; i < 200; ++i) {
             // One plane at a time means that a poke changes a single pixel and leaves its three
             // neighbours in the group alone.
             map_mask(static_cast<uint8_t>(1 << (random() % 4)));
             pokeb(0xA000, static_cast<uint16_t>(random() % 38400), static_cast<uint8_t>(random()));
         }
         flip(frame);
     }},
    {"single writes at either end of a page and just past it",
     [](int frame, std::mt19937& random) {
         map_mask(0x0F);
         const uint16_t start = page_start[frame & 1];
         // The page's first and last byte, then the byte before and the byte after it. For page 0
         // the byte before wraps to 65535, the end of memory.
         const uint16_t at[] = {start, static_cast<uint16_t>(start + 19199), static_cast<uint16_t>(start - 1),
                                static_cast<uint16_t>(start + 19200)};
         pokeb(0xA000, at[random() % 4], static_cast<uint8_t>(frame + 1));
         if (frame % 3 == 0) pokeb(0xA000, at[random() % 2], static_cast<uint8_t>(frame + 2));
         flip(frame);
     }},
    {"long runs across rows and marks",
     [](int frame, std::mt19937& random) {
         map_mask(0x0F);
         fill_bytes(0xA000, static_cast<uint16_t>(page_start[frame & 1] + 7 + random() % 1000), static_cast<uint8_t>(frame + 9),
                    static_cast<uint16_t>(500 + random() % 3000));
         flip(frame);
     }},
    {"the palette changes, the pixels do not",
     [](int frame, std::mt19937& random) {
         outp(0x3C8, static_cast<uint8_t>(random()));
         // Three writes make one palette entry and the index moves on by itself, so 30 writes
         // change ten entries from the random one selected. Video memory is not touched.
         for (int i = 0; i < 30; ++i) outp(0x3C9, static_cast<uint8_t>(random() & 63));
         flip(frame);
     }},
    {"start addresses off the marks' bounds",
     [](int frame, std::mt19937& random) {
         box(static_cast<uint16_t>(page_start[frame & 1] + 5), 4 * static_cast<int>(random() % 40), 10 + frame, 64, 30,
             static_cast<uint8_t>(frame));
         // The start is 5 addresses past the page in frames 0 and 1, and 7 past it in frames 2 and
         // 3, so the same page is seen from two offsets.
         show(static_cast<uint16_t>(page_start[frame & 1] + 5 + (frame & 2)));
     }},
    {"a page that wraps past the end of memory",
     [](int frame, std::mt19937& random) {
         map_mask(0x0F);
         // The cast to 16 bits folds the sum, so the writes land on both sides of the end of
         // memory. A page shown from 0xF000 runs 4096 bytes to the end and goes on at address 0.
         for (int i = 0; i < 40; ++i) pokeb(0xA000, static_cast<uint16_t>(0xFF00 + random() % 0x4000), static_cast<uint8_t>(frame + i));
         show(frame & 1 ? 0xFFF0 : 0xF000);
     }},
    {"the row pitch changes",
     [](int frame, std::mt19937& random) {
         // Register 0x13 counts in units of two bytes here: 40 gives rows of 80 bytes, 50 gives
         // rows of 100. box() still lays its rows 80 apart, so from frame 4 on the same bytes fall
         // on other pixels.
         outpw(0x3D4, static_cast<uint16_t>(0x13 | ((frame < 4 ? 40 : 50) << 8)));
         box(page_start[frame & 1], 4 * static_cast<int>(random() % 60), static_cast<int>(random() % 150), 80, 40,
             static_cast<uint8_t>(frame + 1));
         flip(frame);
     }},
    {"latched copies with the Bit Mask at zero",
     [](int frame, std::mt19937& random) {
         map_mask(0x0F);
         outpw(0x3CE, 0x0008);  // every bit from the latches
         for (int i = 0; i < 300; ++i) {
             // The read is made for its side effect: it loads the latches with the four planes at
             // this address. The poke below then stores those, not its 0.
             const uint16_t from = static_cast<uint16_t>(page_start[2] + random() % 19200);
             (void)host::peekb(0xA000, from);
             pokeb(0xA000, static_cast<uint16_t>(page_start[frame & 1] + random() % 19200), 0);
         }
         outpw(0x3CE, 0xFF08);
         flip(frame);
     }},
    {"three pages in turn",
     [](int frame, std::mt19937& random) {
         box(page_start[frame % 3], 4 * static_cast<int>(random() % 50), 20, 100, 100, static_cast<uint8_t>(frame));
         show(page_start[frame % 3]);
     }},
    {"the mode set again, memory cleared",
     [](int frame, std::mt19937&) {
         if (frame == 4) dieroll::set_mode_x();
         if (frame == 8) {
             // The BIOS clears memory as it sets its mode; the registers
             // are then put back as they were, the memory left cleared.
             uint8_t crtc[25];
             // Must come before the BIOS call, which overwrites these registers.
             std::memcpy(crtc, host::adapter.crtc, sizeof crtc);
             host::Registers regs = {0x0013, 0, 0, 0};
             host::video_bios(&regs);
             outpw(0x3C4, 0x0604);
             outp(0x3C2, 0xE3);
             // Clears the write protection in register 0x11. While it is on, a VGA ignores writes
             // to CRTC registers 0 to 7, and the loop below starts with those.
             outpw(0x3D4, 0x0011);
             for (int i = 0; i < 25; ++i) outpw(0x3D4, static_cast<uint16_t>(i | crtc[i] << 8));
         }
         box(page_start[frame & 1], 16 * frame, 40, 64, 64, static_cast<uint8_t>(frame + 100));
         flip(frame);
     }},
    {"the chained 256-colour mode",
     [](int frame, std::mt19937& random) {
         // From this frame on a byte is one pixel and the picture is 320 x 200, hence the 64000
         // addresses below. The later frames leave the start address as the mode set left it.
         if (frame == 2) {
             host::Registers regs = {0x0013, 0, 0, 0};
             host::video_bios(&regs);
         }
         for (int i = 0; i < 500; ++i) pokeb(0xA000, static_cast<uint16_t>(random() % 64000), static_cast<uint8_t>(random()));
         if (frame < 2) flip(frame);
     }},
    {"writes anywhere, flips at random",
     [](int, std::mt19937& random) {
         for (int i = 0; i < 100; ++i) {
             // The mask may come out as 0, in which case the write changes no plane at all; the
             // fill's length may be 0 as well.
             map_mask(static_cast<uint8_t>(random() % 16));
             if (random() % 2) pokeb(0xA000, static_cast<uint16_t>(random()), static_cast<uint8_t>(random()));
             else fill_bytes(0xA000, static_cast<uint16_t>(random()), static_cast<uint8_t>(random()),
                             static_cast<uint16_t>(random() % 400));
         }
         show(page_start[random() % 2]);
     }},
};

class CaptureTest : public ::testing::TestWithParam<CaptureCase> {};

// Every frame of the case, captured by the capture that keeps its pages
// (and by a second one alive at the same time, which has marks of its own),
// and read in place, against a whole capture.
TEST_P(CaptureTest, EqualsAWholeCapture) {
    host::machine_start(host::MachineSettings{}, nullptr);
    dieroll::set_mode_x();
    // A colour of its own for each page, so that a capture giving the wrong page does not match.
    for (int page = 0; page < 3; ++page) box(page_start[page], 0, 0, 320, 240, static_cast<uint8_t>(10 + page));
    box(page_start[1], 60, 60, 120, 20, 7);
    auto kept = std::make_unique<host::PictureCapture>(), other = std::make_unique<host::PictureCapture>();
    auto whole = std::make_unique<host::Picture>();
    // A fixed seed makes the same writes on every run, so a failing frame can be reproduced.
    std::mt19937 random(8);
    for (int frame = 0; frame < 12; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        GetParam().step(frame, random);
        host::take_over_start_address();
        host::capture_picture(whole.get());
        for (host::PictureCapture* capture : {kept.get(), other.get()}) {
            // The second capture skips frames 1, 4, 7 and 10. What was written in those frames
            // must still turn up when it captures the next one.
            if (capture == other.get() && frame % 3 == 1) continue;  // it misses some frames
            const host::Picture& picture = capture->capture();
            ASSERT_EQ(picture.width, whole->width);
            ASSERT_EQ(picture.height, whole->height);
            EXPECT_EQ(std::memcmp(picture.dac, whole->dac, sizeof whole->dac), 0);
            for (int y = 0; y < whole->height; ++y) {
                const uint8_t* row = &picture.pixels[y * whole->width];
                const uint8_t* expected = &whole->pixels[y * whole->width];
                for (int x = 0; x < whole->width; ++x)
                    ASSERT_EQ(row[x], expected[x]) << "at (" << x << ", " << y << ")";
            }
        }
        // Only the first capture is asked, as it has captured this very frame while the other may
        // have skipped it.
        const host::ShownRows rows = kept->shown_rows();
        ASSERT_EQ(rows.width, whole->width);
        ASSERT_EQ(rows.height, whole->height);
        EXPECT_EQ(std::memcmp(rows.dac, whole->dac, sizeof whole->dac), 0);
        for (int y = 0; y < whole->height; ++y)
            ASSERT_EQ(std::memcmp(rows.row(y), &whole->pixels[y * whole->width], whole->width), 0)
                << "row " << y << " in place";
    }
}

INSTANTIATE_TEST_SUITE_P(Writes, CaptureTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<CaptureCase>& case_info) {
                             std::string name;
                             // Spaces and punctuation are dropped, so the case names must differ
                             // in their letters and digits.
                             for (const char* c = case_info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// Rows that did not change keep their stamps; a row written gets a new one.
TEST(CaptureStamps, OnlyChangedRowsGetNewStamps) {
    host::machine_start(host::MachineSettings{}, nullptr);
    dieroll::set_mode_x();
    auto capture = std::make_unique<host::PictureCapture>();
    show(0);
    host::take_over_start_address();
    std::vector<uint64_t> before(240);
    const host::Picture& first = capture->capture();
    // The stamps are copied out because the second capture returns the same Picture object, and
    // comparing through the first reference would compare the stamps with themselves.
    std::memcpy(before.data(), first.row_stamps, 240 * sizeof(uint64_t));
    box(0, 100, 50, 40, 3, 9);     // rows 50..52 of the page shown
    box(19200, 100, 80, 40, 3, 9);  // another page: nothing shown changes
    host::take_over_start_address();
    const host::Picture& again = capture->capture();
    EXPECT_EQ(&again, &first);
    for (int y = 0; y < 240; ++y) {
        if (y >= 50 && y < 53) EXPECT_NE(again.row_stamps[y], before[y]) << y;
        else EXPECT_EQ(again.row_stamps[y], before[y]) << y;
        EXPECT_NE(again.row_stamps[y], 0u) << y;
    }
}

}  // namespace
