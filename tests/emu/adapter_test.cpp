// The adapter model, driven through ports and video memory as the program
// drives it, and read back from the planes.
#include "emu/adapter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "emu/machine.h"
#include "pc/pc.h"

namespace {

using host::adapter;
using host::fill_bytes;
using host::inp;
using host::outp;
using host::outpw;
using host::peekb;
using host::plane_byte;
using host::pokeb;

class AdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::MachineSettings settings;
        settings.count_writes = true;
        host::machine_start(settings, nullptr);
        host::set_mode_13h();
        outpw(0x3C4, 0x0604);  // unchained, as the program runs it
    }
    static void map_mask(uint8_t mask) { outpw(0x3C4, static_cast<uint16_t>(0x02 | (mask << 8))); }
    static void bit_mask(uint8_t mask) { outpw(0x3CE, static_cast<uint16_t>(0x08 | (mask << 8))); }
};

TEST_F(AdapterTest, MapMaskChoosesThePlanesAWriteReaches) {
    for (int mask = 0; mask < 16; ++mask) {
        const uint16_t offset = static_cast<uint16_t>(100 + mask);
        map_mask(0x0F);
        pokeb(0xA000, offset, 0x11);
        map_mask(static_cast<uint8_t>(mask));
        pokeb(0xA000, offset, 0xC3);
        for (int plane = 0; plane < 4; ++plane)
            EXPECT_EQ(plane_byte(plane, offset), (mask >> plane) & 1 ? 0xC3 : 0x11)
                << "mask " << mask << " plane " << plane;
    }
}

// Uncounted, a Map Mask write takes a short way; the data port must still
// reach whichever register the index selects, in both directions.
TEST(AdapterSequencer, TheDataPortWritesTheRegisterTheIndexSelects) {
    host::machine_start(host::MachineSettings{}, nullptr);
    host::set_mode_13h();
    outp(0x3C4, 0x02);
    outp(0x3C5, 0x03);
    outpw(0x3CE, 0xFF08);  // the Bit Mask, while the sequencer's index is on the Map Mask
    outp(0x3C4, 0x04);
    outp(0x3C5, 0x06);  // Memory Mode: chain 4 off
    EXPECT_EQ(adapter.seq[2], 0x03);
    EXPECT_EQ(adapter.seq[4], 0x06);
    outp(0x3C4, 0x02);
    outp(0x3C5, 0x04);
    pokeb(0xA000, 8, 0x5A);  // unchained: offset 8 of plane 2 alone
    for (int plane = 0; plane < 4; ++plane) EXPECT_EQ(plane_byte(plane, 8), plane == 2 ? 0x5A : 0) << plane;
    EXPECT_EQ(adapter.seq[4], 0x06);
}

TEST_F(AdapterTest, ReadLoadsLatchesAndBitMaskZeroStoresThem) {
    for (int plane = 0; plane < 4; ++plane) {
        map_mask(static_cast<uint8_t>(1 << plane));
        pokeb(0xA000, 10, static_cast<uint8_t>(0x10 + plane));
    }
    map_mask(0x0F);
    pokeb(0xA000, 20, 0xEE);
    (void)peekb(0xA000, 10);
    bit_mask(0x00);
    pokeb(0xA000, 20, 0x55);  // the processor byte is ignored
    for (int plane = 0; plane < 4; ++plane) EXPECT_EQ(plane_byte(plane, 20), 0x10 + plane);

    // A mixed mask takes its set bits from the processor, the others from the latches.
    bit_mask(0xF0);
    pokeb(0xA000, 30, 0xAB);
    for (int plane = 0; plane < 4; ++plane) EXPECT_EQ(plane_byte(plane, 30), 0xA0 | ((0x10 + plane) & 0x0F));

    bit_mask(0xFF);
    pokeb(0xA000, 40, 0x77);
    for (int plane = 0; plane < 4; ++plane) EXPECT_EQ(plane_byte(plane, 40), 0x77);
}

TEST_F(AdapterTest, ReadMapSelectChoosesThePlaneAReadReturns) {
    for (int plane = 0; plane < 4; ++plane) {
        map_mask(static_cast<uint8_t>(1 << plane));
        pokeb(0xA000, 5, static_cast<uint8_t>(0x40 + plane));
    }
    for (int plane = 0; plane < 4; ++plane) {
        outpw(0x3CE, static_cast<uint16_t>(0x04 | (plane << 8)));
        EXPECT_EQ(peekb(0xA000, 5), 0x40 + plane);
    }
}

