// The die's visible faces, flat-shaded from light_vector, each with its pips.
#pragma once
#include <cstdint>

#include "fixed/matrix.h"

namespace dieroll {

// Draws faces first..last (within 0..5) from screen_points and
// world_vertices as the frame renderer left them; matrix is the frame's.
void draw_die(const Matrix* matrix, int16_t first, int16_t last);
// Whether face f (0..5) of screen_points looks toward the viewer.
bool face_toward_viewer(int16_t f);
// Face f's shade 0..62 from light_vector: its colour is the ramp's base plus it.
int16_t face_shade(const Matrix* matrix, int16_t f);

}  // namespace dieroll
