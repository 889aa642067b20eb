#include "vga/draw.h"

#include "pc/pc.h"
#include "pc/ports.h"
#include "vga/mode.h"

namespace dieroll {

namespace {

constexpr int glyph_columns = 5;
constexpr int glyph_rows = 8;
constexpr int character_advance = 4;

// The inclusive bounds a point must lie in: clip_window narrowed to the page.
// The initial window reaches x = 320 and y = 240, which would land in the next
// row or the next page.
struct Bounds {
    int x_min, y_min, x_max, y_max;
};

Bounds drawing_bounds() {
    return {
        clip_window.x_min > 0 ? clip_window.x_min : 0,
        clip_window.y_min > 0 ? clip_window.y_min : 0,
        clip_window.x_max < screen_width - 1 ? clip_window.x_max : screen_width - 1,
        clip_window.y_max < screen_height - 1 ? clip_window.y_max : screen_height - 1,
    };
}

void set_map_mask(uint8_t mask) { outpw(sequencer_index, static_cast<uint16_t>(mask << 8 | 2)); }

uint8_t plane_bit(int x) { return static_cast<uint8_t>(1 << (x & 3)); }

uint16_t pixel_offset(int x, int y) { return static_cast<uint16_t>(y * row_bytes + x / 4); }

void plot(int x, int y, uint8_t colour, const Bounds& b) {
    if (x > b.x_max || x < b.x_min) return;
    if (y > b.y_max || y < b.y_min) return;
    set_map_mask(plane_bit(x));
    pokeb(draw_segment, pixel_offset(x, y), colour);
}

void vertical_line(int x, int y1, int y2, uint8_t colour, const Bounds& b) {
    if (x < b.x_min || x > b.x_max) return;
    set_map_mask(plane_bit(x));
    int top = y1 < y2 ? y1 : y2;
    int bottom = y1 < y2 ? y2 : y1;
    if (top > b.y_max || bottom < b.y_min) return;
    if (top < b.y_min) top = b.y_min;
    if (bottom > b.y_max) bottom = b.y_max;
    uint16_t offset = pixel_offset(x, top);
    for (int n = bottom - top + 1; n > 0; --n, offset += row_bytes) pokeb(draw_segment, offset, colour);
}

void horizontal_line(int x1, int x2, int y, uint8_t colour, const Bounds& b) {
    if (y < b.y_min || y > b.y_max) return;
    int left = x1 < x2 ? x1 : x2;
    int right = x1 < x2 ? x2 : x1;
    if (left > b.x_max || right < b.x_min) return;
    if (left < b.x_min) left = b.x_min;
    if (right > b.x_max) right = b.x_max;
    const int gl = left / 4, gr = right / 4;
    const uint8_t lm = left_end_mask[left & 3], rm = right_end_mask[right & 3];
    const uint16_t row = static_cast<uint16_t>(y * row_bytes);
    if (gl == gr) {
        set_map_mask(lm & rm);
        pokeb(draw_segment, static_cast<uint16_t>(row + gl), colour);
        return;
    }
    set_map_mask(lm);
    pokeb(draw_segment, static_cast<uint16_t>(row + gl), colour);
    if (gr > gl + 1) {
        set_map_mask(0xFF);
        fill_bytes(draw_segment, static_cast<uint16_t>(row + gl + 1), colour, static_cast<uint16_t>(gr - gl - 1));
    }
    set_map_mask(rm);
    pokeb(draw_segment, static_cast<uint16_t>(row + gr), colour);
}

struct LinePoint {
    int x, y;
};

int outcode(const LinePoint& p, const Bounds& b) {
    int code = 0;
    if (p.y > b.y_max) code = 1;
    else if (p.y < b.y_min) code = 2;
    if (p.x > b.x_max) code += 4;
    else if (p.x < b.x_min) code += 8;
    return code;
}

// span x part / whole, truncated toward zero. Points far apart differ by more
// than 16 bits, so the product takes 64.
int interpolate(int span, int part, int whole) { return static_cast<int>(static_cast<int64_t>(span) * part / whole); }

// Moves p along the line towards q onto the edge named by the first set bit
// of its outcode. q lies on the inner side of that edge, so nothing divides
// by zero and p stays between the two points.
void move_to_edge(int code, LinePoint* p, const LinePoint& q, const Bounds& b) {
    if (code & 1) {
        p->x += interpolate(q.x - p->x, b.y_max - p->y, q.y - p->y);
        p->y = b.y_max;
    } else if (code & 2) {
        p->x += interpolate(q.x - p->x, b.y_min - p->y, q.y - p->y);
        p->y = b.y_min;
    } else if (code & 4) {
        p->y += interpolate(q.y - p->y, b.x_max - p->x, q.x - p->x);
        p->x = b.x_max;
    } else {
        p->y += interpolate(q.y - p->y, b.x_min - p->x, q.x - p->x);
        p->x = b.x_min;
    }
}

// Cuts the line to the bounds; false when none of it lies inside.
bool clip_line(LinePoint* p1, LinePoint* p2, const Bounds& b) {
    for (;;) {
        const int c1 = outcode(*p1, b), c2 = outcode(*p2, b);
        if (c1 & c2) return false;
        if ((c1 | c2) == 0) return true;
        if (c1 != 0) move_to_edge(c1, p1, *p2, b);
        else move_to_edge(c2, p2, *p1, b);
    }
}

// Bresenham over end points inside the page, both drawn; a decision value of
// exactly 0 steps the minor coordinate.
void step_line(const LinePoint& p1, const LinePoint& p2, uint8_t colour) {
    const int dx = p2.x > p1.x ? p2.x - p1.x : p1.x - p2.x;
    const int dy = p2.y > p1.y ? p2.y - p1.y : p1.y - p2.y;
    if (dx > dy) {
        const LinePoint& left = p1.x > p2.x ? p2 : p1;
        const LinePoint& right = p1.x > p2.x ? p1 : p2;
        const int row_step = right.y > left.y ? row_bytes : -row_bytes;
        uint16_t offset = pixel_offset(left.x, left.y);
        uint8_t plane = plane_bit(left.x);
        int d = 2 * dy - dx;
        for (int n = dx + 1; n > 0; --n) {
            set_map_mask(plane);
            pokeb(draw_segment, offset, colour);
            plane = static_cast<uint8_t>(plane << 1);
            if (plane == 0x10) plane = 1, ++offset;
            if (d < 0) {
                d += 2 * dy;
            } else {
                d += 2 * (dy - dx);
                offset = static_cast<uint16_t>(offset + row_step);
            }
        }
    } else {
        const LinePoint& top = p1.y > p2.y ? p2 : p1;
        const LinePoint& bottom = p1.y > p2.y ? p1 : p2;
        const bool rightwards = bottom.x > top.x;
        uint16_t offset = pixel_offset(top.x, top.y);
        uint8_t plane = plane_bit(top.x);
        int d = 2 * dx - dy;
        for (int n = dy + 1; n > 0; --n) {
            set_map_mask(plane);
            pokeb(draw_segment, offset, colour);
            offset = static_cast<uint16_t>(offset + row_bytes);
            if (d < 0) {
                d += 2 * dx;
                continue;
            }
            d += 2 * (dx - dy);
            if (rightwards) {
                plane = static_cast<uint8_t>(plane << 1);
                if (plane == 0x10) plane = 1, ++offset;
            } else {
                plane = static_cast<uint8_t>(plane >> 1);
                if (plane == 0) plane = 8, --offset;
            }
        }
    }
}

}  // namespace

void put_pixel(int16_t x, int16_t y, uint8_t colour) { plot(x, y, colour, drawing_bounds()); }

void draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    const Bounds b = drawing_bounds();
    // An empty window would turn the clamped ends of a run around and leave
    // no edge between two end points to cut at.
    if (b.x_min > b.x_max || b.y_min > b.y_max) return;
    if (x1 == x2) {
        vertical_line(x1, y1, y2, colour, b);
    } else if (y1 == y2) {
        horizontal_line(x1, x2, y1, colour, b);
    } else {
        LinePoint p1 = {x1, y1}, p2 = {x2, y2};
        if (clip_line(&p1, &p2, b)) step_line(p1, p2, colour);
    }
}

void draw_text(int16_t x, int16_t y, const char* text, uint8_t colour, uint8_t shadow_colour, int16_t shadow_offset) {
    const Bounds b = drawing_bounds();
    int cx = x;
    for (const char* c = text; *c != 0; ++c, cx += character_advance) {
        const unsigned code = static_cast<unsigned char>(*c);
        if (code < 32 || code > 127) continue;  // no glyph: the cell stays empty
        const uint8_t* glyph = font_glyphs[code - 32];
        for (int j = 0; j < glyph_columns; ++j) {
            for (int k = 0; k < glyph_rows; ++k) {
                if (!((glyph[j] >> k) & 1)) continue;
                plot(cx + j, y - k, colour, b);
                if (shadow_offset != 0) plot(cx + j + shadow_offset, y - k + shadow_offset, shadow_colour, b);
            }
        }
    }
}

}  // namespace dieroll
