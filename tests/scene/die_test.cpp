// The die's faces: the screen-space culling, the shade from the light, and
// each visible face's pips in the pip ramp.
#include <set>

#include "scene_fixture.h"

namespace {

using namespace scene_test;

class DieTest : public SceneTest {
protected:
    // Both faces' culling values from the frame's screen points.
    static int32_t culling(int face) {
        const DiePolygon& p = polygon_table[face];
        const ScreenPoint &a = screen_points[p.i0], &b = screen_points[p.i1], &c = screen_points[p.i2];
        return (a.y - b.y) * (c.x - b.x) - (a.x - b.x) * (c.y - b.y);
    }

    static std::set<int> colours_of(uint16_t segment) {
        std::set<int> colours;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) colours.insert(pixel(segment, x, y));
        return colours;
    }
};

struct ShadeCase {
    Vec4 light;
    int front_colour, top_colour;
};

// Upright at size 12, resting on the floor: only the front (0) and top (1)
// faces look at the viewer, each in its ramp colour with its pips 64 above.
TEST_F(DieTest, UprightDieOnTheFloorShowsFrontAndTopShaded) {
    const ShadeCase cases[] = {
        {{0, 65535, 0, 1}, 32, 63},           // light straight down: the top gets 62, the front 31
        {{31789, 31789, -47684, 1}, 54, 47},  // from (-20, -20, 30)
        // Dots of -133 and -63423 lie just under a step; the extra 1/256 lifts both.
        {{0, -63422, 0, 1}, 32, 2},
    };
    for (const ShadeCase& c : cases) {
        SetUp();
        place(0, whole(648), whole(-1536));
        const uint16_t page = render();
        light_vector = c.light;
        // Draw the faces alone into the page just shown.
        draw_segment = page_set.segment[page];
        paint_background(draw_segment);
        draw_die(&frame_matrix, 0, 5);
        draw_segment = page_set.segment[draw_page];

        EXPECT_EQ(culling(0), -2256);
        EXPECT_EQ(culling(1), -423);
        for (int f = 2; f < 6; ++f) EXPECT_GT(culling(f), 0) << f;
        const std::set<int> expected = {sky_entry,           floor_entry,  c.front_colour,
                                        c.front_colour + 64, c.top_colour, c.top_colour + 64};
        EXPECT_EQ(colours_of(page_set.segment[page]), expected);
        const std::vector<uint8_t> pixels = page_pixels(page_set.segment[page]);
        EXPECT_EQ(count_regions(pixels, static_cast<uint8_t>(c.front_colour + 64)), 1);
        EXPECT_EQ(count_regions(pixels, static_cast<uint8_t>(c.top_colour + 64)), 2);
    }
}

// Each face turned to the viewer, drawn on its own, shows its own number of
// pips, each a separate patch inside the face.
TEST_F(DieTest, EveryFaceCarriesItsOwnPips) {
    struct Turn {
        void (*rotate)(Matrix*, int16_t);
        int16_t angle;
    };
    const Turn to_front[6] = {{rotate_x, 0},    {rotate_x, -900}, {rotate_y, 900},
                              {rotate_y, -900}, {rotate_x, 900},  {rotate_x, 1800}};
    for (int16_t f = 0; f < 6; ++f) {
        SetUp();
        light_from({-10, -20, 30, 0});
        to_front[f].rotate(&object_matrix, to_front[f].angle);
        rotate_x(&object_matrix, 80);  // a little off square
        rotate_y(&object_matrix, 60);
        place(0, 0, whole(-1536));
        const uint16_t page = render();
        ASSERT_LT(culling(f), 0) << "face " << f << " looks at the viewer";

        draw_segment = page_set.segment[page];
        fill_rect(draw_segment, 0, 0, 319, 239, 0);
        draw_die(&frame_matrix, f, f);
        const std::set<int> colours = colours_of(draw_segment);
        draw_segment = page_set.segment[draw_page];
        ASSERT_EQ(colours.size(), 3u) << "face " << f;
        const int face_colour = *std::next(colours.begin());
        ASSERT_GE(face_colour, 1);
        ASSERT_LE(face_colour, 63);
        EXPECT_EQ(*colours.rbegin(), face_colour + 64) << "face " << f;
        const std::vector<uint8_t> pixels = page_pixels(page_set.segment[page]);
        EXPECT_EQ(count_regions(pixels, static_cast<uint8_t>(face_colour + 64)), f + 1) << "face " << f;
        EXPECT_EQ(count_regions(pixels, static_cast<uint8_t>(face_colour)), 1) << "face " << f;
    }
}

// With all eight corners on one vertical line every face is edge-on (c = 0):
// each is drawn, and so are all its pips.
TEST_F(DieTest, EdgeOnFacesAreDrawnWithTheirPips) {
    place(0, 0, whole(-1536));
    matrix_multiply(&view_matrix, &object_matrix, &frame_matrix);
    for (int i = 0; i <= last_vertex; ++i) transform_point(&frame_matrix, &model_vertices[i], &world_vertices[i]);
    for (int k = 0; k < 8; ++k) screen_points[k] = {5, 10 + 20 * k};
    for (int pip = 0; pip < 21; ++pip) {
        const int x = 20 + 14 * (pip % 7), y = 20 + 14 * (pip / 7);
        const ScreenPoint square[4] = {{x, y}, {x + 8, y}, {x + 8, y + 8}, {x, y + 8}};
        for (int c = 0; c < 4; ++c) screen_points[first_pip_vertex + 4 * pip + c] = square[c];
    }
    fill_rect(draw_segment, 0, 0, 319, 239, 0);
    draw_die(&frame_matrix, 0, 5);
    for (int f = 0; f < 6; ++f) EXPECT_EQ(culling(f), 0);
    // Light from straight above: the top (1) takes shade 62, the bottom (4)
    // shade 0, the four sides about 31.
    const int face_of_pip[21] = {0, 1, 1, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5};
    for (int pip = 0; pip < 21; ++pip) {
        const uint8_t p = pixel(draw_segment, 24 + 14 * (pip % 7), 24 + 14 * (pip / 7));
        const int face = face_of_pip[pip];
        if (face == 1) {
            EXPECT_EQ(p, 65 + 62) << "pip " << pip;
        } else if (face == 4) {
            EXPECT_EQ(p, 65 + 0) << "pip " << pip;
        } else {
            EXPECT_NEAR(p, 65 + 31, 1) << "pip " << pip;
        }
    }
}

TEST_F(DieTest, NothingIsDrawnWhenFirstIsAfterLast) {
    place(0, 0, whole(-1536));
    render();
    fill_rect(draw_segment, 0, 0, 319, 239, 0);
    draw_die(&frame_matrix, 3, 2);
    const std::set<int> colours = colours_of(draw_segment);
    EXPECT_EQ(colours, std::set<int>{0});
}

}  // namespace
