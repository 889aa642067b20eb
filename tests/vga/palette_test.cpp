// The DAC entries written and read through the palette routines.
#include "vga/palette.h"

#include "pc/pc.h"
#include "vga_test_support.h"

namespace {

using namespace dieroll;
using vga_test::VgaTest;

using PaletteTest = VgaTest;

TEST_F(PaletteTest, EveryLevelWrittenReachesTheDacAndReadsBack) {
    for (int level = 0; level < 64; ++level) {
        // The indices run from 3 to 255 in steps of 4. All entries are written before the first is
        // checked, so a write that spilled into another tested entry would show.
        const uint8_t index = static_cast<uint8_t>(level * 4 + 3);
        set_palette_entry(index, static_cast<uint8_t>(level), static_cast<uint8_t>(63 - level),
                          static_cast<uint8_t>(level / 2));
    }
    for (int level = 0; level < 64; ++level) {
        const uint8_t index = static_cast<uint8_t>(level * 4 + 3);
        // The three components follow different formulas, so exchanged colours are noticed at
        // nearly all levels.
        EXPECT_EQ(host::adapter.dac[index][0], level) << int(index);
        EXPECT_EQ(host::adapter.dac[index][1], 63 - level) << int(index);
        EXPECT_EQ(host::adapter.dac[index][2], level / 2) << int(index);
        // 99 is no six-bit level, so an output left unwritten fails the checks.
        uint8_t r = 99, g = 99, b = 99;
        get_palette_entry(index, &r, &g, &b);
        EXPECT_EQ(r, level);
        EXPECT_EQ(g, 63 - level);
        EXPECT_EQ(b, level / 2);
    }
}

TEST_F(PaletteTest, WritingOneEntryLeavesItsNeighbours) {
    uint8_t before[2][3];
    // The neighbours are compared with copies, so the test does not depend on the palette they
    // start with.
    std::memcpy(before[0], host::adapter.dac[99], 3);
    std::memcpy(before[1], host::adapter.dac[101], 3);
    set_palette_entry(100, 1, 2, 3);
    EXPECT_EQ(0, std::memcmp(before[0], host::adapter.dac[99], 3));
    EXPECT_EQ(0, std::memcmp(before[1], host::adapter.dac[101], 3));
}

TEST_F(PaletteTest, ComponentsKeepTheirLowSixBits) {
    // 64 is 0x40 and loses its only set bit, 65 keeps 1, and 0xFF keeps 0x3F = 63.
    set_palette_entry(7, 64, 65, 0xFF);
    uint8_t r, g, b;
    get_palette_entry(7, &r, &g, &b);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 1);
    EXPECT_EQ(b, 63);
}

TEST_F(PaletteTest, EachCallAddressesItsEntryAfresh) {
    // A DAC left in the middle of a write and of a read.
    outp(0x3C8, 9);
    // Only the first of three components is sent, then one of three is read, leaving the DAC's
    // component counter between entries.
    outp(0x3C9, 5);
    outp(0x3C7, 3);
    inp(0x3C9);
    uint8_t entry_9[3];
    std::memcpy(entry_9, host::adapter.dac[9], 3);

    // If the index were not written again, these values would continue the unfinished access and
    // land in the wrong entry or component.
    set_palette_entry(20, 11, 22, 33);
    EXPECT_EQ(host::adapter.dac[20][0], 11);
    EXPECT_EQ(host::adapter.dac[20][1], 22);
    EXPECT_EQ(host::adapter.dac[20][2], 33);
    EXPECT_EQ(0, std::memcmp(entry_9, host::adapter.dac[9], 3));

    // Storing straight into the DAC array tests the read without relying on set_palette_entry.
    host::adapter.dac[40][0] = 4, host::adapter.dac[40][1] = 5, host::adapter.dac[40][2] = 6;
    uint8_t r, g, b;
    get_palette_entry(40, &r, &g, &b);
    EXPECT_EQ(r, 4);
    EXPECT_EQ(g, 5);
    EXPECT_EQ(b, 6);
}

}  // namespace
