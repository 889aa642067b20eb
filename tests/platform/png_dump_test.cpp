// The PNG encoder read back by zlib and by libpng, and the folder that the
// dumps go into.
#if DIEROLL_HAVE_PNG
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "emu/picture.h"
#include "platform/record/output_file.h"
#include "platform/record/png/png_encoder.h"
#include "platform/record/png/png_row_scan.h"
#include "png_read.h"

namespace {

namespace fs = std::filesystem;

uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
};

// The chunks of a PNG file, each CRC checked.
std::vector<Chunk> chunks_of(const uint8_t* file, size_t size) {
    std::vector<Chunk> chunks;
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_GE(size, 8u);
    if (size < 8 || std::memcmp(file, signature, 8) != 0) return chunks;
    for (size_t at = 8; at + 12 <= size;) {
        const uint32_t length = get32(file + at);
        EXPECT_LE(at + 12 + length, size);
        if (at + 12 + length > size) break;
        EXPECT_EQ(get32(file + at + 8 + length), crc32(0, file + at + 4, length + 4));
        chunks.push_back({std::string(reinterpret_cast<const char*>(file + at + 4), 4),
                          std::vector<uint8_t>(file + at + 8, file + at + 8 + length)});
        at += 12 + length;
    }
    return chunks;
}

struct Pattern {
    const char* name;
    int width, height;
    std::function<uint8_t(int x, int y)> index;
};

// Pictures that take each way through the encoder: runs across rows, rows
// as the one above, matches longer than one code and their remainders,
// literals of 8 and of 9 bits, widths that are no multiple of the blocks.
const Pattern patterns[] = {
    {"OneIndex", 320, 240, [](int, int) { return uint8_t{0}; }},
    {"OneIndexNotZero", 320, 200, [](int, int) { return uint8_t{200}; }},
    {"SkyFloorAndBox", 320, 240,
     [](int x, int y) {
         if (x >= 100 && x < 180 && y >= 90 && y < 170) return static_cast<uint8_t>(1 + (x / 7 + y / 5) % 30);
         return static_cast<uint8_t>(y < 150 ? 0 : 252);
     }},
    {"Noise", 97, 31, [](int x, int y) { return static_cast<uint8_t>((x * 7919 + y * 104729) * 2654435761u >> 24); }},
    {"EveryIndex", 256, 3, [](int x, int y) { return static_cast<uint8_t>(x + y); }},
    {"NarrowColumns", 1, 50, [](int, int y) { return static_cast<uint8_t>(y / 7); }},
    {"ThreeWide", 3, 9, [](int x, int y) { return static_cast<uint8_t>(x == 1 && y % 4 == 0); }},
    {"RunsOf259To261", 261, 4, [](int x, int y) { return static_cast<uint8_t>(x < 259 + y % 3 ? 5 : 6); }},
    {"LastBytesChange", 67, 12, [](int x, int y) { return static_cast<uint8_t>(x >= 65 ? y : 9); }},
    {"RowsRepeatInPairs", 40, 20, [](int x, int y) { return static_cast<uint8_t>((x / 3 + y / 2) % 4 * 60); }},
};

void PrintTo(const Pattern& p, std::ostream* out) { *out << p.name; }

class PngEncoderTest : public ::testing::TestWithParam<Pattern> {};

TEST_P(PngEncoderTest, ZlibAndLibpngReadBackEveryIndexAndThePalette) {
    const Pattern& p = GetParam();
    std::vector<uint8_t> pixels(static_cast<size_t>(p.width) * p.height);
    std::vector<uint8_t> raw;  // the rows as a PNG holds them: a 0, then the row
    for (int y = 0; y < p.height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < p.width; ++x) raw.push_back(pixels[static_cast<size_t>(y) * p.width + x] = p.index(x, y));
    }
    uint8_t dac[256][3];
    for (int i = 0; i < 256; ++i) dac[i][0] = i & 63, dac[i][1] = (i * 5) & 63, dac[i][2] = 63 - (i & 63);

    host::PngFile file;
    host::encode_indexed_png(pixels.data(), p.width, p.height, dac, &file);
    const std::vector<Chunk> chunks = chunks_of(file.bytes.get(), file.size);
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(get32(chunks[0].data.data()), static_cast<uint32_t>(p.width));
    EXPECT_EQ(get32(chunks[0].data.data() + 4), static_cast<uint32_t>(p.height));
    EXPECT_EQ(std::vector<uint8_t>(chunks[0].data.begin() + 8, chunks[0].data.end()),
              (std::vector<uint8_t>{8, 3, 0, 0, 0}));
    ASSERT_EQ(chunks[1].type, "PLTE");
    ASSERT_EQ(chunks[1].data.size(), 768u);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(chunks[1].data[3 * i + c], host::widen_dac(dac[i][c])) << i;
    ASSERT_EQ(chunks[2].type, "IDAT");
    EXPECT_EQ(chunks[3].type, "IEND");

    // zlib checks the stream's adler32 as it inflates.
    std::vector<uint8_t> inflated(raw.size() + 1);
    uLongf length = inflated.size();
    ASSERT_EQ(uncompress(inflated.data(), &length, chunks[2].data.data(), chunks[2].data.size()), Z_OK);
    inflated.resize(length);
    EXPECT_EQ(inflated, raw);

    // And libpng shows what the palette says.
    const fs::path path = fs::temp_directory_path() / ("dieroll-png-" + std::to_string(getpid()) + ".png");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.bytes.get()), file.size);
    int width = 0, height = 0;
    const std::vector<uint8_t> rgb = png_test::read_png_rgb(path, &width, &height);
    fs::remove(path);
    ASSERT_EQ(rgb.size(), pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(rgb[3 * i + c], host::widen_dac(dac[pixels[i]][c])) << i;
}