TEST_F(AdapterTest, ChainFourAddressesPlanesByTheLowAddressBits) {
    outpw(0x3C4, 0x0E04);  // chain-4 on, as after the mode 13h BIOS call
    map_mask(0x0F);
    for (uint16_t a = 0; a < 8; ++a) pokeb(0xA000, a, static_cast<uint8_t>(a + 1));
    EXPECT_EQ(plane_byte(0, 0), 1);
    EXPECT_EQ(plane_byte(3, 0), 4);
    EXPECT_EQ(plane_byte(0, 4), 5);
    EXPECT_EQ(plane_byte(1, 1), 0);
    EXPECT_EQ(peekb(0xA000, 6), 7);
}

TEST_F(AdapterTest, CrtcRegistersZeroToSevenAreProtectedByBitSevenOfRegister11) {
    ASSERT_TRUE(adapter.crtc[0x11] & 0x80);
    const uint8_t before = adapter.crtc[0x06];
    outpw(0x3D4, 0x5506);
    EXPECT_EQ(adapter.crtc[0x06], before);
    outpw(0x3D4, 0xFF07);  // only the line compare bit of the overflow register gets through
    EXPECT_EQ(adapter.crtc[0x07], 0x1F | 0x10);
    outpw(0x3D4, 0x0C09);  // registers above 7 are never protected
    EXPECT_EQ(adapter.crtc[0x09], 0x0C);

    outp(0x3D4, 0x11);
    outp(0x3D5, inp(0x3D5) & 0x7F);
    outpw(0x3D4, 0x5506);
    EXPECT_EQ(adapter.crtc[0x06], 0x55);
}

// The timing is asked for at every poll of the status, so it must follow
// each register it derives from however often it was read before.
TEST_F(AdapterTest, BeamTimingFollowsTheRegistersWrittenAfterItWasRead) {
    EXPECT_EQ(host::beam_timing().frame_lines, 449u);  // mode 13h: vertical total 0xBF + 2, overflow bit 8
    EXPECT_EQ(host::beam_timing().dot_clock_khz, 25175u);
    outp(0x3D4, 0x11);
    outp(0x3D5, inp(0x3D5) & 0x7F);
    outpw(0x3D4, 0x0D06);
    EXPECT_EQ(host::beam_timing().frame_lines, 0x10Du + 2);
    outpw(0x3D4, 0x3E07);  // overflow: bit 9 of the vertical total set, bit 8 clear
    EXPECT_EQ(host::beam_timing().frame_lines, 0x20Du + 2);
    outp(0x3C2, 0x67);  // the 28 MHz clock
    EXPECT_EQ(host::beam_timing().dot_clock_khz, 28322u);
    outpw(0x3D4, 0x120C);  // a start address changes no timing
    EXPECT_EQ(host::beam_timing().frame_lines, 0x20Du + 2);
    host::set_mode_13h();
    EXPECT_EQ(host::beam_timing().frame_lines, 449u);
    EXPECT_EQ(host::beam_timing().dot_clock_khz, 25175u);
}

TEST_F(AdapterTest, DacKeepsSixBitsAndAdvancesAfterThreeTransfers) {
    outp(0x3C8, 7);
    for (int level = 0; level < 63; ++level) outp(0x3C9, static_cast<uint8_t>(level));  // entries 7..27
    outp(0x3C7, 7);
    for (int level = 0; level < 63; ++level) EXPECT_EQ(inp(0x3C9), level);

    outp(0x3C8, 200);
    outp(0x3C9, 64);
    outp(0x3C9, 127);
    outp(0x3C9, 0xFF);
    outp(0x3C7, 200);
    EXPECT_EQ(inp(0x3C9), 0);
    EXPECT_EQ(inp(0x3C9), 63);
    EXPECT_EQ(inp(0x3C9), 63);
}

TEST_F(AdapterTest, WritesOutsideTheWindowAreDropped) {
    std::memset(adapter.memory, 0, sizeof adapter.memory);
    map_mask(0x0F);
    pokeb(0xA4B0, 0xFFFF, 0x99);               // linear 0xB4AFF, past the window
    pokeb(0x9000, 0xFFFF, 0x99);               // linear 0x9FFFF, below it
    fill_bytes(0xA960, 0x6000, 0x99, 0x4000);  // runs off the end of the window
    fill_bytes(0xAFFF, 0x000E, 0x42, 4);       // straddles the end: two bytes land, in the run above
    EXPECT_EQ(plane_byte(0, 0xFFFE), 0x42);
    EXPECT_EQ(plane_byte(3, 0xFFFF), 0x42);
    size_t changed = 0;
    for (size_t i = 0; i < sizeof adapter.memory; ++i) changed += adapter.memory[i] != 0;
    EXPECT_EQ(changed, static_cast<size_t>(0x10000 - 0x9600 - 0x6000) * 4);
    EXPECT_EQ(peekb(0xB000, 0), 0xFF);
}

