// The terminal display's parts: where the picture goes, how it is scaled
// down, what is sent for a change, and how keys are read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "emu/clock.h"
#include "emu/display.h"
#include "emu/picture.h"
#include "platform/display/table.h"
#include "platform/display/terminal/terminal.h"

namespace {

struct LayoutCase {
    int columns, rows;
    int width, height, left, top;
};

class TerminalLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(TerminalLayoutTest, FitsKeepsTheAspectAndCentres) {
    const LayoutCase c = GetParam();
    const host::TerminalLayout layout = host::terminal_layout(c.columns, c.rows, 320, 240);
    EXPECT_EQ(layout.width, c.width);
    EXPECT_EQ(layout.height, c.height);
    EXPECT_EQ(layout.left, c.left);
    EXPECT_EQ(layout.top, c.top);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalLayoutTest,
                         ::testing::Values(LayoutCase{80, 24, 64, 48, 8, 0},        // rows limit
                                           LayoutCase{200, 100, 200, 150, 0, 12},   // columns limit
                                           LayoutCase{400, 150, 320, 240, 40, 15},  // never larger than the picture
                                           LayoutCase{77, 40, 77, 56, 0, 6},        // 57.75 rows of pixels: an even 56
                                           LayoutCase{1, 1, 1, 2, 0, 0}));

// Colours as 0xRRGGBB; grey g is g * 0x010101.
uint32_t grey(uint32_t g) { return g * 0x010101u; }

// Every row of an indexed image through the palette, as at a new size.
const uint32_t* scale_whole(host::AreaScaler* scaler, const std::vector<uint8_t>& indices,
                            const std::vector<uint32_t>& palette, int width, int height, int target_width,
                            int target_height) {
    std::vector<uint32_t> colours(palette);
    colours.resize(256, 0);
    scaler->resize(width, height, target_width, target_height);
    scaler->set_palette(colours.data());
    for (int y = 0; y < height; ++y) scaler->take_row(y, 0, width);
    scaler->finish(indices.data());
    return scaler->pixels();
}

TEST(AreaScaler, AveragesWholeBoxes) {
    // 4 x 2 to 2 x 1: each target pixel is the mean of a 2 x 2 box.
    const std::vector<uint32_t> palette = {grey(0), grey(100), grey(255), grey(50), grey(10)};
    host::AreaScaler scaler;
    const uint32_t* target = scale_whole(&scaler, {0, 1, 2, 2, 3, 4, 2, 2}, palette, 4, 2, 2, 1);
    EXPECT_EQ(target[0], grey(40));
    EXPECT_EQ(target[1], grey(255));
}

TEST(AreaScaler, WeighsPartlyCoveredPixelsByTheirShare) {
    // 3 to 2: the middle pixel is split between both target pixels.
    host::AreaScaler scaler;
    const uint32_t* target = scale_whole(&scaler, {0, 1, 2}, {0x000000u, 0x5A0000u, 0xFF00FFu}, 3, 1, 2, 1);
    EXPECT_EQ(target[0], 0x1E0000u);  // (2 x 0 + 90) / 3 = 30
    EXPECT_EQ(target[1], 0xC800AAu);  // (90 + 2 x 255) / 3 = 200, 2 x 255 / 3 = 170
}

TEST(AreaScaler, ASinglePixelIsNotDroppedAndAPlainImageStaysPlain) {
    std::vector<uint8_t> source(320 * 240, 0);
    source[123 * 320 + 201] = 1;
    host::AreaScaler scaler;
    const uint32_t* target = scale_whole(&scaler, source, {0, grey(255)}, 320, 240, 80, 60);
    EXPECT_EQ(target[30 * 80 + 50], grey(16));  // 255 / 16, rounded
    int lit = 0;
    for (int i = 0; i < 80 * 60; ++i) lit += target[i] != 0;
    EXPECT_EQ(lit, 1);

    // An uneven ratio keeps a plain colour exactly.
    source.assign(320 * 240, 0);
    target = scale_whole(&scaler, source, {0x336699u}, 320, 240, 77, 56);
    for (int i = 0; i < 77 * 56; ++i) ASSERT_EQ(target[i], 0x336699u);

    // So does the tallest and widest source, bright, whose sums come closest
    // to what their sizes hold.
    source.assign(host::max_picture_width * host::max_picture_height, 0);
    target = scale_whole(&scaler, source, {0xFFEEDDu}, host::max_picture_width, host::max_picture_height, 333, 126);
    for (int i = 0; i < 333 * 126; ++i) ASSERT_EQ(target[i], 0xFFEEDDu);
}

// Taking only the rows that changed, and in them only the columns that did,
// gives what scaling everything gives, at uneven ratios and at the same size
// too, for changes at the edges and in the middle, boxes and a change that
// widens row by row, and a change where the last one ended; every target
// pixel that changed lies in the columns reported for its row. A new palette taken over every row gives
// the whole scale through it.
TEST(AreaScaler, TakingTheChangesEqualsScalingEverything) {
    struct Change {
        int x, y, w, h;
        int grow = 0;  // columns more in each row than in the one above
    };
    struct Source {
        int width, height;
        uint32_t bright;  // or-ed into every colour
        std::vector<std::pair<int, int>> targets;
        std::vector<Change> changes;
    };
    const std::vector<Change> edges_and_middle = {
        {0, 0, 1, 1}, {319, 239, 1, 1}, {130, 100, 70, 40}, {150, 60, 2, 30, 3},
        {0, 50, 320, 3}, {17, 0, 5, 240}, {18, 239, 3, 1}};
    const Source sources[] = {
        {320, 240, 0, {{160, 98}, {80, 60}, {101, 76}, {320, 240}}, edges_and_middle},
        {320, 400, 0xE0E0E0, {{160, 200}, {101, 126}}, {{0, 399, 320, 1}}},
    };
    for (const Source& s : sources) {
        std::vector<uint8_t> source(static_cast<size_t>(s.width) * s.height);
        for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
        std::vector<uint32_t> palette(256), other(256);
        for (uint32_t i = 0; i < 256; ++i) {
            palette[i] = ((i * 0x9E3779B9u) & 0xFFFFFF) | s.bright;
            other[i] = ((i * 0x85EBCA6Bu) & 0xFFFFFF) | s.bright;
        }
        for (auto [tw, th] : s.targets) {
            host::AreaScaler partial, whole;
            scale_whole(&partial, source, palette, s.width, s.height, tw, th);
            for (const Change& c : s.changes) {
                SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " to " << tw << "x" << th
                                                << " change at " << c.x << "," << c.y);
                const std::vector<uint32_t> before(partial.pixels(), partial.pixels() + tw * th);
                for (int y = c.y; y < c.y + c.h; ++y) {
                    const int end = c.x + c.w + (y - c.y) * c.grow;
                    for (int x = c.x; x < end; ++x) source[y * s.width + x] ^= 0x80;
                    partial.take_row(y, c.x, end);
                }
                const std::vector<host::ColumnSpan> spans = partial.finish(source.data());
                const uint32_t* fresh = scale_whole(&whole, source, palette, s.width, s.height, tw, th);
                for (int y = 0; y < th; ++y) {
                    for (int x = 0; x < tw; ++x) {
                        const uint32_t kept = partial.pixels()[y * tw + x];
                        ASSERT_EQ(kept, fresh[y * tw + x]) << x << "," << y;
                        if (kept != before[y * tw + x]) {
                            ASSERT_TRUE(x >= spans[y].left && x < spans[y].right) << x << "," << y;
                        }
                    }
                }
            }
            partial.set_palette(other.data());
            for (int y = 0; y < s.height; ++y) partial.take_row(y, 0, s.width);
            partial.finish(source.data());
            const uint32_t* fresh = scale_whole(&whole, source, other, s.width, s.height, tw, th);
            ASSERT_TRUE(std::equal(fresh, fresh + tw * th, partial.pixels())) << "after a new palette";
        }
    }
}

