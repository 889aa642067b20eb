/*
 * Chooses random colours and writes them to the palette. fill_ramp draws a hue and hands it to
 * write_ramp, which brightens it entry by entry, while step_floor_colour walks floor_colour, kept
 * from throw to throw, to a new target. Their choices come from random_below, so the order of
 * calls decides the colours a seed gives.
 */
#include "app/scheme.h"

#include "pc/runtime.h"
#include "pc/state.h"
#include "scene/model.h"
#include "vga/palette.h"

namespace dieroll {

DIEROLL_STATE Colour floor_colour;

namespace {

constexpr uint8_t shadow_darkening = 4;
constexpr unsigned floor_step_ms = 50;

double random_fraction() { return random_below(1000) / 1000.0; }

// The product in double precision, truncated toward zero.
uint8_t ramp_component(float level, double fraction, uint8_t offset) {
    return static_cast<uint8_t>(static_cast<int>(level * fraction) + offset);
}

// One level toward target.
uint8_t step_toward(uint8_t level, uint8_t target) {
    if (level < target) return level + 1;
    if (level > target) return level - 1;
    return level;
}

}  // namespace

// With rand() at most 32767 the product fits in 32 bits for n up to 65536. For n = 101, a rand()
// of 16384 gives 50.
int32_t random_below(int32_t n) { return rand() * n / 32768; }

double largest_of_three(double a, double b, double c) {
    if (a >= b && a >= c) return a;
    if (b >= a && b >= c) return b;
    return c;
}

void fill_ramp(uint8_t first, double top, uint8_t offset) {
    double red, green, blue;
    // An all-black hue would make the step a division by zero: draw again.
    do {
        red = random_fraction();
        green = random_fraction();
        blue = random_fraction();
    } while (red == 0.0 && green == 0.0 && blue == 0.0);
    // Dividing by the largest fraction makes the peak independent of the hue's brightness. With
    // top 58, offset 5 and hue (0.5, 0.25, 0.8) the step is 1.1328, and the last entry is (40, 22,
    // 62).
    write_ramp(first, 64, red, green, blue, top / largest_of_three(red, green, blue) / 64.0, offset);
}

void write_ramp(uint8_t first, int count, double red, double green, double blue, double step, uint8_t offset) {
    // The level is a float: its rounding settles the brightest entries.
    float level = 0.0f;
    for (int index = first; index < first + count; ++index) {
        set_palette_entry(static_cast<uint8_t>(index), ramp_component(level, red, offset),
                          ramp_component(level, green, offset), ramp_component(level, blue, offset));
        level = static_cast<float>(level + step);
    }
}

void step_floor_colour() {
    Colour target;
    target.red = static_cast<uint8_t>(random_below(28) + 9);
    target.green = static_cast<uint8_t>(random_below(28) + 9);
    target.blue = static_cast<uint8_t>(random_below(28) + 9);
    for (;;) {
        floor_colour.red = step_toward(floor_colour.red, target.red);
        floor_colour.green = step_toward(floor_colour.green, target.green);
        floor_colour.blue = step_toward(floor_colour.blue, target.blue);
        // Written before the test, so the entry is set even when the target equals the old colour.
        // From black to a largest target of 36 takes 36 writes and 35 delays, 1.75 seconds.
        set_palette_entry(floor_entry, floor_colour.red, floor_colour.green, floor_colour.blue);
        if (floor_colour.red == target.red && floor_colour.green == target.green && floor_colour.blue == target.blue)
            break;
        delay(floor_step_ms);
    }
    // Targets are 9..36, so subtracting 4 leaves 5..32 and cannot wrap below zero.
    set_palette_entry(shadow_entry, target.red - shadow_darkening, target.green - shadow_darkening,
                      target.blue - shadow_darkening);
}

}  // namespace dieroll
