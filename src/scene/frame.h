// The frame renderer: erase, transform, floor contact, projection, shadow,
// die, label, and the page flip.
#pragma once
#include <cstdint>

#include "fixed/matrix.h"
#include "raster/polygon.h"
#include "scene/model.h"

namespace dieroll {

// The scene on the page: sky above floor_row, floor from it. The label's box
// spans columns label_left..label_right and rows label_y - label_ascent to
// label_y.
constexpr int16_t floor_row = 162;
constexpr int16_t label_left = 136, label_right = 190;
constexpr int16_t label_ascent = 8;

// Inclusive pixel bounds.
struct ScreenBox {
    int16_t x_min, y_min, x_max, y_max;
};

extern Matrix object_matrix;
extern Matrix frame_matrix;  // view_matrix x object_matrix
extern Vec4 world_vertices[vertex_count];
extern ScreenPoint screen_points[vertex_count];
extern int16_t floor_contact;  // set when a cube corner went below the floor
extern Vec4 contact_point;     // that corner's world position before the lift
extern int16_t label_flag;     // while set, every frame copies the label in
extern int16_t label_y;        // the label's baseline row
extern ScreenBox die_box[2];   // by page number: what the page's last frame covered
extern ScreenBox shadow_box[2];

// Draws one frame into the draw page and shows it. matrix must be
// frame_matrix: a floor correction rewrites frame_matrix and transforms with
// matrix again.
void render_frame(const Matrix* matrix, const Vec4* vertices);
// A world point on the screen, as the renderer projects every vertex.
ScreenPoint project_point(const Vec4& v);

}  // namespace dieroll