// The copy follows pictures as a capture gives them, two pages shown in
// turn: it keeps each picture, and the columns it reports for a row are
// exactly those that differ from the row it kept. Some rows come with
// stamps and a span wider than the change, some with no stamp at all; some
// pictures come unchanged, and some with no stamp of their own.
TEST(IndexCopy, KeepsEachPictureAndReportsTheColumnsThatChanged) {
    constexpr int width = 64, height = 12;
    std::mt19937 random(5);
    uint64_t stamps = 0;
    std::unique_ptr<host::Picture> pages[2] = {std::make_unique<host::Picture>(), std::make_unique<host::Picture>()};
    for (auto& page : pages) {
        page->width = width, page->height = height;
        for (int i = 0; i < width * height; ++i) page->pixels[i] = static_cast<uint8_t>(random() % 3);
        for (int y = 0; y < height; ++y) page->row_stamps[y] = ++stamps, page->row_was[y] = 0;
        page->stamp = ++stamps, page->was = 0, page->changed_count = 0;
    }
    host::IndexCopy copy;
    std::vector<uint8_t> kept(width * height);
    for (int step = 0; step < 300; ++step) {
        host::Picture& page = *pages[step & 1];
        int touched = 0;
        for (int y = 0; y < height; ++y) {
            // Rows the program did not touch keep their stamps.
            if (step < 2 || step % 5 == 0 || random() % 3) continue;
            const int from = static_cast<int>(random() % width), to = from + 1 + static_cast<int>(random() % (width - from));
            for (int x = from; x < to; ++x) page.pixels[y * width + x] = static_cast<uint8_t>(random() % 3);
            const bool known = random() % 4 != 0;
            page.row_was[y] = known ? page.row_stamps[y] : 0;
            page.row_from[y] = static_cast<uint16_t>(std::max(from - 3, 0));
            page.row_to[y] = static_cast<uint16_t>(std::min(to + 5, width));
            page.row_stamps[y] = known ? ++stamps : 0;
            page.changed[touched++] = static_cast<uint16_t>(y);
        }
        if (touched) {
            page.was = page.stamp;
            page.stamp = random() % 6 ? ++stamps : 0;
            page.changed_count = touched;
        }
        std::vector<host::ColumnSpan> changed;
        copy.take(page, &changed);
        SCOPED_TRACE("step " + std::to_string(step));
        ASSERT_EQ(changed.size(), static_cast<size_t>(height));
        for (int y = 0; y < height; ++y) {
            int left = width, right = 0;
            for (int x = 0; x < width; ++x) {
                const uint8_t now = page.pixels[y * width + x];
                if (step > 0 && kept[y * width + x] != now) left = std::min(left, x), right = x + 1;
                kept[y * width + x] = now;
                ASSERT_EQ(copy.row(y)[x], now) << x << "," << y;
            }
            if (step == 0) left = 0, right = width;  // the first picture is new everywhere
            if (left < right) {
                EXPECT_EQ(changed[y].left, left) << y;
                EXPECT_EQ(changed[y].right, right) << y;
            } else {
                EXPECT_GE(changed[y].left, changed[y].right) << y;
            }
        }
    }
}

