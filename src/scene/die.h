// The die's visible faces, flat-shaded from light_vector, each with its pips.
#pragma once
#include <cstdint>

#include "fixed/matrix.h"

namespace dieroll {

// Draws faces first..last (within 0..5) from screen_points and
// world_vertices as the frame renderer left them; matrix is the frame's.
void draw_die(const Matrix* matrix, int16_t first, int16_t last);

}  // namespace dieroll
