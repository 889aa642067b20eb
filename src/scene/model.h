// The die model, its one-time scaling and the light of a throw.
//
// Scene coordinates: x to the right, y downwards, z toward the viewer. The
// model's origin is the centre of the die; the cube's half-edge is 10 die
// units, and every pip is a 3 x 3 square 0.1 outside its face.
#pragma once
#include <cstdint>

#include "fixed/fixed.h"
#include "fixed/matrix.h"

namespace dieroll {

struct Point3 {
    double x, y, z;
};

// A convex quadrilateral of the model: its four vertex indices in outline
// order, and a spare field that is always 0.
struct DiePolygon {
    int16_t i0, i1, i2, i3;
    int16_t spare;
};

constexpr int16_t last_vertex = 91;
constexpr int16_t last_polygon = 26;
constexpr int vertex_count = last_vertex + 1;
constexpr int polygon_count = last_polygon + 1;

// Polygons 0..5 are the faces, 6..26 the pips; face f carries f + 1 pips.
constexpr int cube_corners = 8;  // vertices 0..7
constexpr int16_t first_pip_polygon = 6;
constexpr int16_t first_pip_vertex = 8;

// The palette entries the scene draws with: the sky, the face and pip ramps
// (64 shades each from their base), the floor and the shadow on it.
constexpr uint8_t sky_entry = 0;
constexpr uint16_t face_base_colour = 1;
constexpr uint16_t pip_base_colour = 65;
constexpr uint8_t floor_entry = 252;
constexpr uint8_t shadow_entry = 253;

// Vertices 0..7 are the cube's corners, then four corners per pip.
extern const Point3 die_vertex_table[vertex_count];
// In every record, (V[i0] - V[i1]) x (V[i2] - V[i1]) points out of the die.
extern const DiePolygon polygon_table[polygon_count];

extern int16_t die_size;   // 4..24, set once at start-up
extern double die_extent;  // half-edge of the scaled cube, die_size * 10
extern Vec4 model_vertices[vertex_count];
// model_vertices by value, as prepare_model leaves them: on each axis the
// distinct coordinates (the cube's faces, the pips' rows and columns), and
// for each vertex where its coordinates stand among them. A model with more
// than model_axis_values on an axis has no such list (a count of 0).
constexpr int model_axis_values = 16;
struct AxisValues {
    int16_t count;
    Fixed value[model_axis_values];
};
extern AxisValues model_axes[3];
extern uint8_t model_value_index[vertex_count][3];
extern Vec4 normal_points[polygon_count];  // one unit inside the die from each record's i1
extern Vec4 shadow_direction;              // whole numbers, from the die toward the light
extern Vec4 light_vector;                  // unit vector the way the light travels
extern Matrix view_matrix;

// trunc(x * 65536 + 0.5) toward zero: -1.0 gives -65535.
Fixed to_fixed(double x);

void prepare_model();
// out = a point one model unit from vertices[origin], on the inner side of
// the polygon spanned by the edges to vertices[first] and vertices[second].
void make_normal_point(const Vec4* vertices, Vec4* out, int16_t origin, int16_t first, int16_t second);
// direction's x, y and z are plain integers; only their ratios matter.
void set_light_direction(const Vec4* direction);

}  // namespace dieroll