class CellWriterTest : public ::testing::Test {
protected:
    // A 3 x 2 terminal with a picture of 2 x 2 pixels: one row of two cells
    // at column 1 (0-based), row 0.
    host::TerminalLayout layout_{3, 2, 2, 2, 1, 0};

    // The cells, upper and lower pixel each, as the writer's picture, all of
    // it said to have changed.
    static void write(host::CellWriter* writer, const std::vector<host::TerminalCell>& cells, std::string* out) {
        const int width = writer->layout().width, rows = writer->layout().height / 2;
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * rows * 2);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < width; ++c) {
                pixels[static_cast<size_t>(2 * r) * width + c] = cells[static_cast<size_t>(r) * width + c].upper;
                pixels[static_cast<size_t>(2 * r + 1) * width + c] = cells[static_cast<size_t>(r) * width + c].lower;
            }
        }
        writer->write(pixels.data(), std::vector<host::ColumnSpan>(static_cast<size_t>(rows), {0, width}), out);
    }
};

TEST_F(CellWriterTest, WritesEveryCellOnceThenOnlyChanges) {
    host::CellWriter writer(host::TerminalColours::true_colour);
    writer.reset(layout_);
    std::vector<host::TerminalCell> cells = {{0xFF0000u, 0x0000FFu}, {0x00FF00u, 0x00FF00u}};
    std::string out;
    write(&writer, cells, &out);
    EXPECT_EQ(out,
              "\x1b[1;2H\x1b[38;2;255;0;0;48;2;0;0;255m\xe2\x96\x80"  // half block: upper red, lower blue
              "\x1b[48;2;0;255;0m ");                                      // one colour: a space
    out.clear();
    write(&writer, cells, &out);
    EXPECT_EQ(out, "");
    cells[1] = {0xFF0000u, 0xFF0000u};
    write(&writer, cells, &out);
    EXPECT_EQ(out, "\x1b[1;3H\xe2\x96\x88");  // the foreground is red already: a full block
}

