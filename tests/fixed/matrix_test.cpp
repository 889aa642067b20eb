// Matrices as the scene relies on them: each product rounded on its own,
// the sine negated before its product, rotations that touch only their two
// rows of the linear part, and drift that accumulates exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "fixed/matrix.h"

namespace {

using dieroll::Fixed;
using dieroll::identity_matrix;
using dieroll::Matrix;
using dieroll::Vec4;

std::string describe(const Matrix& m) {
    std::string text;
    for (const auto& row : m.m) {
        for (Fixed v : row) text += std::to_string(v) + " ";
        text += "\n";
    }
    return text;
}

void expect_matrix(const Matrix& actual, const Matrix& expected) {
    EXPECT_EQ(std::memcmp(&actual, &expected, sizeof(Matrix)), 0) << "got\n"
                                                                  << describe(actual) << "expected\n"
                                                                  << describe(expected);
}

// Every entry distinct and none a multiple of a power of two large enough to
// hide a rounding fault; row 3 holds values no operation may write.
constexpr Matrix busy_matrix = {{
    {48271, -16807, 3001, 655360},
    {-27183, 59999, 12345, -131071},
    {7777, -31415, -65535, 196613},
    {-1, -2, -3, -4},
}};

using Rotation = void (*)(Matrix*, int16_t);

struct RotationCase {
    const char* name;
    Rotation rotate;
};

const RotationCase rotations[] = {
    {"rotate_x", dieroll::rotate_x},
    {"rotate_y", dieroll::rotate_y},
    {"rotate_z", dieroll::rotate_z},
};

TEST(Rotation, ByAWholeTurnOrNothingChangesNoBit) {
    for (const RotationCase& r : rotations) {
        for (int16_t angle : {int16_t{0}, int16_t{3600}, int16_t{-3600}, int16_t{7200}}) {
            SCOPED_TRACE(std::string(r.name) + " by " + std::to_string(angle));
            Matrix m = busy_matrix;
            r.rotate(&m, angle);
            expect_matrix(m, busy_matrix);
        }
    }
}

TEST(Rotation, QuarterTurnOfTheIdentity) {
    const struct {
        RotationCase rotation;
        Matrix expected;
    } cases[] = {
        {rotations[0], {{{65536, 0, 0, 0}, {0, 0, -65536, 0}, {0, 65536, 0, 0}, {0, 0, 0, 65536}}}},
        {rotations[1], {{{0, 0, -65536, 0}, {0, 65536, 0, 0}, {65536, 0, 0, 0}, {0, 0, 0, 65536}}}},
        {rotations[2], {{{0, -65536, 0, 0}, {65536, 0, 0, 0}, {0, 0, 65536, 0}, {0, 0, 0, 65536}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation.name);
        Matrix m = identity_matrix;
        c.rotation.rotate(&m, 900);
        expect_matrix(m, c.expected);
    }
}

// A positive angle turns +y toward +z (x), +x toward +z (y) and +x toward
// +y (z); 300 decidegrees has cosine 56756 and sine 32768.
TEST(Rotation, SenseOfAPositiveAngle) {
    const struct {
        RotationCase rotation;
        Vec4 axis, turned;
    } cases[] = {
        {rotations[0], {0, 65536, 0, 1}, {0, 56756, 32768, 1}}, {rotations[0], {0, 0, 65536, 1}, {0, -32768, 56756, 1}},
        {rotations[1], {65536, 0, 0, 1}, {56756, 0, 32768, 1}}, {rotations[1], {0, 0, 65536, 1}, {-32768, 0, 56756, 1}},
        {rotations[2], {65536, 0, 0, 1}, {56756, 32768, 0, 1}}, {rotations[2], {0, 65536, 0, 1}, {-32768, 56756, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation.name);
        Matrix m = identity_matrix;
        c.rotation.rotate(&m, 300);
        Vec4 out{};
        dieroll::transform_point(&m, &c.axis, &out);
        EXPECT_EQ(out.x, c.turned.x);
        EXPECT_EQ(out.y, c.turned.y);
        EXPECT_EQ(out.z, c.turned.z);
    }
}

// fix_mul(-32768, 1) rounds to 0; -fix_mul(32768, 1) would give -1.
TEST(Rotation, NegatesTheSineBeforeTheProduct) {
    Matrix m = identity_matrix;
    m.m[1][0] = m.m[1][1] = m.m[1][2] = 0;
    m.m[2][0] = 1;
    dieroll::rotate_x(&m, 300);
    EXPECT_EQ(m.m[1][0], 0);
    EXPECT_EQ(m.m[2][0], 1);
}

TEST(Rotation, LeavesTheOtherRowTranslationAndRowThreeAlone) {
    const int untouched_row[] = {0, 1, 2};  // for x, y and z
    for (int axis = 0; axis < 3; ++axis) {
        for (int16_t angle : {int16_t{1}, int16_t{300}, int16_t{1234}, int16_t{-2500}, int16_t{32767}}) {
            SCOPED_TRACE(std::string(rotations[axis].name) + " by " + std::to_string(angle));
            Matrix m = busy_matrix;
            rotations[axis].rotate(&m, angle);
            for (int i = 0; i < 4; ++i) EXPECT_EQ(m.m[i][3], busy_matrix.m[i][3]) << "row " << i;
            for (int j = 0; j < 3; ++j) {
                EXPECT_EQ(m.m[untouched_row[axis]][j], busy_matrix.m[untouched_row[axis]][j]);
                EXPECT_EQ(m.m[3][j], busy_matrix.m[3][j]);
            }
        }
    }
}

TEST(Rotation, DriftAccumulatesWithoutRenormalising) {
    Matrix m = identity_matrix;
    for (int i = 0; i < 3600; ++i) dieroll::rotate_z(&m, 1);
    const Matrix expected = {{
        {65879, 1412, 0, 0},
        {-1412, 65879, 0, 0},
        {0, 0, 65536, 0},
        {0, 0, 0, 65536},
    }};
    expect_matrix(m, expected);
}

TEST(TransformPoint, RoundsEachProductOnItsOwn) {
    Matrix m = identity_matrix;
    m.m[0][0] = m.m[0][1] = 32768;
    const Vec4 v{1, 1, 0, 1};
    Vec4 out{};
    dieroll::transform_point(&m, &v, &out);
    EXPECT_EQ(out.x, 2);  // each half rounds up to 1; the summed products would give 1
}

TEST(TransformPoint, AppliesRowsAndTranslationAndLeavesWAlone) {
    const Vec4 v{65536, -131072, 98304, 77};
    Vec4 out{0, 0, 0, -5};
    dieroll::transform_point(&busy_matrix, &v, &out);
    // 48271 + 33614 + 4501.5 (rounds up) + 655360, and so on for y and z.
    EXPECT_EQ(out.x, 48271 + 33614 + 4502 + 655360);
    EXPECT_EQ(out.y, -27183 - 119998 + 18518 - 131071);  // 18517.5 rounds up
    EXPECT_EQ(out.z, 7777 + 62830 - 98302 + 196613);     // -98302.5 rounds up
    EXPECT_EQ(out.w, -5);
}

TEST(TransformPoint, SumsWrapAround) {
    Matrix m = identity_matrix;
    m.m[0][3] = INT32_MAX;
    const Vec4 v{1 << 16, 0, 0, 1};
    Vec4 out{};
    dieroll::transform_point(&m, &v, &out);
    EXPECT_EQ(out.x, INT32_MIN + 65535);
}

TEST(MatrixMultiply, ComposesLinearPartsAndCarriesTranslation) {
    Matrix a = identity_matrix;
    dieroll::rotate_z(&a, 900);
    a.m[0][3] = 655360;
    Matrix b = identity_matrix;
    b.m[0][3] = 65536;
    b.m[1][3] = 131072;
    b.m[2][3] = 196608;
    Matrix out = busy_matrix;
    dieroll::matrix_multiply(&a, &b, &out);
    const Matrix expected = {{
        {0, -65536, 0, 524288},
        {65536, 0, 0, 65536},
        {0, 0, 65536, 196608},
        {-1, -2, -3, -4},  // row 3 of out as it was
    }};
    expect_matrix(out, expected);
}

// Halves on every term of row 0 show the rounding of each product; a large
// translation in a shows that row 3 of b (-1, -2, -3, -4 here) is not read as
// a fourth term.
TEST(MatrixMultiply, RoundsEachProductAndIgnoresRowThreeOfB) {
    Matrix a = identity_matrix;
    a.m[0][0] = a.m[0][1] = a.m[0][2] = 32768;
    a.m[0][3] = 655360;
    Matrix b = busy_matrix;
    b.m[0][0] = b.m[1][0] = b.m[2][0] = 1;
    b.m[0][3] = b.m[1][3] = b.m[2][3] = 1;
    Matrix out = identity_matrix;
    dieroll::matrix_multiply(&a, &b, &out);
    EXPECT_EQ(out.m[0][0], 3);                      // three halves, each rounded up
    EXPECT_EQ(out.m[0][1], -8403 + 30000 - 15707);  // -8403.5, 29999.5, -15707.5 each rounded up
    EXPECT_EQ(out.m[0][3], 3 + 655360);             // the translation of a added
    // Rows 1 and 2 of a are the identity's: they copy b's rows.
    for (int i = 1; i < 3; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(out.m[i][j], b.m[i][j]) << i << "," << j;
}

TEST(MatrixMultiply, LeftFactorActsLast) {
    Matrix turn = identity_matrix;
    dieroll::rotate_z(&turn, 900);
    Matrix shift = identity_matrix;
    shift.m[0][3] = 65536;
    Matrix out = identity_matrix;
    dieroll::matrix_multiply(&turn, &shift, &out);
    const Vec4 origin{0, 0, 0, 1};
    Vec4 p{};
    dieroll::transform_point(&out, &origin, &p);
    // Shifted to (1, 0, 0) first, then turned to (0, 1, 0).
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 65536);
    EXPECT_EQ(p.z, 0);
}

}  // namespace
