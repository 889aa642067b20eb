#include "scene/frame.h"

#include "pc/state.h"
#include "scene/die.h"
#include "vga/block.h"
#include "vga/mode.h"

namespace dieroll {

DIEROLL_STATE Matrix object_matrix;
DIEROLL_STATE Matrix frame_matrix;
DIEROLL_STATE Vec4 world_vertices[vertex_count];
DIEROLL_STATE ScreenPoint screen_points[vertex_count];
DIEROLL_STATE int16_t floor_contact;
DIEROLL_STATE Vec4 contact_point;
DIEROLL_STATE int16_t label_flag;
DIEROLL_STATE int16_t label_y;
DIEROLL_STATE ScreenBox die_box[2];
DIEROLL_STATE ScreenBox shadow_box[2];

namespace {

constexpr Fixed floor_y = 0x3000000;                                    // 768.0
constexpr Fixed eye_z = 0x4000000;                                      // 1024.0
constexpr Fixed focal_factor = 0x1E00000;                               // 480.0
constexpr Fixed nearest_shadow_depth = 0x5500000;                       // 1360.0
constexpr Fixed deepest_search_start = static_cast<Fixed>(0xEC780000);  // -5000.0
constexpr int16_t centre_x = 160;
constexpr int16_t centre_y = 56;
// Faces 0..4 always hold three adjacent faces that look toward the light,
// so their shadows cover the whole cube's.
constexpr int16_t shadow_faces = 5;

// Paints the box back in the background: sky above the floor row, floor from it.
void erase_box(const ScreenBox& b) {
    if (b.y_min >= floor_row) {
        fill_rect(draw_segment, b.x_min, b.y_min, b.x_max, b.y_max, floor_entry);
    } else if (b.y_max < floor_row) {
        fill_rect(draw_segment, b.x_min, b.y_min, b.x_max, b.y_max, sky_entry);
    } else {
        fill_rect(draw_segment, b.x_min, b.y_min, b.x_max, floor_row - 1, sky_entry);
        fill_rect(draw_segment, b.x_min, floor_row, b.x_max, b.y_max, floor_entry);
    }
}

// fix_mul(q, focal_factor): the factor is a whole number, so the product has
// no fraction to round, and the rounded product is the 32-bit product of q
// and 480 for every q.
static_assert((focal_factor & 0xFFFF) == 0, "times_focal needs a whole focal factor");
Fixed times_focal(Fixed q) { return static_cast<Fixed>(static_cast<uint32_t>(q) * (focal_factor >> 16)); }

// A Fixed screen offset to a pixel: floor, recentred in 16 bits.
int32_t to_pixel(Fixed offset, int16_t centre) { return static_cast<int16_t>((offset >> 16) + centre); }

// The products of the matrix's rows with each value the model takes on each
// axis; the translation is summed into those of the x axis. The three rows'
// products of one value lie together (and a fourth, unused, rounds them to
// 16 bytes), so that a vertex reads each of its values' products at once.
DIEROLL_STATE Fixed axis_products[3][model_axis_values][4];

// transform_point of every vertex. The model's coordinates take few values
// on each axis, so each product of a matrix entry with one of them is made
// once, and a vertex sums the products of its values: sums that wrap
// around, in any order, give the same as transform_point's.
void transform_all(const Matrix* matrix, const Vec4* vertices) {
    const bool indexed = model_axes[0].count && model_axes[1].count && model_axes[2].count;
    if (vertices != model_vertices || !indexed) {
        for (int16_t i = 0; i <= last_vertex; ++i) transform_point(matrix, &vertices[i], &world_vertices[i]);
        return;
    }
    const auto& m = matrix->m;
    for (int a = 0; a < 3; ++a) {
        for (int k = 0; k < model_axes[a].count; ++k) {
            const Fixed value = model_axes[a].value[k];
            for (int r = 0; r < 3; ++r) {
                const uint32_t translation = a == 0 ? static_cast<uint32_t>(m[r][3]) : 0;
                axis_products[a][k][r] = static_cast<Fixed>(static_cast<uint32_t>(fix_mul(m[r][a], value)) + translation);
            }
        }
    }
    // Each axis's products named before the loop: a vertex's reads then
    // take their axis's place from a register, not an offset added anew.
    const Fixed(*const xs)[4] = axis_products[0];
    const Fixed(*const ys)[4] = axis_products[1];
    const Fixed(*const zs)[4] = axis_products[2];
    for (int16_t i = 0; i <= last_vertex; ++i) {
        const uint8_t* at = model_value_index[i];
        const Fixed* x = xs[at[0]];
        const Fixed* y = ys[at[1]];
        const Fixed* z = zs[at[2]];
        Fixed sums[3];
        for (int r = 0; r < 3; ++r) {
            sums[r] = static_cast<Fixed>(static_cast<uint32_t>(x[r]) + static_cast<uint32_t>(y[r]) +
                                         static_cast<uint32_t>(z[r]));
        }
        world_vertices[i].x = sums[0];
        world_vertices[i].y = sums[1];
        world_vertices[i].z = sums[2];
    }
}

Fixed moved(Fixed value, uint32_t by) { return static_cast<Fixed>(static_cast<uint32_t>(value) + by); }

// The vertices transformed again, by matrix as it is now; world_vertices
// hold their transform by before. A transform sums the linear part's
// products and the translation with wrap-around, so when only the
// translation changed (as the lift changes it) every vertex moves by the
// translation's change to exactly where a new transform would put it.
void transform_all_again(const Matrix* matrix, const Matrix& before, const Vec4* vertices) {
    const auto& now = matrix->m;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (now[i][j] != before.m[i][j]) return transform_all(matrix, vertices);
        }
    }
    const uint32_t dx = static_cast<uint32_t>(now[0][3]) - static_cast<uint32_t>(before.m[0][3]);
    const uint32_t dy = static_cast<uint32_t>(now[1][3]) - static_cast<uint32_t>(before.m[1][3]);
    const uint32_t dz = static_cast<uint32_t>(now[2][3]) - static_cast<uint32_t>(before.m[2][3]);
    for (Vec4& v : world_vertices) v.x = moved(v.x, dx), v.y = moved(v.y, dy), v.z = moved(v.z, dz);
}