// What the study view shows of a frame: port writes (a 16-bit OUT once),
// bytes written, and spans, the runs of consecutive bytes within one row.
TEST_F(AdapterTest, CountsWhatAFrameWrites) {
    outpw(0x3D4, 0x1013);  // rows of 0x10 * 2 = 32 bytes keep the cases small
    struct Case {
        const char* what;
        std::function<void()> writes;
        uint64_t ports, bytes, spans;
    };
    const Case cases[] = {
        {"a 16-bit OUT and a byte OUT", [] { outpw(0x3C4, 0x0F02), outp(0x3C8, 1); }, 2, 0, 0},
        {"the Map Mask by byte OUTs", [] { outp(0x3C4, 2), outp(0x3C5, 0x0F), outp(0x3C5, 0x03); }, 3, 0, 0},
        {"one byte", [] { pokeb(0xA000, 40, 1); }, 0, 1, 1},
        {"bytes that follow each other",
         [] { pokeb(0xA000, 40, 1), pokeb(0xA000, 41, 1), fill_bytes(0xA000, 42, 1, 5); }, 0, 7, 1},
        {"a gap starts a span", [] { pokeb(0xA000, 40, 1), pokeb(0xA000, 42, 1); }, 0, 2, 2},
        {"a row's end starts a span", [] { fill_bytes(0xA000, 30, 1, 2), fill_bytes(0xA000, 32, 1, 2); }, 0, 4, 2},
        {"one fill over three rows", [] { fill_bytes(0xA000, 60, 1, 40); }, 0, 40, 3},
        {"a latch copy: reads do not count",
         [] { peekb(0xA000, 0), pokeb(0xA000, 70, 0), peekb(0xA000, 1), pokeb(0xA000, 71, 0); }, 0, 2, 1},
        {"outside the window nothing lands", [] { pokeb(0xB000, 0, 1); }, 0, 0, 0},
    };
    for (const Case& c : cases) {
        adapter.next_write = 0xFFFFFFFFu;  // no span to continue
        const host::WriteCounts before = adapter.written;
        c.writes();
        EXPECT_EQ(adapter.written.port_writes - before.port_writes, c.ports) << c.what;
        EXPECT_EQ(adapter.written.bytes_written - before.bytes_written, c.bytes) << c.what;
        EXPECT_EQ(adapter.written.spans - before.spans, c.spans) << c.what;
    }
}

// A frame's counts close when the start address written for it is taken
// over; a retrace with no new start address leaves them as they were.
TEST_F(AdapterTest, FrameCountsCloseAtTheTakeOverOfAWrittenStartAddress) {
    outpw(0x3D4, 0x000C);
    host::take_over_start_address();  // the frame before
    const uint64_t frames = adapter.frames;
    fill_bytes(0xA000, 0, 1, 100);
    outpw(0x3D4, 0x4B0C);
    host::take_over_start_address();
    EXPECT_EQ(adapter.frames, frames + 1);
    EXPECT_EQ(adapter.shown_start, 0x4B00);
    EXPECT_EQ(adapter.frame_written.bytes_written, 100u);
    EXPECT_EQ(adapter.frame_written.port_writes, 1u);
    pokeb(0xA000, 0, 1);
    host::take_over_start_address();
    EXPECT_EQ(adapter.frames, frames + 1);
    EXPECT_EQ(adapter.frame_written.bytes_written, 100u);
}

TEST_F(AdapterTest, CountsTheWritesOfEachDacEntry) {
    outp(0x3C8, 254);
    for (int i = 0; i < 7; ++i) outp(0x3C9, 10);  // two whole entries and a third begun
    EXPECT_EQ(adapter.dac_entry_writes[254], 1u);
    EXPECT_EQ(adapter.dac_entry_writes[255], 1u);
    EXPECT_EQ(adapter.dac_entry_writes[0], 0u);
}

TEST_F(AdapterTest, BlockFillWrapsWithinItsSegment) {
    map_mask(0x0F);
    fill_bytes(0xA000, 0xFFFE, 0x21, 4);
    EXPECT_EQ(plane_byte(0, 0xFFFE), 0x21);
    EXPECT_EQ(plane_byte(0, 0xFFFF), 0x21);
    EXPECT_EQ(plane_byte(0, 0x0000), 0x21);
    EXPECT_EQ(plane_byte(0, 0x0001), 0x21);
    EXPECT_EQ(plane_byte(0, 0x0002), 0x00);
}

