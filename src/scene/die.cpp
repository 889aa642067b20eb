/*
 * Draws the faces that look toward the viewer, each in one flat shade with its pips painted over
 * it. Screen points decide visibility; world points and the light decide the shade. Visible faces
 * of a convex solid do not hide one another, so table order serves without depth sorting.
 */
#include "scene/die.h"

#include "raster/polygon.h"
#include "scene/frame.h"
#include "scene/model.h"

namespace dieroll {

bool face_toward_viewer(int16_t f) {
    const DiePolygon& face = polygon_table[f];
    const ScreenPoint& p0 = screen_points[face.i0];
    const ScreenPoint& p1 = screen_points[face.i1];
    const ScreenPoint& p2 = screen_points[face.i2];
    // The outline runs counter-clockwise on the screen (c < 0) when the
    // face looks at the viewer; an edge-on face counts too.
    const int32_t c = (p0.y - p1.y) * (p2.x - p1.x) - (p0.x - p1.x) * (p2.y - p1.y);
    return c <= 0;
}

int16_t face_shade(const Matrix* matrix, int16_t f) {
    Vec4 np;
    // The normal point lies one unit inward from corner i1, so the difference is the inward unit
    // normal; the translation cancels only if matrix also produced world_vertices.
    transform_point(matrix, &normal_points[f], &np);
    const Vec4& corner = world_vertices[polygon_table[f].i1];
    const Fixed dot = fix_mul(light_vector.x, np.x - corner.x) + fix_mul(light_vector.y, np.y - corner.y) +
                      fix_mul(light_vector.z, np.z - corner.z);
    // (dot + 1 + 1/256) x 31: 0 facing away from the light, 62 facing it.
    return static_cast<int16_t>(fix_mul(dot + 65792, 0x1F0000) >> 16);
}

void draw_die(const Matrix* matrix, int16_t first, int16_t last) {
    for (int16_t f = first; f <= last; ++f) {
        if (!face_toward_viewer(f)) continue;
        const int16_t shade = face_shade(matrix, f);
        const DiePolygon& face = polygon_table[f];
        const ScreenPoint outline[4] = {screen_points[face.i0], screen_points[face.i1], screen_points[face.i2],
                                        screen_points[face.i3]};
        fill_polygon(outline, 3, static_cast<uint16_t>(face_base_colour + shade));

        // The faces before f hold 1 + 2 + ... + f pips: face 3 starts at polygon 6 + 6 = 12, whose
        // corners start at vertex 8 + 4 x 6 = 32.
        const int16_t first_pip = static_cast<int16_t>(first_pip_polygon + f * (f + 1) / 2);
        for (int16_t pip = first_pip; pip <= first_pip + f; ++pip) {
            const int16_t corner0 = static_cast<int16_t>(first_pip_vertex + 4 * (pip - first_pip_polygon));
            fill_polygon(&screen_points[corner0], 3, static_cast<uint16_t>(pip_base_colour + shade));
        }
    }
}

}  // namespace dieroll