// What is sent for a change is what the terminal needs and no more: both
// colours in one sequence, the colours set reused by the lower half block,
// the cursor stepping forward over cells that stay unless drawing them again
// is shorter, and a change the 256 colours cannot show is none.
TEST_F(CellWriterTest, SendsOnlyWhatTheTerminalNeedsToShowTheChange) {
    const host::TerminalLayout row_of_four{5, 2, 4, 2, 0, 0};
    host::CellWriter writer(host::TerminalColours::true_colour);
    writer.reset(row_of_four);
    std::vector<host::TerminalCell> cells = {
        {0xFF0000u, 0x0000FFu}, {0x0000FFu, 0xFF0000u}, {0x0000FFu, 0xFF0000u}, {0x0000FFu, 0xFF0000u}};
    std::string out;
    write(&writer, cells, &out);
    EXPECT_EQ(out, "\x1b[1;1H\x1b[38;2;255;0;0;48;2;0;0;255m\xe2\x96\x80\xe2\x96\x84\xe2\x96\x84\xe2\x96\x84");
    cells[0] = cells[3] = {0x0000FFu, 0x0000FFu};
    out.clear();
    write(&writer, cells, &out);
    EXPECT_EQ(out, "\x1b[1;1H \x1b[2C ");  // blue is the background already: spaces

    // A cell in between that the colours set draw as it is costs less than
    // a step over it: the blue space is sent again.
    cells.assign(4, {0x0000FFu, 0x0000FFu});
    write(&writer, cells, &out);
    cells[1] = cells[3] = {0xFF0000u, 0x0000FFu};
    out.clear();
    write(&writer, cells, &out);
    EXPECT_EQ(out, "\x1b[1;2H\xe2\x96\x80 \xe2\x96\x80");  // red and blue are set already

    host::CellWriter palette(host::TerminalColours::palette_256);
    palette.reset(row_of_four);
    cells.assign(4, {0xFF0000u, 0x000000u});
    out.clear();
    write(&palette, cells, &out);
    cells[1] = {0xFE0101u, 0x010000u};  // the same colours of the palette
    out.clear();
    write(&palette, cells, &out);
    EXPECT_EQ(out, "");
}

TEST_F(CellWriterTest, AResetForgetsWhatTheTerminalShows) {
    host::CellWriter writer(host::TerminalColours::true_colour);
    writer.reset(layout_);
    const std::vector<host::TerminalCell> cells = {{0x010203u, 0x010203u}, {0x010203u, 0x010203u}};
    std::string first, again;
    write(&writer, cells, &first);
    writer.reset(layout_);
    write(&writer, cells, &again);
    EXPECT_EQ(again, first);
}

TEST_F(CellWriterTest, WithoutTrueColourUsesThe256ColourPalette) {
    host::CellWriter writer(host::TerminalColours::palette_256);
    writer.reset(layout_);
    std::string out;
    write(&writer, {{0xFF0000u, 0x000000u}, {0xFFFFFFu, 0xFFFFFFu}}, &out);
    EXPECT_EQ(out, "\x1b[1;2H\x1b[38;5;196;48;5;16m\xe2\x96\x80\x1b[48;5;231m ");
}