INSTANTIATE_TEST_SUITE_P(Pictures, PngEncoderTest, ::testing::ValuesIn(patterns),
                         [](const auto& c) { return std::string(c.param.name); });

// The raw rows in a file: its IDAT inflated.
std::vector<uint8_t> inflated_rows(const host::PngFile& file, size_t size) {
    const std::vector<Chunk> chunks = chunks_of(file.bytes.get(), file.size);
    EXPECT_EQ(chunks.size(), 4u);
    if (chunks.size() != 4) return {};
    std::vector<uint8_t> raw(size + 1);
    uLongf length = raw.size();
    EXPECT_EQ(uncompress(raw.data(), &length, chunks[2].data.data(), chunks[2].data.size()), Z_OK);
    raw.resize(length);
    return raw;
}

// The chunks' CRC is zlib's for every length: those short of the folded
// blocks, whole blocks of 64 and of 16 and what is left after them, from
// any start and any CRC before.
TEST(PngCrc, IsZlibsForEveryLength) {
    std::vector<uint8_t> bytes(600);
    uint32_t seed = 1;
    for (uint8_t& b : bytes) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    for (size_t n = 0; n + 8 <= bytes.size(); ++n)
        for (const uint32_t before : {0u, 0x9E3779B9u}) {
            const uint8_t* p = bytes.data() + n % 8;
            ASSERT_EQ(host::png_crc32(before, p, n), crc32(before, p, static_cast<uInt>(n))) << n << " bytes";
        }
}

// Two pages shown in turn, as the capture stamps them: a row stamped as
// before is taken as before, but a row as the one above only while the row
// above is as before too.
TEST(PngEncoderMemory, RowsStampedAsBeforeAreTakenAsTheyWere) {
    constexpr int width = 64, height = 40;
    uint8_t dac[256][3] = {};
    std::vector<uint8_t> page[2] = {std::vector<uint8_t>(width * height, 3), std::vector<uint8_t>(width * height, 9)};
    std::vector<uint64_t> stamps[2] = {std::vector<uint64_t>(height), std::vector<uint64_t>(height)};
    uint64_t next_stamp = 1;
    for (int p = 0; p < 2; ++p)
        for (int y = 0; y < height; ++y) stamps[p][y] = next_stamp++;
    host::PngFile file;
    for (int shown = 0; shown < 6; ++shown) {
        const int p = shown % 2;
        if (shown >= 2) {
            // Rows 10..14 of this page change: the rows below them keep
            // their stamps, and row 15 is no longer as the row above.
            for (int y = 10; y < 15; ++y) {
                for (int x = 0; x < width; ++x) page[p][y * width + x] = static_cast<uint8_t>(shown * 10 + x / 9);
                stamps[p][y] = next_stamp++;
            }
        }
        host::encode_indexed_png(page[p].data(), width, height, dac, &file, stamps[p].data());
        std::vector<uint8_t> raw;
        for (int y = 0; y < height; ++y) {
            raw.push_back(0);
            raw.insert(raw.end(), page[p].begin() + y * width, page[p].begin() + (y + 1) * width);
        }
        EXPECT_EQ(inflated_rows(file, raw.size()), raw) << "picture " << shown;
    }
}

