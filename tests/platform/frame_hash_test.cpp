// The frame hash: what tells two frames apart, and the kept hash of a run's
// pictures against the hash read afresh.
#include "platform/record/hash/frame_hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/record/hash/frame_hash_words.h"

namespace {

using host::Picture;

// A 320 x 240 picture with every index and DAC component set from the seed.
std::unique_ptr<Picture> busy_picture(uint32_t seed) {
    auto picture = std::make_unique<Picture>();
    std::mt19937 random(seed);
    picture->width = 320, picture->height = 240;
    for (int i = 0; i < 320 * 240; ++i) picture->pixels[i] = static_cast<uint8_t>(random());
    for (auto& entry : picture->dac)
        for (uint8_t& c : entry) c = static_cast<uint8_t>(random() & 63);
    return picture;
}

TEST(FrameHash, PinnedValues) {
    // Computed apart from this code, from the definition in frame_hash_words.h.
    auto picture = std::make_unique<Picture>();
    picture->width = 320, picture->height = 240;
    EXPECT_EQ(host::hash_picture(*picture), 0x9c549df8b2947d95u);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) picture->pixels[y * 320 + x] = static_cast<uint8_t>(x * 7 + y * 3);
    for (int i = 0; i < 768; ++i) (&picture->dac[0][0])[i] = static_cast<uint8_t>(i * 5 & 63);
    EXPECT_EQ(host::hash_picture(*picture), 0xcf2118f932d6f47cu);
}

TEST(FrameHash, EqualPicturesHashAlikeWhateverLiesBeyondThem) {
    auto a = busy_picture(1), b = busy_picture(1);
    // Bytes past the picture, the DAC version and the stamps are not part of what is shown.
    std::memset(&b->pixels[320 * 240], 0x5A, 1000);
    b->dac_version = 77;
    b->row_stamps[3] = 12345;
    EXPECT_EQ(host::hash_picture(*a), host::hash_picture(*b));
}

// Pictures that differ in one place: every byte of a pair of words, the
// first and the last pixel, one DAC component, the shape.
TEST(FrameHash, OneDifferenceChangesTheHash) {
    struct Case {
        const char* name;
        void (*change)(Picture*);
    };
    const Case cases[] = {
        {"first pixel", [](Picture* p) { p->pixels[0] ^= 1; }},
        {"last pixel", [](Picture* p) { p->pixels[320 * 240 - 1] ^= 0x80; }},
        {"pixel 8 of a row (second word of a pair)", [](Picture* p) { p->pixels[100 * 320 + 8] ^= 0x80; }},
        {"pixel 15 of a row (last byte of a pair)", [](Picture* p) { p->pixels[100 * 320 + 15] += 1; }},
        {"pixel in the middle", [](Picture* p) { p->pixels[120 * 320 + 163] += 3; }},
        {"top bit of two pixels", [](Picture* p) { p->pixels[5] ^= 0x80, p->pixels[4000] ^= 0x80; }},
        {"two pixels swapped", [](Picture* p) { std::swap(p->pixels[10], p->pixels[11]); }},
        {"two rows swapped",
         [](Picture* p) {
             uint8_t row[320];
             std::memcpy(row, &p->pixels[0], 320);
             std::memcpy(&p->pixels[0], &p->pixels[320], 320);
             std::memcpy(&p->pixels[320], row, 320);
         }},
        {"one DAC component", [](Picture* p) { p->dac[200][1] ^= 1; }},
        {"the last DAC component", [](Picture* p) { p->dac[255][2] ^= 32; }},
        {"the shape, same bytes", [](Picture* p) { p->width = 240, p->height = 320; }},
    };
    auto original = busy_picture(2);
    const uint64_t hash = host::hash_picture(*original);
    for (const Case& c : cases) {
        auto changed = busy_picture(2);
        c.change(changed.get());
        EXPECT_NE(host::hash_picture(*changed), hash) << c.name;
    }
    // Rows of equal content in two places differ by their place.
    auto black = std::make_unique<Picture>(), moved = std::make_unique<Picture>();
    black->width = moved->width = 320, black->height = moved->height = 240;
    black->pixels[0] = 9, moved->pixels[320] = 9;
    EXPECT_NE(host::hash_picture(*black), host::hash_picture(*moved));
}

