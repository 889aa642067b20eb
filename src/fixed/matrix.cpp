// Point transforms, matrix composition and the axis rotations. Every product
// is rounded on its own (fix_mul); sums wrap around in 32 bits; nothing is
// ever re-normalised, so accumulated rotations drift exactly as computed.
#include "fixed/matrix.h"

namespace dieroll {

const Matrix identity_matrix = {{
    {fixed_one, 0, 0, 0},
    {0, fixed_one, 0, 0},
    {0, 0, fixed_one, 0},
    {0, 0, 0, fixed_one},
}};

namespace {

// Sums of Fixed values wrap instead of overflowing.
inline Fixed wrap_sum(Fixed a, Fixed b) {
    return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline Fixed wrap_sum(Fixed a, Fixed b, Fixed c) {
    return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b) + static_cast<uint32_t>(c));
}

inline Fixed wrap_sum(Fixed a, Fixed b, Fixed c, Fixed d) {
    return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b) + static_cast<uint32_t>(c) +
                              static_cast<uint32_t>(d));
}

// Turns rows p and q of the linear part: p' = c p - s q, q' = s p + c q,
// with the sine negated before its product is rounded.
void rotate_rows(Matrix* m, int16_t angle, int p, int q) {
    Fixed c, s;
    sin_cos(angle, &c, &s);
    const Fixed minus_s = -s;
    Fixed new_p[3], new_q[3];
    for (int j = 0; j < 3; ++j) {
        new_p[j] = wrap_sum(fix_mul(c, m->m[p][j]), fix_mul(minus_s, m->m[q][j]));
        new_q[j] = wrap_sum(fix_mul(s, m->m[p][j]), fix_mul(c, m->m[q][j]));
    }
    for (int j = 0; j < 3; ++j) {
        m->m[p][j] = new_p[j];
        m->m[q][j] = new_q[j];
    }
}

}  // namespace

void transform_point(const Matrix* m, const Vec4* v, Vec4* out) {
    const auto& r = m->m;
    out->x = wrap_sum(fix_mul(r[0][0], v->x), fix_mul(r[0][1], v->y), fix_mul(r[0][2], v->z), r[0][3]);
    out->y = wrap_sum(fix_mul(r[1][0], v->x), fix_mul(r[1][1], v->y), fix_mul(r[1][2], v->z), r[1][3]);
    out->z = wrap_sum(fix_mul(r[2][0], v->x), fix_mul(r[2][1], v->y), fix_mul(r[2][2], v->z), r[2][3]);
}

void matrix_multiply(const Matrix* a, const Matrix* b, Matrix* out) {
    const auto& l = a->m;
    const auto& r = b->m;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            out->m[i][j] = wrap_sum(fix_mul(l[i][0], r[0][j]), fix_mul(l[i][1], r[1][j]), fix_mul(l[i][2], r[2][j]));
        out->m[i][3] =
            wrap_sum(fix_mul(l[i][0], r[0][3]), fix_mul(l[i][1], r[1][3]), fix_mul(l[i][2], r[2][3]), l[i][3]);
    }
}

void rotate_x(Matrix* m, int16_t angle) { rotate_rows(m, angle, 1, 2); }
void rotate_y(Matrix* m, int16_t angle) { rotate_rows(m, angle, 0, 2); }
void rotate_z(Matrix* m, int16_t angle) { rotate_rows(m, angle, 0, 1); }

}  // namespace dieroll
