// Which pixels fill_polygon covers, read back from the planes: the coverage
// rules the die's faces, pips and shadow are drawn edge to edge with, the
// clipping, and what happens to polygons beyond the filler's limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "raster/polygon.h"
#include "raster/raster_page.h"
#include "vga/mode.h"

namespace {

using dieroll::ClipWindow;
using dieroll::ScreenPoint;
using raster_test::full_window;
using raster_test::pixel;

constexpr uint8_t background = 7;
constexpr uint16_t colour = 0x3AC8;  // only the low byte is a colour
constexpr uint8_t drawn = 0xC8;

struct Run {
    int y, left, right;  // right included
};

struct CoverageCase {
    const char* name;
    std::vector<ScreenPoint> vertices;  // on the heap, exactly as many as passed
    ClipWindow window;
    std::vector<Run> runs;  // the rows drawn; every other pixel keeps the background
};

void PrintTo(const CoverageCase& c, std::ostream* os) { *os << c.name; }

std::string describe(const std::vector<Run>& runs) {
    std::string text;
    for (const Run& r : runs)
        text += std::to_string(r.y) + ": " + std::to_string(r.left) + ".." + std::to_string(r.right) + "\n";
    return text;
}

// The runs of drawn pixels of a page, row by row, as describe() writes them;
// a pixel of any third value shows as a run of its own, marked "stray".
std::string covered(uint16_t segment) {
    std::string text;
    for (int y = 0; y < dieroll::screen_height; ++y) {
        for (int x = 0; x < dieroll::screen_width;) {
            const uint8_t p = pixel(segment, x, y);
            if (p == background) {
                ++x;
                continue;
            }
            int end = x;
            while (end + 1 < dieroll::screen_width && pixel(segment, end + 1, y) == p) ++end;
            text += std::to_string(y) + ": " + std::to_string(x) + ".." + std::to_string(end);
            text += p == drawn ? "\n" : " stray " + std::to_string(p) + "\n";
            x = end + 1;
        }
    }
    return text;
}

std::vector<Run> rows(int y_first, int y_last, int left, int right) {
    std::vector<Run> runs;
    for (int y = y_first; y <= y_last; ++y) runs.push_back({y, left, right});
    return runs;
}

std::vector<Run> operator+(std::vector<Run> a, const std::vector<Run>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class CoverageTest : public raster_test::RasterTest, public ::testing::WithParamInterface<CoverageCase> {};

TEST_P(CoverageTest, DrawsExactlyTheExpectedRows) {
    const CoverageCase& c = GetParam();
    fill_memory(background);
    dieroll::clip_window = c.window;
    dieroll::fill_polygon(c.vertices.data(), static_cast<int16_t>(c.vertices.size() - 1), colour);

    EXPECT_EQ(covered(dieroll::page_set.segment[0]), describe(c.runs));
    const uint32_t page_end = raster_test::page_base(dieroll::page_set.segment[1]);
    for (uint32_t i = page_end; i < sizeof host::adapter.memory; ++i)
        ASSERT_EQ(host::adapter.memory[i], background) << "written outside page 0 at " << i;
}

// clang-format off
const CoverageCase coverage_cases[] = {
    {"SquareIncludesRightEdgeNotBottomRow", {{10, 10}, {20, 10}, {20, 20}, {10, 20}}, full_window,
     rows(10, 19, 10, 20)},
    {"SquareOtherWinding", {{10, 20}, {20, 20}, {20, 10}, {10, 10}}, full_window, rows(10, 19, 10, 20)},
    {"PointedTopTriangleSkipsTopRow",
     {{15, 10}, {20, 20}, {10, 20}},
     full_window,
     {{11, 15, 16}, {12, 14, 16}, {13, 14, 17}, {14, 13, 17}, {15, 13, 18},
      {16, 12, 18}, {17, 12, 19}, {18, 11, 19}, {19, 11, 20}}},
    {"Diamond",
     {{15, 10}, {20, 15}, {15, 20}, {10, 15}},
     full_window,
     {{11, 14, 16}, {12, 13, 17}, {13, 12, 18}, {14, 11, 19}, {15, 10, 20},
      {16, 11, 19}, {17, 12, 18}, {18, 13, 17}, {19, 14, 16}}},
    {"FlatTopTriangle",
     {{10, 10}, {20, 10}, {15, 15}},
     full_window,
     {{10, 10, 20}, {11, 11, 19}, {12, 12, 18}, {13, 13, 17}, {14, 14, 16}}},
    {"FourVerticesOnOneRowDrawNothing", {{10, 10}, {15, 10}, {20, 10}, {12, 10}}, full_window, {}},
    {"OneVertexDrawsNothing", {{10, 10}}, full_window, {}},
    {"TwoVertexSegmentOnePixelPerRow",
     {{10, 10}, {20, 20}},
     full_window,
     {{11, 11, 11}, {12, 12, 12}, {13, 13, 13}, {14, 14, 14}, {15, 15, 15},
      {16, 16, 16}, {17, 17, 17}, {18, 18, 18}, {19, 19, 19}}},
    {"SliverAtXMin", {{0, 10}, {0, 20}, {0, 20}}, full_window, rows(11, 19, 0, 0)},
    {"SinglePixelRowsBeforeTheFirstWiderRow",
     {{0, 10}, {0, 14}, {8, 20}, {0, 20}},
     full_window,
     rows(11, 14, 0, 0) + std::vector<Run>{{15, 0, 2}, {16, 0, 3}, {17, 0, 4}, {18, 0, 6}, {19, 0, 7}}},
    {"SinglePixelRowsBeforeTheFirstWiderRowOtherWinding",
     {{0, 10}, {0, 20}, {8, 20}, {0, 14}},
     full_window,
     rows(11, 14, 0, 0) + std::vector<Run>{{15, 0, 2}, {16, 0, 3}, {17, 0, 4}, {18, 0, 6}, {19, 0, 7}}},
    {"SinglePixelRowsLeftOfTheWindowAreCut",
     {{0, 10}, {0, 14}, {8, 20}, {0, 20}},
     {1, 0, 320, 240},
     {{15, 1, 2}, {16, 1, 3}, {17, 1, 4}, {18, 1, 6}, {19, 1, 7}}},
    {"ShadowClipAtYMin162", {{10, 150}, {20, 150}, {20, 170}, {10, 170}}, {0, 162, 320, 240},
     rows(162, 169, 10, 20)},
    {"PastTheRightEdge", {{316, 10}, {330, 10}, {330, 12}, {316, 12}}, full_window, rows(10, 11, 316, 319)},
    {"PastTheLeftEdge", {{-5, 10}, {3, 10}, {3, 13}, {-5, 13}}, full_window, rows(10, 12, 0, 3)},
    {"MaximaOfTheWindowAreExclusive", {{0, 0}, {319, 0}, {319, 239}, {0, 239}}, {20, 30, 40, 50},
     rows(30, 49, 20, 39)},
    {"RowWithinOneByte", {{5, 10}, {6, 10}, {6, 12}, {5, 12}}, full_window, rows(10, 11, 5, 6)},
    {"RowOverTwoAdjacentBytes", {{2, 10}, {5, 10}, {5, 12}, {2, 12}}, full_window, rows(10, 11, 2, 5)},
    {"RowOfWholeBytes", {{4, 10}, {15, 10}, {15, 11}, {4, 11}}, full_window, rows(10, 10, 4, 15)},
    {"RowWithAMiddle", {{1, 10}, {318, 10}, {318, 11}, {1, 11}}, full_window, rows(10, 10, 1, 318)},
    // Two vertices share the highest row; the outline is walked from the
    // first of them, so the valley between them is filled from (10, 10) only.
    {"TopIsTheFirstOfTheHighestVertices",
     {{10, 10}, {20, 20}, {30, 10}, {40, 30}, {0, 30}},
     full_window,
     {{11, 10, 11}, {12, 9, 12}, {13, 9, 13}, {14, 8, 14}, {15, 8, 15},
      {16, 7, 16}, {17, 7, 17}, {18, 6, 18}, {19, 6, 19}}},
    // The chains cross on row 14; the orientation of row 10 still holds, so
    // from there on right lies left of left and nothing is drawn.
    {"CrossedChainsKeepTheFirstOrientation",
     {{10, 10}, {30, 10}, {0, 20}, {40, 20}},
     full_window,
     {{10, 10, 30}, {11, 13, 27}, {12, 16, 24}, {13, 19, 21}}},
    // The backward chain runs down to y 2000 and back up twice before it
    // reaches the bottom vertex; only the forward chain's nine rows are drawn.
    {"NonConvexBackwardChainLongerThanTheRows",
     {{100, 0}, {110, 10}, {120, 5}, {130, 2000}, {140, 5}, {150, 2000}, {160, 5}},
     full_window,
     {{1, 101, 112}, {2, 102, 124}, {3, 103, 136}, {4, 104, 148}, {5, 105, 160},
      {6, 106, 160}, {7, 107, 160}, {8, 108, 160}, {9, 109, 160}}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Polygons, CoverageTest, ::testing::ValuesIn(coverage_cases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// Beyond the filler's limits a polygon draws nothing; the cases come in
// pairs with one just inside the limit.
// clang-format off
const CoverageCase limit_cases[] = {
    // Without a vertex above 9999 there is no top; the low 16 bits of these
    // y values would be rows 10 to 20.
    {"AllVerticesAtOrBelow9999", {{10, 65546}, {20, 65546}, {20, 65556}, {10, 65556}}, full_window, {}},
    {"One9999VertexHasNoTop", {{10, 9999}}, full_window, {}},
    {"XDifferenceOf32767", {{-16384, 10}, {16383, 10}, {16383, 12}, {-16384, 12}}, full_window,
     rows(10, 11, 0, 319)},
    {"XDifferenceOf32768", {{-16384, 10}, {16384, 10}, {16384, 12}, {-16384, 12}}, full_window, {}},
    {"YDifferenceBeyond16Bits", {{10, -40000}, {20, -40000}, {20, 20}, {10, 20}}, full_window, {}},
    {"ChainOf4096Rows", {{0, 240 - 4096}, {319, 240 - 4096}, {319, 240}, {0, 240}}, full_window,
     rows(0, 239, 0, 319)},
    {"ChainOf4097Rows", {{0, 240 - 4097}, {319, 240 - 4097}, {319, 240}, {0, 240}}, full_window, {}},
    {"PointedChainOf4096Rows", {{0, 239 - 4096}, {0, 240}, {0, 240}}, full_window, rows(0, 239, 0, 0)},
    {"PointedChainOf4097Rows", {{0, 238 - 4096}, {0, 240}, {0, 240}}, full_window, {}},
    {"BackwardChainOver4096Rows",
     {{100, 0}, {110, 10}, {120, 5}, {130, 3000}, {140, 5}, {150, 3000}, {160, 5}},
     full_window,
     {}},
    // Edges are stepped in 16 bits: a vertex beyond them would wrap onto the page.
    {"XUpTo32767", {{300, 10}, {32767, 10}, {32767, 12}, {300, 12}}, full_window, rows(10, 11, 300, 319)},
    {"XUpTo32768", {{300, 10}, {32768, 10}, {32768, 12}, {300, 12}}, full_window, {}},
    {"ExtremeX", {{INT32_MIN, 10}, {INT32_MAX, 10}, {INT32_MIN, 20}}, full_window, {}},
    {"ExtremeY", {{10, INT32_MIN}, {20, INT32_MAX}, {10, INT32_MAX}}, full_window, {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Limits, CoverageTest, ::testing::ValuesIn(limit_cases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

using PolygonTest = raster_test::RasterTest;

// Even a window far wider than the page keeps every write inside the page
// being drawn: here page 1, between page 0 and the label page.
TEST_F(PolygonTest, AWindowWiderThanThePageStillWritesOnlyThePage) {
    fill_memory(background);
    dieroll::draw_segment = dieroll::page_set.segment[1];
    dieroll::clip_window = {-1000, -1000, 2000, 2000};
    const std::vector<ScreenPoint> square = {{-500, -500}, {800, -500}, {800, 800}, {-500, 800}};
    dieroll::fill_polygon(square.data(), 3, colour);

    const uint32_t first = raster_test::page_base(dieroll::page_set.segment[1]);
    const uint32_t last = raster_test::page_base(dieroll::page_set.label_segment);
    for (uint32_t i = 0; i < sizeof host::adapter.memory; ++i)
        ASSERT_EQ(host::adapter.memory[i], i >= first && i < last ? drawn : background) << i;
}

TEST_F(PolygonTest, EachPolygonRewritesTheSpanList) {
    fill_memory(background);
    const std::vector<ScreenPoint> tall = {{10, 10}, {20, 10}, {20, 200}, {10, 200}};
    const std::vector<ScreenPoint> low = {{50, 5}, {60, 5}, {60, 8}, {50, 8}};
    dieroll::fill_polygon(tall.data(), 3, colour);
    fill_memory(background);
    dieroll::fill_polygon(low.data(), 3, colour);
    EXPECT_EQ(dieroll::span_list.first_line, 5);
    EXPECT_EQ(dieroll::span_list.line_count, 3);
    EXPECT_EQ(covered(dieroll::page_set.segment[0]), describe(rows(5, 7, 50, 60)));
}

// A whole turn of 16 bits away from the page, a polygon is far off it, even
// though its low 16 bits are those of a triangle on the page.
TEST_F(PolygonTest, APolygonSixteenBitsAwayFromThePageDrawsNothing) {
    const std::vector<ScreenPoint> triangle = {{40, 30}, {250, 120}, {90, 200}};
    fill_memory(background);
    dieroll::fill_polygon(triangle.data(), 2, colour);
    ASSERT_NE(covered(dieroll::page_set.segment[0]), "") << "the triangle itself is on the page";

    const ScreenPoint shifts[] = {{0, -65536}, {65536, 0}, {-65536, 0}, {65536, -65536}};
    for (const ScreenPoint& shift : shifts) {
        std::vector<ScreenPoint> far = triangle;
        for (ScreenPoint& p : far) p = {p.x + shift.x, p.y + shift.y};
        fill_memory(background);
        dieroll::fill_polygon(far.data(), 2, colour);
        EXPECT_EQ(covered(dieroll::page_set.segment[0]), "") << "shifted by " << shift.x << ", " << shift.y;
    }
}

}  // namespace