TEST_F(CellWriterTest, WithoutColourWritesShadesAndNoColourCodes) {
    host::CellWriter writer(host::TerminalColours::mono);
    writer.reset(layout_);
    std::string out;
    write(&writer, {{0xFFFFFFu, 0xFFFFFFu}, {0x000000u, 0x808080u}}, &out);
    EXPECT_EQ(out, "\x1b[1;2H@:");  // white; then black over mid grey, a quarter bright
}

// What a 256-colour terminal shows after the writes, cell by cell, is the
// nearest colour of each pixel, through changes of many colours: a row of
// cells, each its own colours, rewritten with others several times.
TEST_F(CellWriterTest, The256ColourTerminalShowsTheNearestOfEveryPixel) {
    constexpr int width = 256;
    const host::TerminalLayout row{width + 1, 2, width, 2, 0, 0};
    host::CellWriter writer(host::TerminalColours::palette_256);
    writer.reset(row);
    // The terminal: a cursor, two colours set, the upper and lower colour
    // codes of each cell.
    std::vector<std::pair<int, int>> shown(width, {-1, -1});
    int column = 0, foreground = -1, background = -1;
    std::mt19937 random(14);
    for (int round = 0; round < 4; ++round) {
        std::vector<host::TerminalCell> cells(width);
        for (auto& cell : cells) {
            cell.upper = random() & 0xFFFFFF;
            cell.lower = random() % 3 == 0 ? cell.upper : random() & 0xFFFFFF;
        }
        if (round == 3) cells[7] = cells[8] = cells[9];  // cells alike side by side
        std::string out;
        write(&writer, cells, &out);
        for (size_t i = 0; i < out.size();) {
            if (out[i] == '\x1b') {
                const size_t end = out.find_first_of("HCm", i);
                ASSERT_NE(end, std::string::npos);
                std::vector<int> numbers;
                for (size_t j = i + 2; j < end;) {
                    numbers.push_back(std::atoi(&out[j]));
                    j = out.find(';', j);
                    j = j == std::string::npos || j > end ? end : j + 1;
                }
                if (out[end] == 'H') column = numbers.at(1) - 1;
                if (out[end] == 'C') column += numbers.empty() ? 1 : numbers[0];
                for (size_t k = 0; out[end] == 'm' && k + 2 < numbers.size(); k += 3)
                    (numbers[k] == 38 ? foreground : background) = numbers[k + 2];
                i = end + 1;
                continue;
            }
            const std::string glyph = out.substr(i, out[i] == ' ' ? 1 : 3);
            if (glyph == " ") shown.at(column) = {background, background};
            else if (glyph == "\xe2\x96\x88") shown.at(column) = {foreground, foreground};
            else if (glyph == "\xe2\x96\x80") shown.at(column) = {foreground, background};
            else if (glyph == "\xe2\x96\x84") shown.at(column) = {background, foreground};
            else FAIL() << "unexpected byte at " << i;
            i += glyph.size();
            ++column;
        }
        for (int c = 0; c < width; ++c) {
            ASSERT_EQ(shown[c].first, host::nearest_256_colour(cells[c].upper)) << round << ", " << c;
            ASSERT_EQ(shown[c].second, host::nearest_256_colour(cells[c].lower)) << round << ", " << c;
        }
    }
}

struct ColourCase {
    const char *term, *colorterm, *no_color;
    host::TerminalColours asked, expected;
};

class TerminalColoursTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(TerminalColoursTest, FollowTheEnvironmentUnlessAsked) {
    const ColourCase& c = GetParam();
    host::TerminalColours colours = host::TerminalColours::automatic;
    std::string error;
    ASSERT_TRUE(host::choose_terminal_colours(c.term, c.colorterm, c.no_color, c.asked, &colours, &error)) << error;
    EXPECT_EQ(colours, c.expected) << c.term;
}

