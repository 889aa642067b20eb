#include "app/credits.h"

#include <cstdint>

#include "app/scheme.h"
#include "pc/runtime.h"
#include "vga/block.h"
#include "vga/draw.h"
#include "vga/mode.h"
#include "vga/palette.h"

namespace dieroll {

// The 32 spaces cover columns 98..225, where the title stands.
const char credit_line[] =
    "{| 2026 Dieroll authors"
    "                                "
    "Press any key to leave";
const char title_line[] = "Rolling A Dormakite!";

namespace {

// The panel ramp; its top entries overlap the pip ramp's 127 and 128.
constexpr uint8_t panel_ramp_first = 127;
constexpr int panel_ramp_entries = 66;
constexpr uint8_t credit_colour = 193;
constexpr uint8_t title_colour = 194;

// Panel colours, all from the ramp: lighter on the top and left edges.
constexpr uint8_t panel_fill = 157;
constexpr uint8_t top_outer = 161, top_inner = 164;
constexpr uint8_t left_outer = 163, left_inner = 165;
constexpr uint8_t bottom_outer = 153, bottom_inner = 151;
constexpr uint8_t right_outer = 152, right_inner = 150;
constexpr uint8_t text_shadow = 153;
constexpr int16_t text_shadow_offset = 2;

constexpr int16_t panel_rows = 16;
constexpr int slide_passes = 17;  // from wholly below the screen to rows 224..239
constexpr int16_t baseline_below_top = 11;
constexpr int16_t credit_indent = 6;
constexpr int16_t title_indent = 104;

constexpr int wait_steps = 100;
constexpr unsigned wait_step_ms = 50;
constexpr int fade_steps = 64;
constexpr unsigned fade_step_ms = 7;

// The panel's fraction of a component: never 0, so the ramp's step is finite.
double panel_fraction() { return random_below(1000) / 1000.0 + 0.00001; }

// A text colour: blue is drawn first, red last.
void set_text_colour(uint8_t index) {
    const uint8_t blue = static_cast<uint8_t>(random_below(30) + 33);
    const uint8_t green = static_cast<uint8_t>(random_below(30) + 33);
    const uint8_t red = static_cast<uint8_t>(random_below(30) + 33);
    set_palette_entry(index, red, green, blue);
}

// The panel with its top row at top, drawn in the order that puts the
// vertical edges over the horizontal ones at the corners.
void draw_panel(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    for (int16_t y = top; y <= bottom; ++y) draw_line(left, y, right, y, panel_fill);
    draw_line(left, top, right, top, top_outer);
    draw_line(left + 1, top + 1, right - 1, top + 1, top_inner);
    draw_line(left, bottom, right, bottom, bottom_outer);
    draw_line(left + 1, bottom - 1, right - 1, bottom - 1, bottom_inner);
    draw_line(left, top, left, bottom, left_outer);
    draw_line(left + 1, top + 1, left + 1, bottom - 1, left_inner);
    draw_line(right, top, right, bottom, right_outer);
    draw_line(right - 1, top + 1, right - 1, bottom - 1, right_inner);
    const int16_t baseline = top + baseline_below_top;
    draw_text(left + credit_indent, baseline, credit_line, credit_colour, text_shadow, text_shadow_offset);
    draw_text(left + title_indent, baseline, title_line, title_colour, text_shadow, text_shadow_offset);
}

}  // namespace

void show_credits() {
    copy_rect(page_set.segment[draw_page], page_set.segment[shown_page], 0, 0, 319, 239);

    const double red = panel_fraction();
    const double green = panel_fraction();
    const double blue = panel_fraction();
    write_ramp(panel_ramp_first, panel_ramp_entries, red, green, blue, 63.0 / largest_of_three(red, green, blue) / 64.0,
               0);
    set_text_colour(credit_colour);
    set_text_colour(title_colour);

    // Lines and text clip inclusively: keep them off row 240.
    clip_window.y_max = 239;
    const int16_t left = 0, right = 319;
    int16_t top = 240;
    for (int pass = 0; pass < slide_passes; ++pass) {
        draw_panel(left, top, right, top + panel_rows - 1);
        --top;
        flip_pages();
    }
    clip_window.y_max = 240;

    for (int step = 0; step < wait_steps; ++step) {
        delay(wait_step_ms);
        if (kbhit()) break;
    }
}

void fade_out() {
    uint8_t red[256], green[256], blue[256];
    // Entry 0 is the black the mode set gave it and stays out of the fade.
    for (int index = 1; index < 256; ++index)
        get_palette_entry(static_cast<uint8_t>(index), &red[index], &green[index], &blue[index]);
    for (int step = 0; step < fade_steps; ++step) {
        for (int index = 1; index < 256; ++index) {
            if (red[index] > 0) --red[index];
            if (green[index] > 0) --green[index];
            if (blue[index] > 0) --blue[index];
            set_palette_entry(static_cast<uint8_t>(index), red[index], green[index], blue[index]);
        }
        if (kbhit()) return;
        delay(fade_step_ms);
    }
}

}  // namespace dieroll
