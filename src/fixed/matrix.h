// Points and affine matrices in 16.16 fixed point, and the axis rotations.
#pragma once
#include <cstdint>

#include "fixed/fixed.h"

namespace dieroll {

struct Vec4 {
    Fixed x, y, z;
    int32_t w;
};

// Row-major; rows 0..2 hold the linear part in columns 0..2 and the
// translation in column 3. Row 3 is never read or written by the arithmetic.
struct Matrix {
    Fixed m[4][4];
};

extern const Matrix identity_matrix;

// out = m applied to v (x, y, z only); out must differ from v.
void transform_point(const Matrix* m, const Vec4* v, Vec4* out);
// Rows 0..2 of out = a x b; out must differ from a and b.
void matrix_multiply(const Matrix* a, const Matrix* b, Matrix* out);
// Multiply the rotation about the axis onto the left of m's linear part.
void rotate_x(Matrix* m, int16_t angle);
void rotate_y(Matrix* m, int16_t angle);
void rotate_z(Matrix* m, int16_t angle);

}  // namespace dieroll