using host::TerminalColours;
INSTANTIATE_TEST_SUITE_P(
    Environments, TerminalColoursTest,
    ::testing::Values(
        ColourCase{"xterm-256color", "truecolor", nullptr, TerminalColours::automatic, TerminalColours::true_colour},
        ColourCase{"xterm-256color", "24bit", nullptr, TerminalColours::automatic, TerminalColours::true_colour},
        ColourCase{"xterm-256color", nullptr, nullptr, TerminalColours::automatic, TerminalColours::palette_256},
        ColourCase{"screen", "", nullptr, TerminalColours::automatic, TerminalColours::palette_256},
        ColourCase{"vt100", nullptr, nullptr, TerminalColours::automatic, TerminalColours::mono},
        ColourCase{"xterm-mono", "truecolor", nullptr, TerminalColours::automatic, TerminalColours::mono},
        ColourCase{"xterm-256color", "truecolor", "1", TerminalColours::automatic, TerminalColours::mono},
        ColourCase{"xterm-256color", nullptr, "", TerminalColours::automatic, TerminalColours::palette_256},
        ColourCase{"vt100", nullptr, "1", TerminalColours::true_colour, TerminalColours::true_colour},
        ColourCase{"xterm-256color", "truecolor", nullptr, TerminalColours::palette_256,
                   TerminalColours::palette_256}));

TEST(TerminalColours, ADumbTerminalOrNoneAtAllIsRefusedWithTheReason) {
    host::TerminalColours colours;
    std::string error;
    EXPECT_FALSE(
        host::choose_terminal_colours("dumb", "truecolor", nullptr, host::TerminalColours::mono, &colours, &error));
    EXPECT_NE(error.find("TERM is dumb"), std::string::npos) << error;
    EXPECT_FALSE(
        host::choose_terminal_colours(nullptr, nullptr, nullptr, host::TerminalColours::automatic, &colours, &error));
    EXPECT_NE(error.find("TERM is not set"), std::string::npos) << error;
}

TEST(Nearest256Colour, PicksTheCubeOrTheGreyRamp) {
    EXPECT_EQ(host::nearest_256_colour(0x000000u), 16);
    EXPECT_EQ(host::nearest_256_colour(0xFFFFFFu), 231);
    EXPECT_EQ(host::nearest_256_colour(0xFF0000u), 196);
    EXPECT_EQ(host::nearest_256_colour(0x5F87AFu), 16 + 36 * 1 + 6 * 2 + 3);
    EXPECT_EQ(host::nearest_256_colour(0x808080u), 244);  // grey 128 exactly
    EXPECT_EQ(host::nearest_256_colour(0x121212u), 233);
    EXPECT_EQ(host::nearest_256_colour(0x730000u), 16 + 36 * 1);  // 115 lies halfway: the lower level
}

struct KeyCase {
    std::string input, keys;
    std::vector<host::HostKey> host_keys = {};
};

class TerminalKeysTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(TerminalKeysTest, GivesWhatThePcKeyboardWouldAndKeepsTheHostKeys) {
    const KeyCase& c = GetParam();
    std::string keys;
    std::vector<host::HostKey> host_keys;
    host::decode_terminal_keys(reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size(), &keys, &host_keys);
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(host_keys, c.host_keys);
}

using std::string_literals::operator""s;