// A file kept from picture to picture keeps its palette chunk only while
// the DAC stays, and a file that needs more room writes it afresh.
TEST(PngEncoderMemory, ThePaletteFollowsTheDac) {
    uint8_t dacs[2][256][3];
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) dacs[0][i][c] = (i + c) & 63, dacs[1][i][c] = (i * 3 + c) & 63;
    struct Step {
        int dac, width, height;
    };
    const Step steps[] = {{0, 8, 8}, {0, 8, 8}, {1, 8, 8}, {1, 8, 8}, {0, 8, 8}, {0, 320, 240}, {1, 320, 240}};
    host::PngFile file;
    for (const Step& step : steps) {
        SCOPED_TRACE("dac " + std::to_string(step.dac) + ", width " + std::to_string(step.width));
        const std::vector<uint8_t> pixels(static_cast<size_t>(step.width) * step.height, 7);
        host::encode_indexed_png(pixels.data(), step.width, step.height, dacs[step.dac], &file);
        const std::vector<Chunk> chunks = chunks_of(file.bytes.get(), file.size);
        ASSERT_EQ(chunks.size(), 4u);
        ASSERT_EQ(chunks[1].type, "PLTE");
        ASSERT_EQ(chunks[1].data.size(), 768u);
        for (int i = 0; i < 768; ++i)
            ASSERT_EQ(chunks[1].data[i], host::widen_dac(dacs[step.dac][i / 3][i % 3])) << i;
    }
}

// Each way of reading a row gives what a plain loop gives: the bits as the
// byte before (0 before the first) and as the row above, zero past the
// row, and the sums. The rows take the words' short cuts and their edges:
// whole blocks of one run as the row above, a run broken in its last byte
// or only below, bytes that differ in the top bit alone or by one next to
// 0xFF (the carries of the word-wide compare), the largest sums, and
// widths under, at and past the blocks of 64.
struct RowCase {
    const char* name;
    std::function<uint8_t(int x)> row, above;
};

uint8_t noise(int x, int salt) { return static_cast<uint8_t>((x * 7919 + salt * 104729) * 2654435761u >> 24); }

const RowCase row_cases[] = {
    {"Runs", [](int x) { return static_cast<uint8_t>(x / 11 % 3 * 40); }, [](int x) { return uint8_t(x / 13 % 3 * 40); }},
    {"Noise", [](int x) { return noise(x, 1); }, [](int x) { return noise(x, 2); }},
    {"AsAboveNoise", [](int x) { return noise(x, 3); }, [](int x) { return noise(x, 3); }},
    {"OneRunAsAbove", [](int) { return uint8_t{17}; }, [](int) { return uint8_t{17}; }},
    {"ZeroRunAsAbove", [](int) { return uint8_t{0}; }, [](int) { return uint8_t{0}; }},
    {"RunBrokenAtBlockEnds", [](int x) { return static_cast<uint8_t>(x % 64 == 63 ? 18 : 17); },
     [](int) { return uint8_t{17}; }},
    {"RunNotAsAbove", [](int) { return uint8_t{17}; },
     [](int x) { return static_cast<uint8_t>(x % 64 == 40 ? 16 : 17); }},
    {"TopBitAndCarries", [](int x) { return static_cast<uint8_t>(x % 3 ? 0x80 : x % 5 ? 0x7F : 0xFF); },
     [](int x) { return static_cast<uint8_t>(x % 7 ? 0x00 : x % 2 ? 0xFE : 0x80); }},
    {"AllFF", [](int) { return uint8_t{0xFF}; }, [](int x) { return static_cast<uint8_t>(x % 9 ? 0xFF : 0x7F); }},
};

using RowScanner = void (*)(const uint8_t*, const uint8_t*, int, host::RowScan*);

struct Scanner {
    const char* name;
    RowScanner scan;
    bool here;
};

void PrintTo(const Scanner& s, std::ostream* out) { *out << s.name; }

class PngRowScanTest : public ::testing::TestWithParam<Scanner> {};

TEST_P(PngRowScanTest, GivesThePlainMasksAndSums) {
    const Scanner& scanner = GetParam();
    if (!scanner.here) GTEST_SKIP() << "this processor cannot run the " << scanner.name << " way";
    for (const RowCase& c : row_cases)
        for (const int width : {1, 7, 8, 63, 64, 65, 127, 128, 320, 333, 32767}) {
            SCOPED_TRACE(std::string(c.name) + ", width " + std::to_string(width));
            std::vector<uint8_t> row(width), above(width);
            for (int x = 0; x < width; ++x) row[x] = c.row(x), above[x] = c.above(x);
            const int words = host::mask_words(width);
            std::vector<uint64_t> want_before(words), want_above(words);
            uint64_t want_sum = 0, want_moment = 0;
            for (int x = 0; x < width; ++x) {
                want_before[x / 64] |= static_cast<uint64_t>(row[x] == (x ? row[x - 1] : 0)) << x % 64;
                want_above[x / 64] |= static_cast<uint64_t>(row[x] == above[x]) << x % 64;
                want_sum += row[x], want_moment += static_cast<uint64_t>(x) * row[x];
            }
            std::vector<uint64_t> as_before(words, 0xA5A5A5A5A5A5A5A5), as_above(words, 0x5A5A5A5A5A5A5A5A);
            host::RowScan scan{as_above.data(), as_before.data(), 1, 1};
            scanner.scan(row.data(), above.data(), width, &scan);
            EXPECT_EQ(as_before, want_before);
            EXPECT_EQ(as_above, want_above);
            EXPECT_EQ(scan.sum, want_sum);
            EXPECT_EQ(scan.moment, want_moment);
        }
}

