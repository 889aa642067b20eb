#include "scene/model.h"

#include "pc/runtime.h"
#include "pc/state.h"

namespace dieroll {

// clang-format off
const Point3 die_vertex_table[vertex_count] = {
    // the cube: y = +10 (bottom when upright), then y = -10 (top)
    {-10.0, 10.0, -10.0}, {10.0, 10.0, -10.0}, {10.0, 10.0, 10.0}, {-10.0, 10.0, 10.0},
    {-10.0, -10.0, -10.0}, {10.0, -10.0, -10.0}, {10.0, -10.0, 10.0}, {-10.0, -10.0, 10.0},
    // the pips, one pip of four corners per row
    // face 0: z = +10.1
    {1.5, 1.5, 10.1}, {1.5, -1.5, 10.1}, {-1.5, -1.5, 10.1}, {-1.5, 1.5, 10.1},
    // face 1: y = -10.1
    {7.5, -10.1, 7.5}, {7.5, -10.1, 4.5}, {4.5, -10.1, 4.5}, {4.5, -10.1, 7.5},
    {-4.5, -10.1, -4.5}, {-4.5, -10.1, -7.5}, {-7.5, -10.1, -7.5}, {-7.5, -10.1, -4.5},
    // face 2: x = +10.1
    {10.1, 7.5, -7.5}, {10.1, 4.5, -7.5}, {10.1, 4.5, -4.5}, {10.1, 7.5, -4.5},
    {10.1, 1.5, -1.5}, {10.1, -1.5, -1.5}, {10.1, -1.5, 1.5}, {10.1, 1.5, 1.5},
    {10.1, -4.5, 4.5}, {10.1, -7.5, 4.5}, {10.1, -7.5, 7.5}, {10.1, -4.5, 7.5},
    // face 3: x = -10.1
    {-10.1, 7.5, 7.5}, {-10.1, 4.5, 7.5}, {-10.1, 4.5, 4.5}, {-10.1, 7.5, 4.5},
    {-10.1, -4.5, 7.5}, {-10.1, -7.5, 7.5}, {-10.1, -7.5, 4.5}, {-10.1, -4.5, 4.5},
    {-10.1, -4.5, -4.5}, {-10.1, -7.5, -4.5}, {-10.1, -7.5, -7.5}, {-10.1, -4.5, -7.5},
    {-10.1, 7.5, -4.5}, {-10.1, 4.5, -4.5}, {-10.1, 4.5, -7.5}, {-10.1, 7.5, -7.5},
    // face 4: y = +10.1
    {7.5, 10.1, -7.5}, {7.5, 10.1, -4.5}, {4.5, 10.1, -4.5}, {4.5, 10.1, -7.5},
    {7.5, 10.1, 4.5}, {7.5, 10.1, 7.5}, {4.5, 10.1, 7.5}, {4.5, 10.1, 4.5},
    {-4.5, 10.1, 4.5}, {-4.5, 10.1, 7.5}, {-7.5, 10.1, 7.5}, {-7.5, 10.1, 4.5},
    {-4.5, 10.1, -7.5}, {-4.5, 10.1, -4.5}, {-7.5, 10.1, -4.5}, {-7.5, 10.1, -7.5},
    {1.5, 10.1, -1.5}, {1.5, 10.1, 1.5}, {-1.5, 10.1, 1.5}, {-1.5, 10.1, -1.5},
    // face 5: z = -10.1
    {-7.5, 7.5, -10.1}, {-7.5, 4.5, -10.1}, {-4.5, 4.5, -10.1}, {-4.5, 7.5, -10.1},
    {-7.5, -4.5, -10.1}, {-7.5, -7.5, -10.1}, {-4.5, -7.5, -10.1}, {-4.5, -4.5, -10.1},
    {-1.5, -4.5, -10.1}, {-1.5, -7.5, -10.1}, {1.5, -7.5, -10.1}, {1.5, -4.5, -10.1},
    {4.5, -4.5, -10.1}, {4.5, -7.5, -10.1}, {7.5, -7.5, -10.1}, {7.5, -4.5, -10.1},
    {4.5, 7.5, -10.1}, {4.5, 4.5, -10.1}, {7.5, 4.5, -10.1}, {7.5, 7.5, -10.1},
    {-1.5, 7.5, -10.1}, {-1.5, 4.5, -10.1}, {1.5, 4.5, -10.1}, {1.5, 7.5, -10.1},
};
// clang-format on

// clang-format off
const DiePolygon polygon_table[polygon_count] = {
    {3, 2, 6, 7, 0},  // face 0, z = +10: one pip
    {7, 6, 5, 4, 0},  // face 1, y = -10: two
    {2, 1, 5, 6, 0},  // face 2, x = +10: three
    {0, 3, 7, 4, 0},  // face 3, x = -10: four
    {0, 1, 2, 3, 0},  // face 4, y = +10: five
    {1, 0, 4, 5, 0},  // face 5, z = -10: six
    {8, 9, 10, 11, 0},
    {12, 13, 14, 15, 0}, {16, 17, 18, 19, 0},
    {20, 21, 22, 23, 0}, {24, 25, 26, 27, 0}, {28, 29, 30, 31, 0},
    {32, 33, 34, 35, 0}, {36, 37, 38, 39, 0}, {40, 41, 42, 43, 0}, {44, 45, 46, 47, 0},
    {48, 49, 50, 51, 0}, {52, 53, 54, 55, 0}, {56, 57, 58, 59, 0}, {60, 61, 62, 63, 0},
    {64, 65, 66, 67, 0},
    {68, 69, 70, 71, 0}, {72, 73, 74, 75, 0}, {76, 77, 78, 79, 0}, {80, 81, 82, 83, 0},
    {84, 85, 86, 87, 0}, {88, 89, 90, 91, 0},
};
// clang-format on

DIEROLL_STATE int16_t die_size = 12;
DIEROLL_STATE double die_extent;
DIEROLL_STATE Vec4 model_vertices[vertex_count];
DIEROLL_STATE AxisValues model_axes[3];
DIEROLL_STATE uint8_t model_value_index[vertex_count][3];
DIEROLL_STATE Vec4 normal_points[polygon_count];
DIEROLL_STATE Vec4 shadow_direction;
DIEROLL_STATE Vec4 light_vector;
// The identity from the load on: the first throw's light is formed through
// it before the throw set-up resets it.
DIEROLL_STATE Matrix view_matrix = {{
    {fixed_one, 0, 0, 0},
    {0, fixed_one, 0, 0},
    {0, 0, fixed_one, 0},
    {0, 0, 0, fixed_one},
}};

Fixed to_fixed(double x) { return static_cast<Fixed>(x * 65536.0 + 0.5); }

namespace {

// Where value stands among the axis's values, taken in when new; false when
// the axis has no room left.
bool index_value(AxisValues* axis, Fixed value, uint8_t* index) {
    int16_t k = 0;
    while (k < axis->count && axis->value[k] != value) ++k;
    if (k == axis->count) {
        if (k == model_axis_values) return false;
        axis->value[axis->count++] = value;
    }
    *index = static_cast<uint8_t>(k);
    return true;
}

void index_model_values() {
    for (AxisValues& axis : model_axes) axis.count = 0;
    for (int16_t i = 0; i <= last_vertex; ++i) {
        const Fixed coordinates[3] = {model_vertices[i].x, model_vertices[i].y, model_vertices[i].z};
        for (int a = 0; a < 3; ++a) {
            if (!index_value(&model_axes[a], coordinates[a], &model_value_index[i][a])) {
                for (AxisValues& axis : model_axes) axis.count = 0;
                return;
            }
        }
    }
}

}  // namespace

void prepare_model() {
    die_extent = static_cast<double>(static_cast<int16_t>(die_size * 10));
    for (int16_t i = 0; i <= last_vertex; ++i) {
        const Point3& v = die_vertex_table[i];
        model_vertices[i] = {to_fixed(die_size * v.x), to_fixed(die_size * v.y), to_fixed(die_size * v.z), 1};
    }
    index_model_values();
    for (int16_t r = 0; r <= last_polygon; ++r) {
        const DiePolygon& p = polygon_table[r];
        make_normal_point(model_vertices, &normal_points[r], p.i1, p.i0, p.i2);
    }
}

void make_normal_point(const Vec4* vertices, Vec4* out, int16_t origin, int16_t first, int16_t second) {
    auto model_units = [](const Vec4& v) { return Point3{v.x / 65536.0, v.y / 65536.0, v.z / 65536.0}; };
    const Point3 a = model_units(vertices[origin]);
    const Point3 b = model_units(vertices[first]);
    const Point3 c = model_units(vertices[second]);

    const Point3 u = {b.x - a.x, b.y - a.y, b.z - a.z};
    const Point3 v = {c.x - a.x, c.y - a.y, c.z - a.z};
    // Outward, with the length of the parallelogram's area: far longer than
    // |a|, so that a - n points inward from a to within a fraction of a degree.
    const Point3 n = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const Point3 p = {a.x - n.x, a.y - n.y, a.z - n.z};
    const double length = sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    *out = {to_fixed(a.x + p.x / length), to_fixed(a.y + p.y / length), to_fixed(a.z + p.z / length), 1};
}

void set_light_direction(const Vec4* direction) {
    const double a = direction->x, b = direction->y, c = direction->z;
    const double length = sqrt(a * a + b * b + c * c);
    const Vec4 work = {to_fixed(a / length), to_fixed(b / length), to_fixed(c / length), 1};
    transform_point(&view_matrix, &work, &light_vector);
    light_vector.x = -light_vector.x;
    light_vector.y = -light_vector.y;
    light_vector.z = -light_vector.z;
    light_vector.w = 1;
}

}  // namespace dieroll