// Where the processor has no 128-bit product, the four 32-bit ones give the same.
TEST(FrameHash, PortableProductMatchesTheWideOne) {
    std::mt19937_64 random(3);
    const uint64_t edges[] = {0, 1, 0xFFFFFFFFu, 0x100000000u, ~uint64_t{0}, uint64_t{1} << 63};
    for (uint64_t a : edges)
        for (uint64_t b : edges) EXPECT_EQ(frame_hash::fold_product_portable(a, b), frame_hash::fold_product(a, b));
    for (int i = 0; i < 10000; ++i) {
        const uint64_t a = random(), b = random();
        ASSERT_EQ(frame_hash::fold_product_portable(a, b), frame_hash::fold_product(a, b)) << a << " " << b;
    }
    // (2^64 - 1)^2 = 2^128 - 2^65 + 1: high half 2^64 - 2, low half 1.
    EXPECT_EQ(frame_hash::fold_product_portable(~uint64_t{0}, ~uint64_t{0}), (~uint64_t{0} - 1) ^ 1);
}

// A widths that leave part of a pair of words: the padding counts as zero
// bytes, and the bytes past the width are not read.
TEST(FrameHash, NarrowPicturesPadTheirRows) {
    auto a = std::make_unique<Picture>(), b = std::make_unique<Picture>();
    a->width = b->width = 13, a->height = b->height = 2;
    for (int i = 0; i < 26; ++i) a->pixels[i] = b->pixels[i] = static_cast<uint8_t>(i + 1);
    b->pixels[26] = 0xEE;
    EXPECT_EQ(host::hash_picture(*a), host::hash_picture(*b));
    b->pixels[25] ^= 1;
    EXPECT_NE(host::hash_picture(*a), host::hash_picture(*b));
}

// The kept hash, fed pictures as a capture makes them (two pages in turn,
// rows stamped when they change and told where, each picture stamped with
// the one it was and the rows changed since, unknown rows and pictures
// unstamped), against the hash read afresh at every step.
TEST(PictureHasher, KeptSharesGiveTheHashReadAfresh) {
    auto hasher = std::make_unique<host::PictureHasher>();
    std::unique_ptr<Picture> pages[2] = {busy_picture(4), busy_picture(5)};
    uint64_t next_stamp = 1;
    for (auto& page : pages) {
        for (int y = 0; y < 240; ++y) page->row_stamps[y] = next_stamp++;
        page->stamp = next_stamp++;
    }
    std::mt19937 random(6);
    for (int step = 0; step < 80; ++step) {
        Picture& page = *pages[step & 1];
        SCOPED_TRACE(step);
        // A capture of the page: what it was, and no row changed so far.
        page.was = page.stamp;
        page.stamp = next_stamp++;
        page.changed_count = 0;
        switch (step % 5) {
            case 0:  // rows changed in part, with new stamps and what they were
                for (int i = 0; i < 20; ++i) {
                    const int y = static_cast<int>((step * 7 + i * 11) % 240), x = static_cast<int>(random() % 300);
                    const int count = 1 + static_cast<int>(random() % 20);
                    for (int n = 0; n < count; ++n) page.pixels[y * 320 + x + n] ^= static_cast<uint8_t>(1 + n);
                    page.row_was[y] = page.row_stamps[y];
                    page.row_from[y] = static_cast<uint16_t>(x), page.row_to[y] = static_cast<uint16_t>(x + count);
                    page.row_stamps[y] = next_stamp++;
                    page.changed[page.changed_count++] = static_cast<uint16_t>(y);
                }
                break;
            case 1: page.dac[random() % 256][random() % 3] ^= 1; break;
            case 2:  // a row not known, and so the picture: read again whatever was kept
                page.pixels[7 * 320 + 9] ^= 0x40;
                page.row_stamps[7] = 0;
                page.stamp = page.was = 0;
                break;
            case 3: break;  // nothing changed
            default:  // the same stamps in another picture: the same pixels
                *pages[0] = *pages[1];
                break;
        }
        ASSERT_EQ(hasher->hash(page), host::hash_picture(page));
        ASSERT_EQ(hasher->hash(page), host::hash_picture(page)) << "hashed again";
    }
}