INSTANTIATE_TEST_SUITE_P(Keys, TerminalKeysTest,
                         ::testing::Values(KeyCase{"a", "a"}, KeyCase{" ", " "}, KeyCase{"\r", "\r"},
                                           KeyCase{"\x7f", "\b"}, KeyCase{"\x1b", "\x1b"},  // a lone Escape
                                           KeyCase{"\x1b[A", "\0\x48"s}, KeyCase{"\x1b[D", "\0\x4b"s},
                                           KeyCase{"\x1bOA", "\0\x48"s},     // cursor keys in application mode
                                           KeyCase{"\x1b[1;5C", "\0\x4d"s},  // with a modifier
                                           KeyCase{"\x1bOP", "\0\x3b"s}, KeyCase{"\x1b[15~", "\0\x3f"s},
                                           KeyCase{"\x1b[24~", "\0\x86"s}, KeyCase{"\x1b[3~", "\0\x53"s},
                                           KeyCase{"\x1b[99~", "\x1b"},  // unknown, but still a key
                                           KeyCase{"\xc3\xa9", "?"},     // one character beyond ASCII
                                           KeyCase{"\0"s, "\0\x03"s},
                                           KeyCase{"\0x"s, "\0\x03x"s},  // Ctrl+Space, as Ctrl+2
                                           KeyCase{"ab\x1b[B", "ab\0\x50"s},
                                           // The host's own keys never reach the program.
                                           KeyCase{"\x1b\r", "", {host::HostKey::fullscreen}},      // Alt+Enter
                                           KeyCase{"\x1b[23~", "", {host::HostKey::fullscreen}},    // F11
                                           KeyCase{"\x1b[15;5~", "", {host::HostKey::screenshot}},  // Ctrl+F5
                                           KeyCase{"\x1b[15;2~", "\0\x3f"s},                        // Shift+F5 is F5
                                           KeyCase{"a\x1b[15;5~b", "ab", {host::HostKey::screenshot}}));

}  // namespace

// A picture that comes while the terminal has not taken the last one is
// owed: a wait draws it once the terminal catches up, since a paused machine
// presents nothing more. Standard output is a pty read only at the end.
TEST(TerminalDisplay, AWaitDrawsThePictureHeldBackWhileOutputWasPending) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0) << "no pty: " << std::strerror(errno);
    ASSERT_TRUE(grantpt(master) == 0 && unlockpt(master) == 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0) << std::strerror(errno);
    const winsize size{120, 300, 0, 0};  // room for a picture far larger than the pty holds
    ioctl(slave, TIOCSWINSZ, &size);

    // The first picture has no red anywhere, the second red everywhere.
    auto picture = std::make_unique<host::Picture>();
    picture->width = 320, picture->height = 240;
    picture->dac_version = 1;
    for (int i = 0; i < 256; ++i) {
        picture->dac[i][0] = 0;
        picture->dac[i][1] = static_cast<uint8_t>(i % 64);
        picture->dac[i][2] = static_cast<uint8_t>(i / 4);
    }
    for (size_t i = 0; i < 320 * 240; ++i) picture->pixels[i] = static_cast<uint8_t>(i * 2654435761u >> 24);

    // The terminal the pty stands for; the run's own is put back after.
    const char* const term = std::getenv("TERM");
    const std::string saved_term = term ? term : "";
    setenv("TERM", "xterm-256color", 1);
    std::fflush(stdout);
    const int saved_out = dup(STDOUT_FILENO);
    dup2(slave, STDOUT_FILENO);
    host::DisplaySettings settings;
    settings.terminal_colours = host::TerminalColours::true_colour;
    std::string error;
    std::unique_ptr<host::Display> display = host::find_display("terminal")->open(settings, &error);
    std::string shown;
    if (display) {
        display->begin_graphics();
        display->present(*picture);
        display->idle_until(host::monotonic_ns());  // the pty fills: output stays pending
        picture->dac_version = 2;
        for (int i = 0; i < 256; ++i) picture->dac[i][0] = 63;
        display->present(*picture);
        display->idle_until(host::monotonic_ns());  // still pending: the second picture is owed
        std::thread reader([&] {
            char bytes[65536];
            for (ssize_t n; (n = read(master, bytes, sizeof bytes)) > 0;) shown.append(bytes, static_cast<size_t>(n));
        });
        display->idle_until(host::monotonic_ns() + 1000000000);  // the terminal catches up meanwhile
        display->end_graphics();
        display.reset();
        dup2(saved_out, STDOUT_FILENO);
        close(slave);  // the reader ends at the pty's end
        reader.join();
    } else {
        dup2(saved_out, STDOUT_FILENO);
        close(slave);
    }
    close(saved_out);
    close(master);
    if (term) setenv("TERM", saved_term.c_str(), 1);
    else unsetenv("TERM");
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_NE(shown.find("\x1b[38;2;0;"), std::string::npos);  // the first picture
    EXPECT_NE(shown.find("\x1b[38;2;255;"), std::string::npos) << "the owed picture was not drawn";
}