// A block fill has its own fast paths (by write state, and by length where
// every plane takes the byte: short runs, box rows up to 64 addresses and
// longer ones); in every write state and for every length it must leave
// memory as the same number of single writes does.
TEST_F(AdapterTest, BlockFillStoresWhatSingleWritesStore) {
    struct WriteState {
        uint8_t memory_mode, map_mask, bit_mask;
    };
    const WriteState states[] = {{0x06, 0x0F, 0xFF}, {0x06, 0x05, 0xFF}, {0x06, 0x0F, 0x00},
                                 {0x06, 0x0A, 0x3C}, {0x0E, 0x0F, 0xFF}, {0x0E, 0x06, 0x00}};
    const uint16_t lengths[] = {0, 1, 2, 3, 4, 5, 9, 16, 17, 20, 31, 32, 33, 50, 63, 64, 65, 100};
    for (const WriteState& s : states) {
        for (const uint16_t length : lengths) {
            SCOPED_TRACE(testing::Message() << "memory mode " << int(s.memory_mode) << " map mask "
                                            << int(s.map_mask) << " bit mask " << int(s.bit_mask) << " length "
                                            << length);
            uint8_t after_fill[512], after_writes[512];
            for (uint8_t* result : {after_fill, after_writes}) {
                outpw(0x3C4, 0x0604);
                map_mask(0x0F);
                bit_mask(0xFF);
                for (uint16_t a = 0; a < 128; ++a) pokeb(0xA000, a, static_cast<uint8_t>(0x30 + a));
                (void)peekb(0xA000, 3);  // latches: 0x33 in every plane
                outpw(0x3C4, static_cast<uint16_t>(0x04 | (s.memory_mode << 8)));
                map_mask(s.map_mask);
                bit_mask(s.bit_mask);
                if (result == after_fill) fill_bytes(0xA000, 2, 0xC5, length);
                else
                    for (uint16_t a = 2; a < 2 + length; ++a) pokeb(0xA000, a, 0xC5);
                std::memcpy(result, adapter.memory, sizeof after_fill);
            }
            EXPECT_EQ(0, std::memcmp(after_fill, after_writes, sizeof after_fill));
        }
    }
}

struct BiosCase {
    uint8_t code;
    uint16_t ax, bx;
};

class DisplayCombinationTest : public ::testing::TestWithParam<BiosCase> {};

TEST_P(DisplayCombinationTest, ReportsTheConfiguredDisplay) {
    host::MachineSettings settings;
    settings.display_code = GetParam().code;
    host::machine_start(settings, nullptr);
    host::Registers regs = {0x1A00, 0, 0, 0};
    host::video_bios(&regs);
    EXPECT_EQ(regs.ax, GetParam().ax);
    EXPECT_EQ(regs.bx, GetParam().bx);
}

INSTANTIATE_TEST_SUITE_P(Codes, DisplayCombinationTest,
                         ::testing::Values(BiosCase{0x08, 0x001A, 0x0008}, BiosCase{0x07, 0x001A, 0x0007},
                                           BiosCase{0x00, 0x1A00, 0x0000}));

TEST(AdapterBios, Mode13hClearsMemoryAndLoadsTheDefaultPalette) {
    host::machine_start(host::MachineSettings{}, nullptr);
    std::memset(adapter.memory, 0x5A, sizeof adapter.memory);
    host::Registers regs = {0x0013, 0, 0, 0};
    host::video_bios(&regs);
    EXPECT_TRUE(adapter.graphics);
    for (size_t i = 0; i < sizeof adapter.memory; i += 997) ASSERT_EQ(adapter.memory[i], 0) << i;
    const uint8_t expected[][4] = {{0, 0, 0, 0},   {1, 0, 0, 42},  {15, 63, 63, 63}, {16, 0, 0, 0}, {31, 63, 63, 63},
                                   {32, 0, 0, 63}, {40, 63, 0, 0}, {48, 0, 63, 0},   {248, 0, 0, 0}};
    for (const auto& e : expected)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(adapter.dac[e[0]][c], e[c + 1]) << "entry " << int(e[0]);
    regs = {0x0003, 0, 0, 0};
    host::video_bios(&regs);
    EXPECT_FALSE(adapter.graphics);
}

TEST(AdapterPicture, WideningOfDacComponents) {
    EXPECT_EQ(host::widen_dac(0), 0);
    EXPECT_EQ(host::widen_dac(1), 4);
    EXPECT_EQ(host::widen_dac(16), 65);
    EXPECT_EQ(host::widen_dac(63), 255);
}

}  // namespace