// The hash of pictures read in place, fed as the machine reads them (two
// pages in turn, each in a place of its own, rows one after another or a
// pitch apart with bytes between them that are not the picture), against
// the hash read afresh of the same picture copied, at every step. The
// widths: whole pieces of 64 pixels, a short last piece, only a short
// piece, the widest.
TEST(PictureHasher, PicturesReadInPlaceGiveTheHashReadAfresh) {
    struct Shape {
        int width, height, pitch;
    };
    for (const Shape& shape : {Shape{320, 240, 320}, Shape{320, 240, 368}, Shape{360, 240, 408}, Shape{360, 240, 360},
                               Shape{13, 240, 61}, Shape{1024, 200, 1024}, Shape{1024, 200, 1088}}) {
        const int width = shape.width, height = shape.height, pitch = shape.pitch;
        SCOPED_TRACE("width " + std::to_string(width) + ", pitch " + std::to_string(pitch));
        std::vector<uint8_t> memory(2 * static_cast<size_t>(pitch) * height + pitch);
        std::mt19937 random(static_cast<uint32_t>(width));
        for (uint8_t& byte : memory) byte = static_cast<uint8_t>(random());
        auto dac = busy_picture(9);
        auto hasher = std::make_unique<host::PictureHasher>();
        auto copied = std::make_unique<Picture>();
        host::ShownRows shown{width, height, dac->dac, nullptr, static_cast<size_t>(pitch)};
        for (int step = 0; step < 60; ++step) {
            SCOPED_TRACE(step);
            uint8_t* page = &memory[(step & 1) * static_cast<size_t>(pitch) * height];
            auto at = [&](int x, int y) -> uint8_t& { return page[y * pitch + x]; };
            const int y = static_cast<int>(random() % height);
            switch (step % 7) {
                case 0:  // a few pixels anywhere
                    for (int i = 0; i < 8; ++i)
                        at(static_cast<int>(random() % width), y) ^= static_cast<uint8_t>(1 + i);
                    break;
                case 1:  // the last pixel of rows, and the byte past them
                    at(width - 1, y) ^= 0x80;
                    at(width, (y + 1) % height) ^= 0x80;
                    break;
                case 2: dac->dac[random() % 256][random() % 3] ^= 1; break;
                case 3:  // the other page's picture, in this page's place
                    std::memcpy(page, &memory[((step + 1) & 1) * static_cast<size_t>(pitch) * height],
                                static_cast<size_t>(pitch) * height);
                    break;
                case 4: at(0, 0) ^= 1; break;  // undone the next time round
                case 5: std::memset(&at(0, y), 0, width); break;  // a row cleared
                default:  // one byte in each piece of a row
                    for (int x = 0; x < width; x += 64) at(x + static_cast<int>(random() % 64) % (width - x), y) ^= 4;
                    break;
            }
            shown.pixels = page;
            copied->width = width, copied->height = height;
            for (int row = 0; row < height; ++row) std::memcpy(&copied->pixels[row * width], shown.row(row), width);
            std::memcpy(copied->dac, dac->dac, sizeof copied->dac);
            ASSERT_EQ(hasher->hash(shown), host::hash_picture(*copied));
            ASSERT_EQ(hasher->hash(shown), host::hash_picture(*copied)) << "hashed again";
        }
        // The same place with another shape: nothing kept of the old one counts.
        shown.width = width / 2 + 1;
        copied->width = shown.width;
        for (int row = 0; row < height; ++row)
            std::memcpy(&copied->pixels[row * shown.width], shown.row(row), shown.width);
        EXPECT_EQ(hasher->hash(shown), host::hash_picture(*copied));
    }
}

// The pieces of 64 bytes found changed, by the way the processor runs and
// by the portable way, against a comparison of each piece: lines of 0 to 13
// pieces and 40 (blocks of four and what is left), with bytes changed at
// the ends and the middle of pieces, one or several to a block.
TEST(PictureHasher, ChangedPiecesAreFoundBothWays) {
    std::mt19937 random(11);
    for (size_t pieces : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 40}) {
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<uint8_t> line(64 * pieces), kept;
            for (uint8_t& byte : line) byte = static_cast<uint8_t>(random());
            kept = line;
            const int changes = pieces ? static_cast<int>(random() % (pieces + 1)) : 0;
            for (int i = 0; i < changes; ++i) {
                const size_t at[] = {0, 31, 32, 63, random() % 64};
                kept[64 * (random() % pieces) + at[random() % 5]] ^= static_cast<uint8_t>(1 << (random() % 8));
            }
            std::vector<uint16_t> expected, found(pieces + 1), portably(pieces + 1);
            for (size_t p = 0; p < pieces; ++p)
                if (std::memcmp(&line[64 * p], &kept[64 * p], 64) != 0) expected.push_back(static_cast<uint16_t>(p));
            found.resize(host::find_changed_pieces(line.data(), kept.data(), pieces, found.data()));
            portably.resize(host::find_changed_pieces_portably(line.data(), kept.data(), pieces, portably.data()));
            EXPECT_EQ(found, expected) << pieces << " pieces";
            EXPECT_EQ(portably, expected) << pieces << " pieces";
        }
    }
}

}  // namespace