// Lifts the die so that its deepest cube corner lies on the floor. The lift
// is a distance: a die above the floor (a contact flag left set) goes up.
void lift_onto_floor(const Matrix* matrix, const Vec4* vertices) {
    Fixed max_y = deepest_search_start;
    for (int k = 0; k < cube_corners; ++k) {
        if (world_vertices[k].y > max_y) max_y = world_vertices[k].y;
    }
    Fixed lift = floor_y - max_y;
    if (lift < 0) lift = -lift;
    const Matrix before = *matrix;
    object_matrix.m[1][3] -= lift;
    matrix_multiply(&view_matrix, &object_matrix, &frame_matrix);
    transform_all_again(matrix, before, vertices);
}

// Where the light's line through the corner meets the floor, on the screen;
// rx and rz are the light's x and z per unit of its y. The depth is clamped
// so that no shadow point comes close to the eye.
ScreenPoint shadow_point(const Vec4& corner, Fixed rx, Fixed rz) {
    const Fixed h = corner.y - floor_y;
    const Fixed sx = corner.x - fix_mul(h, rx);
    const Fixed sz = corner.z - fix_mul(h, rz);
    Fixed d = eye_z - sz;
    if (d < nearest_shadow_depth) d = nearest_shadow_depth;
    return {to_pixel(times_focal(fix_div(sx, d)), centre_x), to_pixel(times_focal(fix_div(floor_y, d)), centre_y)};
}

void widen(ScreenBox* box, const ScreenPoint& p) {
    if (p.x < box->x_min) box->x_min = static_cast<int16_t>(p.x);
    if (p.y < box->y_min) box->y_min = static_cast<int16_t>(p.y);
    if (p.x > box->x_max) box->x_max = static_cast<int16_t>(p.x);
    if (p.y > box->y_max) box->y_max = static_cast<int16_t>(p.y);
}

}  // namespace

ScreenPoint project_point(const Vec4& v) {
    const Fixed d = eye_z - v.z;
    return {to_pixel(times_focal(fix_div(v.x, d)), centre_x), to_pixel(times_focal(fix_div(v.y, d)), centre_y)};
}

void render_frame(const Matrix* matrix, const Vec4* vertices) {
    erase_box(die_box[draw_page]);
    erase_box(shadow_box[draw_page]);

    transform_all(matrix, vertices);
    for (int k = 0; k < cube_corners; ++k) {
        if (world_vertices[k].y > floor_y) {
            contact_point = world_vertices[k];
            floor_contact = 1;
        }
    }
    if (floor_contact) lift_onto_floor(matrix, vertices);

    for (int16_t i = 0; i <= last_vertex; ++i) screen_points[i] = project_point(world_vertices[i]);

    // The direction holds whole numbers: their ratios come out in Fixed.
    const Fixed rx = fix_div(shadow_direction.x, shadow_direction.y);
    const Fixed rz = fix_div(shadow_direction.z, shadow_direction.y);
    ScreenPoint shadow_points[cube_corners];
    for (int k = 0; k < cube_corners; ++k) shadow_points[k] = shadow_point(world_vertices[k], rx, rz);
    clip_window.y_min = floor_row;
    for (int16_t f = 0; f < shadow_faces; ++f) {
        const DiePolygon& p = polygon_table[f];
        const ScreenPoint quad[4] = {shadow_points[p.i0], shadow_points[p.i1], shadow_points[p.i2],
                                     shadow_points[p.i3]};
        fill_polygon(quad, 3, shadow_entry);
    }
    clip_window.y_min = 0;

    draw_die(matrix, 0, 5);

    if (label_flag) {
        copy_rect(page_set.label_segment, page_set.segment[draw_page], label_left,
                  static_cast<int16_t>(label_y - label_ascent), label_right, label_y);
    }

    ScreenBox die = {32767, 32767, 0, 0};
    ScreenBox shadow = {32767, 32767, 0, 0};
    for (int k = 0; k < cube_corners; ++k) {
        widen(&die, screen_points[k]);
        widen(&shadow, shadow_points[k]);
    }
    die_box[draw_page] = die;
    shadow_box[draw_page] = shadow;

    flip_pages();
}

}  // namespace dieroll
