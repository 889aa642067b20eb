// The die model tables, their scaling by the die size, the normal points and
// the light vector.
#include "scene/model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "emu/machine.h"

namespace {

using namespace dieroll;

struct FixedCase {
    double value;
    Fixed expected;
};

TEST(ToFixed, AddsAHalfAndTruncatesTowardZero) {
    const FixedCase cases[] = {
        {120.0, 7864320}, {-120.0, -7864319}, {1.0, 65536},     {-1.0, -65535},    {0.0, 0},
        {121.2, 7942963}, {-121.2, -7942962}, {0.5 / 65536, 1}, {-0.5 / 65536, 0}, {-1.5 / 65536, -1},
    };
    for (const FixedCase& c : cases) EXPECT_EQ(to_fixed(c.value), c.expected) << c.value;
}

// Each pip is a 3 x 3 square 0.1 outside its own face, inside the face with
// a margin, and every record's winding points out of the die.
TEST(DieModel, PipsLieOnTheirFacesAndEveryRecordWindsOutward) {
    struct Axis {
        int index;  // 0 x, 1 y, 2 z
        double sign;
    };
    // The outward axis of each face, indexed by face number. y grows downward, so the top face (1)
    // has sign -1. Opposite faces are 0 and 5, 1 and 4, 2 and 3.
    const Axis face_axis[6] = {{2, 1}, {1, -1}, {0, 1}, {0, -1}, {1, 1}, {2, -1}};
    auto coord = [](const Point3& p, int i) { return i == 0 ? p.x : i == 1 ? p.y : p.z; };

    int pip = first_pip_polygon;
    for (int face = 0; face < 6; ++face) {
        // Face f owns f + 1 consecutive records, and pip carries on from one face to the next.
        // After 1 + 2 + ... + 6 = 21 pips it must equal polygon_count, which shows that no record
        // follows the last pip.
        for (int k = 0; k <= face; ++k, ++pip) {
            const DiePolygon& r = polygon_table[pip];
            const int16_t corners[4] = {r.i0, r.i1, r.i2, r.i3};
            for (int c = 0; c < 4; ++c) {
                EXPECT_EQ(corners[c], first_pip_vertex + 4 * (pip - first_pip_polygon) + c) << pip;
                const Point3& v = die_vertex_table[corners[c]];
                const Point3& w = die_vertex_table[corners[(c + 1) % 4]];
                // The sum of absolute differences is 3 for a side parallel to an axis but 6 for a
                // diagonal, so corners listed in a crossed order fail. The modulo closes the
                // square from its last corner to its first.
                EXPECT_EQ(std::fabs(v.x - w.x) + std::fabs(v.y - w.y) + std::fabs(v.z - w.z), 3.0) << pip;
                for (int i = 0; i < 3; ++i) {
                    if (i == face_axis[face].index) {
                        EXPECT_EQ(coord(v, i), face_axis[face].sign * 10.1) << "pip " << pip;
                    } else {
                        // The cube's faces reach 10 units from the centre, so a limit of 7.5
                        // leaves a margin of at least 2.5 to every edge.
                        EXPECT_LE(std::fabs(coord(v, i)), 7.5) << "pip " << pip;
                    }
                }
            }
        }
    }
    EXPECT_EQ(pip, polygon_count);

    for (int r = 0; r < polygon_count; ++r) {
        const DiePolygon& p = polygon_table[r];
        EXPECT_EQ(p.spare, 0);
        const Point3& a = die_vertex_table[p.i0];
        const Point3& o = die_vertex_table[p.i1];
        const Point3& b = die_vertex_table[p.i2];
        const double u[3] = {a.x - o.x, a.y - o.y, a.z - o.z};
        const double v[3] = {b.x - o.x, b.y - o.y, b.z - o.z};
        // The cross product of the edges from i1 to i0 and from i1 to i2. For the first pip u is
        // (0, 3, 0) and v is (-3, 0, 0), giving n = (0, 0, 9). Its dot product with the i1 corner
        // is 90.9, positive because the face looks along +z.
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        // The centre of the die lies on the inner side of every polygon's plane.
        EXPECT_GT(n[0] * o.x + n[1] * o.y + n[2] * o.z, 0.0) << "record " << r;
    }
}

// Pins absolute positions, which the relative checks above leave open: a pip moved within its
// face, or started from another corner, would still pass them.
TEST(DieModel, PipCornersRunInTheirFacesOrder) {
    struct VertexCase {
        int index;
        Point3 expected;
    };
    const VertexCase cases[] = {
        {8, {1.5, 1.5, 10.1}},    {9, {1.5, -1.5, 10.1}},  {10, {-1.5, -1.5, 10.1}},  {11, {-1.5, 1.5, 10.1}},
        {12, {7.5, -10.1, 7.5}},  {13, {7.5, -10.1, 4.5}}, {14, {4.5, -10.1, 4.5}},   {15, {4.5, -10.1, 7.5}},
        {20, {10.1, 7.5, -7.5}},  {21, {10.1, 4.5, -7.5}}, {32, {-10.1, 7.5, 7.5}},   {33, {-10.1, 4.5, 7.5}},
        {48, {7.5, 10.1, -7.5}},  {49, {7.5, 10.1, -4.5}}, {76, {-1.5, -4.5, -10.1}}, {88, {-1.5, 7.5, -10.1}},
        {89, {-1.5, 4.5, -10.1}}, {90, {1.5, 4.5, -10.1}}, {91, {1.5, 7.5, -10.1}},
    };
    for (const VertexCase& c : cases) {
        const Point3& v = die_vertex_table[c.index];
        EXPECT_EQ(v.x, c.expected.x) << c.index;
        EXPECT_EQ(v.y, c.expected.y) << c.index;
        EXPECT_EQ(v.z, c.expected.z) << c.index;
    }
}

// Each case on the program as loaded.
class FreshProgram : public ::testing::Test {
protected:
    void SetUp() override { host::machine_start(host::MachineSettings{}, nullptr); }
};

class PreparedModel : public FreshProgram {
protected:
    // die_size has to be set before prepare_model, which takes no argument and scales by that
    // global. A test may call this repeatedly; each call replaces the model of the previous size.
    void prepare(int16_t size) {
        die_size = size;
        prepare_model();
    }
};

struct ScaledCase {
    int16_t size;
    int vertex;
    Fixed x, y, z;
};

// Coordinates are the table's values times the size, put through to_fixed. At size 12 vertex 8 has
// z = 10.1 x 12 = 121.2, hence 7942963, and its x is 18.0, hence 1179648. Opposite corners differ
// by one unit in magnitude because of the rounding of negatives.
TEST_F(PreparedModel, ScalesEveryVertexByTheDieSize) {
    const ScaledCase cases[] = {
        {12, 0, -7864319, 7864320, -7864319},    {12, 2, 7864320, 7864320, 7864320},
        {12, 4, -7864319, -7864319, -7864319},   {12, 8, 1179648, 1179648, 7942963},
        {12, 91, 1179648, 5898240, -7942962},    {4, 0, -2621439, 2621440, -2621439},
        {4, 6, 2621440, -2621439, 2621440},      {4, 8, 393216, 393216, 2647654},
        {4, 91, 393216, 1966080, -2647653},      {24, 1, 15728640, 15728640, -15728639},
        {24, 7, -15728639, -15728639, 15728640}, {24, 8, 2359296, 2359296, 15885926},
        {24, 91, 2359296, 11796480, -15885925},
    };
    for (const ScaledCase& c : cases) {
        prepare(c.size);
        const Vec4& v = model_vertices[c.vertex];
        EXPECT_EQ(v.x, c.x) << "size " << c.size << " vertex " << c.vertex;
        EXPECT_EQ(v.y, c.y) << "size " << c.size << " vertex " << c.vertex;
        EXPECT_EQ(v.z, c.z) << "size " << c.size << " vertex " << c.vertex;
        // w is the plain integer 1, not 1.0 in fixed point, which would be 65536.
        EXPECT_EQ(v.w, 1);
    }
}

TEST_F(PreparedModel, ExtentIsTenTimesTheSize) {
    const struct {
        int16_t size;
        double extent;
    } cases[] = {{4, 40.0}, {12, 120.0}, {24, 240.0}};
    for (const auto& c : cases) {
        prepare(c.size);
        EXPECT_EQ(die_extent, c.extent);
    }
}

TEST_F(PreparedModel, FaceNormalPointsAtSizeTwelve) {
    prepare(12);
    // Each entry is the face's i1 corner plus a unit step inward. Face 0 starts at 7864320 on all
    // three axes: z falls by 65536 to 7798784, while x and y drift by 137, a lean of about 0.17
    // degrees.
    const Vec4 expected[6] = {
        {7864457, 7864457, 7798784, 1},  {7864457, -7798782, 7864457, 1}, {7798784, 7864457, -7864455, 1},
        {-7798782, 7864457, 7864457, 1}, {7864457, 7798784, -7864455, 1}, {-7864455, 7864457, -7798782, 1},
    };
    for (int f = 0; f < 6; ++f) {
        EXPECT_EQ(normal_points[f].x, expected[f].x) << "face " << f;
        EXPECT_EQ(normal_points[f].y, expected[f].y) << "face " << f;
        EXPECT_EQ(normal_points[f].z, expected[f].z) << "face " << f;
        EXPECT_EQ(normal_points[f].w, 1);
    }
}

// At every size, the normal point of every record lies one unit from its i1
// vertex; for the faces, within a degree of the inward normal (the pips' are
// never read and lean further).
TEST_F(PreparedModel, NormalPointsLieOneUnitInwardAtEverySize) {
    for (int16_t size = 4; size <= 24; ++size) {
        prepare(size);
        for (int r = 0; r < polygon_count; ++r) {
            const DiePolygon& p = polygon_table[r];
            const Point3& a = die_vertex_table[p.i0];
            const Point3& o = die_vertex_table[p.i1];
            const Point3& b = die_vertex_table[p.i2];
            const double u[3] = {a.x - o.x, a.y - o.y, a.z - o.z};
            const double v[3] = {b.x - o.x, b.y - o.y, b.z - o.z};
            // The operands are swapped compared with the winding test, so this vector points into
            // the die. Unscaled table coordinates are enough, since scaling by the size changes
            // the length but not the direction.
            double inward[3] = {u[2] * v[1] - u[1] * v[2], u[0] * v[2] - u[2] * v[0], u[1] * v[0] - u[0] * v[1]};
            const double n = std::sqrt(inward[0] * inward[0] + inward[1] * inward[1] + inward[2] * inward[2]);

            const Vec4& corner = model_vertices[p.i1];
            const Vec4& q = normal_points[r];
            // Subtract in fixed point first, then divide, which gives the offset from the corner
            // in model units.
            const double d[3] = {(q.x - corner.x) / 65536.0, (q.y - corner.y) / 65536.0, (q.z - corner.z) / 65536.0};
            const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            EXPECT_NEAR(length, 1.0, 1e-4) << "size " << size << " record " << r;
            const double cosine = (d[0] * inward[0] + d[1] * inward[1] + d[2] * inward[2]) / (n * length);
            if (r < first_pip_polygon) {
                EXPECT_GT(cosine, std::cos(M_PI / 180)) << "size " << size << " face " << r;
            }
        }
    }
}

struct LightCase {
    int32_t x, y, z;
    Fixed lx, ly, lz;
};

using LightDirection = FreshProgram;

// The expected values come from converting each unit component first and negating afterwards. For
// (0, -20, 0) the y component -1.0 converts to -65535 and is reversed to 65535; negating first
// would give 65536.
TEST_F(LightDirection, BecomesTheReversedUnitVector) {
    const LightCase cases[] = {
        {0, -20, 0, 0, 65535, 0},
        {1, 0, 0, -65536, 0, 0},
        {-20, -20, 30, 31789, 31789, -47684},
        {50, -20, -50, -44592, 17836, 44591},
    };
    for (const LightCase& c : cases) {
        const Vec4 direction = {c.x, c.y, c.z, 0};
        // Filled with a value that no case expects, so a component left unwritten shows up. The
        // direction's w is 0, so the 1 checked below cannot be a copy of it.
        light_vector = {7, 7, 7, 7};
        set_light_direction(&direction);
        EXPECT_EQ(light_vector.x, c.lx) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(light_vector.y, c.ly) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(light_vector.z, c.lz) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(light_vector.w, 1);
    }
}

}  // namespace
