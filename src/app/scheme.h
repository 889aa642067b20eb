// The colours of a throw: the face and pip ramps, the floor walk, and the
// generator scaling every random choice of the animation goes through.
#pragma once
#include <cstdint>

namespace dieroll {

struct Colour {
    uint8_t red, green, blue;
};

// The floor's colour as the last walk left it; black when the throws begin.
extern Colour floor_colour;

// rand() * n / 32768 in 32-bit integers: 0..n-1.
int32_t random_below(int32_t n);
// Ties go to the earlier argument.
double largest_of_three(double a, double b, double c);
// Entries first..first + 63 from (offset, offset, offset) up along a fresh
// random hue, the largest component ending at trunc(63 * top / 64) + offset.
void fill_ramp(uint8_t first, double top, uint8_t offset);
// Entries first..first + count - 1 with the components trunc(level * fraction)
// + offset, the level starting at 0 and growing by step in single precision.
void write_ramp(uint8_t first, int count, double red, double green, double blue, double step, uint8_t offset);
// Walks entry 252 one level per component and step, 50 ms apart, to a new
// random floor colour, then sets the shadow entry 253 a little darker.
void step_floor_colour();

}  // namespace dieroll
