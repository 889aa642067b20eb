// Many seeded random cases: the edge stepper against the closed form, and
// random polygons and windows against what must never change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "raster/polygon.h"
#include "raster/raster_page.h"
#include "vga/mode.h"

namespace {

using dieroll::ClipWindow;
using dieroll::ScreenPoint;
using dieroll::SpanEntry;

// Written into both halves of an entry before an edge is traced, so a half that trace_edge leaves
// alone can be told from one it has filled.
constexpr int16_t sentinel = 0x5A5A;

// ceil(n / d) for d > 0, exactly.
int64_t ceil_div(int64_t n, int64_t d) { return n >= 0 ? (n + d - 1) / d : -((-n) / d); }

// Slope classes by the ratio of |dx| to dy. The sign of dx is drawn separately, so each class runs
// both left and right.
enum class EdgeKind { vertical, diagonal, steep, shallow, not_downward };

struct Edge {
    int16_t x0, y0, x1, y1;
};

// Chooses dy and dx first and the start point last, because the range allowed for x0 depends on
// dx.
Edge random_edge(std::mt19937& rng, EdgeKind kind) {
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // About half the downward edges are at most 24 rows tall, so short edges are not swamped by
    // long ones. The not_downward range includes 0, which makes horizontal edges part of that
    // class.
    const int dy = kind == EdgeKind::not_downward ? uniform(-300, 0)
                   : uniform(0, 1)                ? uniform(1, 24)
                                                  : uniform(1, dieroll::span_capacity);
    const int y0 = uniform(-20000, 20000);
    int dx = 0;
    switch (kind) {
        case EdgeKind::vertical: dx = 0; break;
        case EdgeKind::diagonal: dx = dy; break;
        // A steep edge needs 0 < dx < dy. With dy 1 no whole number fits and uniform(1, 0) would
        // be an invalid range, so dx falls back to 0.
        case EdgeKind::steep: dx = dy > 1 ? uniform(1, dy - 1) : 0; break;
        // Half of these stay within four times dy, the rest may reach 32767. With dy 1 the smaller
        // range is 2 to 4, so it is not empty.
        case EdgeKind::shallow: dx = uniform(std::max(dy, 0) + 1, uniform(0, 1) ? 4 * std::max(dy, 1) : 32767); break;
        case EdgeKind::not_downward: dx = uniform(-1000, 1000); break;
    }
    if (uniform(0, 1)) dx = -dx;
    // Keeps both ends within 16 bits, so the casts below lose nothing. With dx -100, x0 starts at
    // -32668 and x1 is at least -32768.
    const int x0 = dx >= 0 ? uniform(-32768, 32767 - dx) : uniform(-32768 - dx, 32767);
    return {static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<int16_t>(x0 + dx),
            static_cast<int16_t>(y0 + dy)};
}

using TraceEdgeTest = raster_test::RasterTest;

// Row k below the start must hold x0 + ceil(k * dx / dy). From x 15 to 20 over 10 rows, row 1 is
// 15 + ceil(0.5) = 16; from 15 to 10 it is 15 + ceil(-0.5) = 15. The fixed seed makes the edges
// repeat from run to run.
TEST_F(TraceEdgeTest, EveryRowIsTheExactEdgeRoundedTowardPlusX) {
    std::mt19937 rng(20261222);
    SpanEntry* const buffer = dieroll::span_list.entries;
    for (EdgeKind kind :
         {EdgeKind::vertical, EdgeKind::diagonal, EdgeKind::steep, EdgeKind::shallow, EdgeKind::not_downward}) {
        for (int n = 0; n < 4000; ++n) {
            const Edge edge = random_edge(rng, kind);
            // Slot 1 selects first_x; 0 and 2 must both select second_x.
            const int16_t slot = static_cast<int16_t>(std::uniform_int_distribution<int>(0, 2)(rng));
            const int16_t skip = static_cast<int16_t>(rng() & 1);
            const int dy = edge.y1 - edge.y0;
            const int dx = edge.x1 - edge.x0;
            // The row of the lower end is not written, and skip also drops the row of the upper
            // end. An edge that does not go down writes nothing, nor does one of a single row with
            // skip 1.
            const int written = dy > 0 ? dy - skip : 0;
            // Start part-way into the buffer, so the edge has to append to what is there.
            const int start = std::uniform_int_distribution<int>(0, dieroll::span_capacity - 1 - written)(rng);
            // Marks one entry more than the edge may write; that last one shows an overrun.
            for (int i = start; i <= start + written; ++i) buffer[i] = {sentinel, sentinel};

            SpanEntry* cursor = buffer + start;
            dieroll::trace_edge(edge.x0, edge.y0, edge.x1, edge.y1, slot, skip, &cursor);

            SCOPED_TRACE(testing::Message() << "edge (" << edge.x0 << ", " << edge.y0 << ") to (" << edge.x1 << ", "
                                            << edge.y1 << ") slot " << slot << " skip " << skip);
            // The cursor must stop just past the last entry written, as the next edge would be
            // appended there.
            ASSERT_EQ(cursor, buffer + start + written);
            for (int i = 0; i < written; ++i) {
                // With skip 1 the first entry belongs to row 1, so the entry index and the row
                // differ by skip. The division by dy below is reached only when dy is positive.
                const int k = i + skip;
                const int16_t expected = static_cast<int16_t>(edge.x0 + ceil_div(int64_t{k} * dx, dy));
                const SpanEntry& e = buffer[start + i];
                ASSERT_EQ(slot == 1 ? e.first_x : e.second_x, expected) << "row " << k;
                // The other half of the entry belongs to the opposite side of the polygon and must
                // survive.
                ASSERT_EQ(slot == 1 ? e.second_x : e.first_x, sentinel) << "row " << k;
            }
            ASSERT_EQ(buffer[start + written].first_x, sentinel);
            ASSERT_EQ(buffer[start + written].second_x, sentinel);
        }
    }
}

// Random polygons of every sort: convex ones near and far from the page,
// random outlines, and wild ones beyond the filler's limits.
std::vector<ScreenPoint> random_polygon(std::mt19937& rng) {
    auto uniform = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
    std::vector<ScreenPoint> points;
    // Kinds 0 and 1 are convex, 2 and 3 random outlines, 4 wild, so wild polygons make up about a
    // fifth.
    const int kind = static_cast<int>(uniform(0, 4));
    if (kind <= 1) {
        // Convex: corners on a circle at rising angles, in either winding.
        const bool near = kind == 0;
        const double cx = static_cast<double>(near ? uniform(-60, 380) : uniform(-30000, 30000));
        const double cy = static_cast<double>(near ? uniform(-60, 300) : uniform(-30000, 30000));
        // A radius of 0 puts all the corners on one point, which covers degenerate polygons too.
        const double radius = static_cast<double>(near ? uniform(0, 200) : uniform(0, 3000));
        std::vector<double> angles(static_cast<size_t>(uniform(3, 8)));
        for (double& a : angles) a = std::uniform_real_distribution<double>(0, 2 * std::numbers::pi)(rng);
        // Visiting the corners in order of angle keeps the outline from crossing itself; reversing
        // the order gives the other winding.
        std::sort(angles.begin(), angles.end());
        if (uniform(0, 1)) std::reverse(angles.begin(), angles.end());
        for (double a : angles)
            points.push_back({static_cast<int32_t>(std::lround(cx + radius * std::cos(a))),
                              static_cast<int32_t>(std::lround(cy + radius * std::sin(a)))});
    } else if (kind <= 3) {
        // Outlines may have one or two vertices and may cross themselves. The short reach gives x
        // from -400 to 720, so many touch the page.
        const int64_t reach = kind == 2 ? 400 : 6000;
        const size_t n = static_cast<size_t>(uniform(1, 9));
        for (size_t i = 0; i < n; ++i)
            points.push_back({static_cast<int32_t>(uniform(-reach, 320 + reach)),
                              static_cast<int32_t>(uniform(-reach, 240 + reach))});
    } else {
        // Half the y values fall between 9990 and 70000, around the 9999 limit for a top vertex
        // and past 65536, where the low 16 bits would land on the page again.
        const size_t n = static_cast<size_t>(uniform(1, 6));
        for (size_t i = 0; i < n; ++i)
            points.push_back(
                {static_cast<int32_t>(uniform(INT32_MIN, INT32_MAX)),
                 static_cast<int32_t>(uniform(0, 1) ? uniform(9990, 70000) : uniform(INT32_MIN, INT32_MAX))});
    }
    return points;
}

ClipWindow random_window(std::mt19937& rng) {
    auto uniform = [&](int lo, int hi) {
        return static_cast<int16_t>(std::uniform_int_distribution<int>(lo, hi)(rng));
    };
    // The maxima are exclusive and drawn from the minima upward, so a window may be empty, as when
    // x_min is 320, but is never inverted.
    const int16_t x_min = uniform(0, 320), y_min = uniform(0, 240);
    return {x_min, y_min, uniform(x_min, 320), uniform(y_min, 240)};
}

using FillPropertyTest = raster_test::RasterTest;

// Page 0 lies in the first 320 x 240 bytes of the model's memory, one row of
// pixels after another; everything after it is the other pages.
bool changed_outside(const std::vector<uint8_t>& before, const ClipWindow& w) {
    const uint8_t* now = host::adapter.memory;
    const size_t page = size_t{dieroll::screen_width} * dieroll::screen_height;
    for (int y = 0; y < dieroll::screen_height; ++y) {
        const size_t row = size_t(y) * dieroll::screen_width;
        const bool inside = y >= w.y_min && y < w.y_max;
        // On a row outside the window both bounds are the full width, so the first comparison
        // takes the whole row and the second takes no bytes. On a row inside, a window from 20 to
        // 40 leaves 0 to 19 and 40 to 319 to compare.
        const size_t from = inside ? size_t(w.x_min) : dieroll::screen_width;
        const size_t to = inside ? size_t(w.x_max) : dieroll::screen_width;
        if (std::memcmp(now + row, before.data() + row, from) != 0) return true;
        if (std::memcmp(now + row + to, before.data() + row + to, dieroll::screen_width - to) != 0) return true;
    }
    return std::memcmp(now + page, before.data() + page, before.size() - page) != 0;
}

TEST_F(FillPropertyTest, NothingOutsideTheClipWindowChanges) {
    std::mt19937 rng(1993);
    // Neighbouring bytes start out different, so a stray run in one colour cannot match them all.
    // Memory is not refilled between cases; each one is compared with a copy taken just before its
    // draw.
    for (size_t i = 0; i < sizeof host::adapter.memory; ++i) host::adapter.memory[i] = static_cast<uint8_t>(i * 7 + 3);
    std::vector<uint8_t> before(sizeof host::adapter.memory);
    const int cases = 3000;
    int changed_inside = 0;
    for (int n = 0; n < cases; ++n) {
        const std::vector<ScreenPoint> polygon = random_polygon(rng);  // exactly sized, on the heap
        const ClipWindow window = random_window(rng);
        dieroll::clip_window = window;
        std::memcpy(before.data(), host::adapter.memory, before.size());
        const uint16_t colour = static_cast<uint16_t>(rng());
        // The second argument is the index of the last vertex, not the count.
        dieroll::fill_polygon(polygon.data(), static_cast<int16_t>(polygon.size() - 1), colour);

        if (changed_outside(before, window)) {
            std::string text;
            for (const ScreenPoint& p : polygon) text += "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") ";
            FAIL() << "polygon " << n << ": " << text << "window " << window.x_min << ", " << window.y_min << ", "
                   << window.x_max << ", " << window.y_max;
        }
        // Nothing outside the window has changed by now, so a difference here means pixels drawn
        // inside it. A polygon that repeats the colour already there is not counted.
        changed_inside += std::memcmp(before.data(), host::adapter.memory, before.size()) != 0;
    }
    // Enough of the cases must draw something for the property to mean much.
    EXPECT_GT(changed_inside, cases / 10);
}

