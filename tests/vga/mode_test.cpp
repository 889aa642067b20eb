// The mode set, the page layout as the adapter shows it, and the page flip
// at the vertical retrace.
#include "vga/mode.h"

#include <gtest/gtest.h>

#include <cstring>

#include "emu/adapter.h"
#include "emu/machine.h"
#include "pc/pc.h"

namespace {

using namespace dieroll;

// SetUp starts the machine before the mode set, so each test begins from a known adapter state.
// The helpers work out retrace and frame length from the adapter's own beam timing, so the
// expected times follow the programmed mode.
class ModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::machine_start(host::MachineSettings{}, nullptr);
        set_mode_x();
    }

    // Where the beam is now, and whether this is the first instant of a retrace.
    static bool at_retrace_start() {
        // Time becomes a beam position by counting dots and dropping whole frames: at 25000 kHz,
        // 1000 ns are 25 dots. The machine time must be at least 1 ns, because the instant before
        // it is converted to unsigned too.
        const host::BeamTiming t = host::beam_timing();
        const int64_t now = host::machine_now_ns();
        auto status_at = [&](int64_t ns) {
            uint64_t dots = static_cast<uint64_t>(ns) * t.dot_clock_khz / 1000000u;
            return host::input_status_at(t, dots % (static_cast<uint64_t>(t.line_dots) * t.frame_lines));
        };
        // Bit 3 of the input status is set during vertical retrace. Set now and clear one
        // nanosecond earlier means the retrace has just begun.
        return (status_at(now) & 0x08) && !(status_at(now - 1) & 0x08);
    }

    static int64_t frame_ns() {
        const host::BeamTiming t = host::beam_timing();
        // Multiplying before dividing keeps the precision: 800 dots by 525 lines at 25175 kHz
        // gives 16683217 ns, with the fraction cut off.
        return static_cast<int64_t>(static_cast<uint64_t>(t.line_dots) * t.frame_lines * 1000000u / t.dot_clock_khz);
    }

    // Each capture overwrites it, so a picture has to be checked before the next one is taken.
    host::Picture picture;
};

TEST_F(ModeTest, EveryByteOfEveryPlaneIsZeroAfterTheModeSet) {
    host::machine_start(host::MachineSettings{}, nullptr);
    // SetUp has already set the mode once. Filling memory with a nonzero byte makes sure that the
    // zeros come from the call below.
    std::memset(host::adapter.memory, 0xA5, sizeof host::adapter.memory);
    set_mode_x();
    for (size_t i = 0; i < sizeof host::adapter.memory; ++i) ASSERT_EQ(host::adapter.memory[i], 0) << i;
}

TEST_F(ModeTest, TheAdapterShows320By240With80ByteRows) {
    EXPECT_FALSE(host::adapter.seq[4] & 0x08) << "chain-4 must be off";
    // Bit 7 of this register write-protects CRTC registers 0 to 7.
    EXPECT_EQ(host::adapter.crtc[0x11], 0xAC);
    host::capture_picture(&picture);
    EXPECT_EQ(picture.width, 320);
    EXPECT_EQ(picture.height, 240);

    // Pixel (x, y) of page 0 is plane x mod 4 of byte y * 80 + x / 4.
    outpw(0x3C4, 0x0402);  // plane 2
    // Byte 5 of row 3 in plane 2 is x = 5 * 4 + 2 = 22, the pixel checked below; its neighbour 21
    // belongs to plane 1.
    pokeb(0xA000, 3 * 80 + 5, 77);
    host::capture_picture(&picture);
    EXPECT_EQ(picture.pixels[3 * 320 + 22], 77);
    EXPECT_EQ(picture.pixels[3 * 320 + 21], 0);
}

TEST_F(ModeTest, LastPixelOfPageOneIsTheByteBeforeTheLabelPage) {
    outpw(0x3C4, 0x0802);  // plane 3
    // The offset is 239 * 80 + 79 = 0x4AFF, which added to the page's start of 0x4B00 gives
    // 0x95FF.
    pokeb(page_set.segment[1], 239 * 80 + 319 / 4, 200);
    EXPECT_EQ(host::plane_byte(3, 0x95FF), 200);
    EXPECT_EQ((page_set.label_segment - page_set.segment[1]) * 16, 0x4B00);

    show_page(page_set.start_address[1]);
    host::capture_picture(&picture);
    EXPECT_EQ(picture.pixels[239 * 320 + 319], 200);
}

TEST_F(ModeTest, ShowPageReturnsAtTheStartOfTheNextRetrace) {
    show_page(page_set.start_address[0]);
    EXPECT_TRUE(at_retrace_start());
    const int64_t first = host::machine_now_ns();

    // Called during the retrace, and with the page already shown: the next one.
    show_page(page_set.start_address[0]);
    EXPECT_TRUE(at_retrace_start());
    const int64_t second = host::machine_now_ns();
    // The 2 ns allow for rounding, as frame_ns() drops the fraction.
    EXPECT_NEAR(static_cast<double>(second - first), static_cast<double>(frame_ns()), 2.0);
    EXPECT_EQ(host::machine_frames_shown(), 2u);

    // Called in the middle of a frame.
    host::machine_wait_until(second + frame_ns() / 3);
    show_page(page_set.start_address[0]);
    EXPECT_TRUE(at_retrace_start());
    // The wait used up a third of the frame, so show_page takes only the remaining two thirds and
    // the total is still one frame.
    EXPECT_NEAR(static_cast<double>(host::machine_now_ns() - second), static_cast<double>(frame_ns()), 2.0);
}

TEST_F(ModeTest, RefreshIsAboutSixtyHertz) {
    const double hz = 1e9 / static_cast<double>(frame_ns());
    EXPECT_GT(hz, 59.0);
    EXPECT_LT(hz, 61.0);
}

TEST_F(ModeTest, StartAddressTakesEffectOnlyAtTheRetrace) {
    // Map Mask 0x0F opens all four planes, so 80 bytes fill the 320 pixels of the row.
    outpw(0x3C4, 0x0F02);
    fill_bytes(page_set.segment[1], 0, 9, 80);  // row 0 of page 1
    show_page(page_set.start_address[0]);

    // The low byte selects the CRTC register and the high byte is its value: 0x0D gets 0x00 and
    // 0x0C gets 0x4B, together 0x4B00.
    outpw(0x3D4, 0x000D);
    outpw(0x3D4, 0x4B0C);  // page 1, written mid-frame
    host::capture_picture(&picture);
    EXPECT_EQ(picture.pixels[0], 0) << "the old page stays until the retrace";

    while (!(inp(0x3DA) & 0x08)) {}
    host::capture_picture(&picture);
    EXPECT_EQ(picture.pixels[0], 9);
}

TEST_F(ModeTest, TwoFlipsBringTheSamePageBack) {
    // The page variables are set by hand to agree with the page shown next, so that the flips
    // start from a known state.
    draw_page = 1, shown_page = 0, draw_segment = page_set.segment[1];
    show_page(page_set.start_address[0]);

    flip_pages();
    EXPECT_EQ(shown_page, 1);
    EXPECT_EQ(draw_page, 0);
    EXPECT_EQ(draw_segment, 0xA000);
    // Start address 0x4B00 is the same place as segment 0xA4B0, since a segment step is 16 bytes.
    EXPECT_EQ(host::adapter.shown_start, 0x4B00);

    flip_pages();
    EXPECT_EQ(shown_page, 0);
    EXPECT_EQ(draw_page, 1);
    EXPECT_EQ(draw_segment, 0xA4B0);
    EXPECT_EQ(host::adapter.shown_start, 0x0000);
}

}  // namespace