const Scanner scanners[] = {
    {"Words", host::scan_row_words, true},
#if defined(__SSE2__)
    {"Sse2", host::scan_row_sse2, true},
#endif
#if defined(__x86_64__) && defined(__GNUC__)
    {"Avx2", host::scan_row_avx2, static_cast<bool>(__builtin_cpu_supports("avx2"))},
#endif
};

INSTANTIATE_TEST_SUITE_P(Ways, PngRowScanTest, ::testing::ValuesIn(scanners),
                         [](const auto& c) { return std::string(c.param.name); });

class OutputFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("dieroll-folder-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directory(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    static std::string slurp(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> names() const {
        std::vector<std::string> all;
        for (const auto& entry : fs::directory_iterator(dir_)) all.push_back(entry.path().filename().string());
        std::sort(all.begin(), all.end());
        return all;
    }
    fs::path dir_;
};

TEST_F(OutputFolderTest, NewFilesAppearWholeAndNothingElseIsLeft) {
    host::OutputFolder folder(dir_.string(), "the picture");
    std::string error;
    ASSERT_TRUE(folder.write("a.png", "first", 5, &error)) << error;
    ASSERT_TRUE(folder.write("b.png", "second", 6, &error)) << error;
    EXPECT_EQ(slurp(dir_ / "a.png"), "first");
    EXPECT_EQ(slurp(dir_ / "b.png"), "second");
    EXPECT_EQ(names(), (std::vector<std::string>{"a.png", "b.png"}));
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(fs::status(dir_ / "a.png").permissions(), static_cast<fs::perms>(0666 & ~mask));
}

// Bytes this process has handed to write() so far; -1 without /proc.
long long bytes_written_by_process() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value;
    while (io >> key >> value)
        if (key == "wchar:") return value;
    return -1;
}

TEST_F(OutputFolderTest, AFileOfThatNameIsReplacedWholeKeepingItsPermissions) {
    std::ofstream(dir_ / "a.png") << "an earlier run's picture";
    fs::permissions(dir_ / "a.png", static_cast<fs::perms>(0600));
    // A reader of the earlier file keeps reading it whole: the name is
    // moved to the new file, the old one is never written over.
    std::ifstream reader(dir_ / "a.png", std::ios::binary);
    host::OutputFolder folder(dir_.string(), "the picture");
    std::string error;
    ASSERT_TRUE(folder.write("a.png", "new", 3, &error)) << error;
    EXPECT_EQ(slurp(dir_ / "a.png"), "new");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), "an earlier run's picture");
    EXPECT_EQ(fs::status(dir_ / "a.png").permissions(), static_cast<fs::perms>(0600));
    // The next new name still goes the short way, and the folder holds only
    // the two.
    ASSERT_TRUE(folder.write("b.png", "next", 4, &error)) << error;
    EXPECT_EQ(names(), (std::vector<std::string>{"a.png", "b.png"}));
}

TEST_F(OutputFolderTest, AFileOfThatNameIsReplacedByWritingTheNewOneOnce) {
    if (bytes_written_by_process() < 0) GTEST_SKIP() << "no /proc/self/io to count the bytes written";
    const std::string picture(256 * 1024, 'p');
    std::ofstream(dir_ / "a.png") << "an earlier run's picture";
    host::OutputFolder folder(dir_.string(), "the picture");
    std::string error;
    const long long before = bytes_written_by_process();
    ASSERT_TRUE(folder.write("a.png", picture.data(), picture.size(), &error)) << error;
    const long long written = bytes_written_by_process() - before;
    EXPECT_GE(written, static_cast<long long>(picture.size()));
    EXPECT_LT(written, static_cast<long long>(2 * picture.size()));
    EXPECT_EQ(slurp(dir_ / "a.png"), picture);
    EXPECT_EQ(names(), (std::vector<std::string>{"a.png"}));
}

TEST_F(OutputFolderTest, AFolderRemovedDuringTheRunIsAnErrorNamingTheFile) {
    host::OutputFolder folder(dir_.string(), "the picture");
    fs::remove(dir_);
    std::string error;
    EXPECT_FALSE(folder.write("a.png", "x", 1, &error));
    EXPECT_NE(error.find((dir_ / "a.png").string()), std::string::npos) << error;
    fs::create_directory(dir_);
}

}  // namespace
#endif