// Axis-aligned rectangles have a coverage simple enough to state directly:
// rows top to bottom - 1, columns left to right, cut to the window.
TEST_F(FillPropertyTest, RectanglesFillExactlyTheirClippedArea) {
    std::mt19937 rng(4096);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int n = 0; n < 1500; ++n) {
        const int x0 = uniform(-40, 360), x1 = uniform(-40, 360);
        // y1 may equal y0, which must draw nothing, while equal x values must still give a column
        // one pixel wide.
        const int y0 = uniform(-40, 280), y1 = uniform(y0, 280);
        std::vector<ScreenPoint> corners = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        if (uniform(0, 1)) std::reverse(corners.begin(), corners.end());
        // Together with the reversal this starts the same rectangle at any corner in either
        // winding, and the result must not depend on that.
        std::rotate(corners.begin(), corners.begin() + uniform(0, 3), corners.end());
        const ClipWindow w = random_window(rng);
        dieroll::clip_window = w;
        fill_memory(0);
        dieroll::fill_polygon(corners.data(), 3, 0x0101);

        // The right edge is included but the window's maximum is not, hence the - 1. Columns 10 to
        // 20 in a window from 15 to 18 leave 15 to 17.
        const int left = std::max<int>(std::min(x0, x1), w.x_min), right = std::min<int>(std::max(x0, x1), w.x_max - 1);
        // Here the rectangle's own last row is left out as well. When nothing remains, top exceeds
        // bottom or left exceeds right, and no pixel counts as inside.
        const int top = std::max<int>(y0, w.y_min), bottom = std::min<int>(y1 - 1, w.y_max - 1);
        for (int y = 0; y < dieroll::screen_height; ++y)
            for (int x = 0; x < dieroll::screen_width; ++x) {
                const bool inside = x >= left && x <= right && y >= top && y <= bottom;
                ASSERT_EQ(raster_test::pixel(dieroll::page_set.segment[0], x, y), inside ? 1 : 0)
                    << "rectangle " << x0 << ", " << y0 << " to " << x1 << ", " << y1 << " window " << w.x_min << ", "
                    << w.y_min << ", " << w.x_max << ", " << w.y_max << " at " << x << ", " << y;
            }
    }
}

}  // namespace
