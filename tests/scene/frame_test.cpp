// The frame renderer: erase by the per-page boxes, floor contact and lift,
// projection, shadow points, label copy, new boxes and the flip.
#include <algorithm>

#include "scene_fixture.h"

namespace {

using namespace scene_test;

using FrameTest = SceneTest;

struct ProjectionCase {
    Fixed x, y, z;
    int32_t column, row;
};

TEST_F(FrameTest, ProjectsWithTruncatedQuotientsAndFlooredPixels) {
    const ProjectionCase cases[] = {
        {0, 0, 0, 160, 56},
        {whole(100), whole(768), whole(-1536), 178, 199},   // 200 exactly, one short after truncation
        {whole(-100), whole(768), whole(-1536), 141, 199},  // floor of -18.75
    };
    for (const ProjectionCase& c : cases) {
        collapse_to(c.x, c.y, c.z);
        render();
        for (int i = 0; i <= last_vertex; ++i) {
            ASSERT_EQ(screen_points[i].x, c.column) << i;
            ASSERT_EQ(screen_points[i].y, c.row) << i;
        }
    }
}

// The transform takes each product of a matrix entry with a coordinate once
// for all the vertices that share the coordinate: every vertex of a turned
// die, at the smallest, an odd and the largest size, must still be where
// transform_point puts it.
TEST_F(FrameTest, EveryVertexIsWhereTransformPointPutsIt) {
    for (const int size : {4, 13, 24}) {
        die_size = static_cast<int16_t>(size);
        prepare_model();
        object_matrix = identity_matrix;
        rotate_x(&object_matrix, 170);
        rotate_y(&object_matrix, -1234);
        rotate_z(&object_matrix, 2291);
        place(whole(37) + 12345, whole(-300) - 777, whole(-1536) + 3);
        render();
        ASSERT_EQ(floor_contact, 0);
        for (int i = 0; i <= last_vertex; ++i) {
            Vec4 expected;
            transform_point(&frame_matrix, &model_vertices[i], &expected);
            ASSERT_EQ(world_vertices[i].x, expected.x) << size << " " << i;
            ASSERT_EQ(world_vertices[i].y, expected.y) << size << " " << i;
            ASSERT_EQ(world_vertices[i].z, expected.z) << size << " " << i;
        }
    }
}

TEST_F(FrameTest, ACornerExactlyOnTheFloorIsNoContactOneUnitBelowIs) {
    // Upright at size 12 the bottom corners 0..3 lie 120.0 below the centre.
    place(0, whole(648), whole(-1536));
    render();
    EXPECT_EQ(floor_contact, 0);
    EXPECT_EQ(object_matrix.m[1][3], whole(648));

    place(0, whole(648) + 1, whole(-1536));
    render();
    EXPECT_EQ(floor_contact, 1);
    // All four bottom corners are below; the last one found is kept, as it was before the lift.
    EXPECT_EQ(contact_point.x, model_vertices[3].x);
    EXPECT_EQ(contact_point.y, whole(768) + 1);
    EXPECT_EQ(contact_point.z, model_vertices[3].z + whole(-1536));
    EXPECT_EQ(object_matrix.m[1][3], whole(648));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(world_vertices[k].y, whole(768)) << k;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(frame_matrix.m[i][j], object_matrix.m[i][j]) << i << j;
}

TEST_F(FrameTest, TwoCornersBelowTheFloorKeepTheLaterAndLiftByTheDeeper) {
    rotate_x(&object_matrix, 170);
    rotate_z(&object_matrix, 230);
    place(whole(20), 0, whole(-1536));
    // Heights of the corners at translation y = 0, the deepest two first.
    Vec4 corner[8];
    for (int k = 0; k < 8; ++k) transform_point(&object_matrix, &model_vertices[k], &corner[k]);
    int order[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    std::sort(order, order + 8, [&](int a, int b) { return corner[a].y > corner[b].y; });
    ASSERT_GT(corner[order[1]].y, corner[order[2]].y + whole(2));
    // The floor falls between the second and the third deepest corner.
    const Fixed shift = whole(768) - corner[order[1]].y + whole(1);
    object_matrix.m[1][3] = shift;

    render();
    ASSERT_EQ(floor_contact, 1);
    const int later = std::max(order[0], order[1]);
    EXPECT_EQ(contact_point.x, corner[later].x);
    EXPECT_EQ(contact_point.y, corner[later].y + shift);
    EXPECT_EQ(contact_point.z, corner[later].z);
    const Fixed deepest = corner[order[0]].y + shift;
    EXPECT_EQ(object_matrix.m[1][3], shift - (deepest - whole(768)));
    EXPECT_EQ(world_vertices[order[0]].y, whole(768));
    for (int k = 0; k < 8; ++k) EXPECT_LE(world_vertices[k].y, whole(768)) << k;
}

TEST_F(FrameTest, AContactIsNotClearedByALaterFrame) {
    floor_contact = 1;  // the director clears it; the renderer only sets it
    place(0, 0, whole(-1536));
    render();
    EXPECT_EQ(floor_contact, 1);
    // Lifted by the distance of the deepest corner from the floor, whichever side it is on.
    EXPECT_EQ(object_matrix.m[1][3], -whole(648));
}

struct ShadowCase {
    Vec4 direction;
    Fixed x, y, z;
    int16_t column, row;
};

TEST_F(FrameTest, ShadowPointsMeetTheFloorAlongTheLight) {
    const ShadowCase cases[] = {
        {{10, -20, 0, 0}, 0, whole(648), whole(-1536), 148, 199},
        {{0, -20, 0, 0}, whole(100), whole(768), whole(-1536), 178, 199},
        // Depth 1024.0 is clamped to 1360.0: below the screen.
        {{0, -20, 0, 0}, 0, whole(768), 0, 160, 327},
        // The clamp leaves the column alone: 120 / 1360 x 480 = 42.35.
        {{0, -20, 0, 0}, whole(120), whole(768), 0, 202, 327},
    };
    for (const ShadowCase& c : cases) {
        light_from(c.direction);
        collapse_to(c.x, c.y, c.z);
        const uint16_t page = render();
        const ScreenBox& b = shadow_box[page];
        EXPECT_EQ(b.x_min, c.column);
        EXPECT_EQ(b.x_max, c.column);
        EXPECT_EQ(b.y_min, c.row);
        EXPECT_EQ(b.y_max, c.row);
    }
}

struct EraseCase {
    ScreenBox box;
    int first_floor_row;  // rows from here on are erased to the floor colour
};

// The page's old boxes are painted back, sky above the floor row and floor from it,
// over whole column groups; nothing outside them is touched.
TEST_F(FrameTest, ErasesTheOldBoxesOfThePageWithTheSkyAndFloorSplit) {
    const EraseCase cases[] = {
        {{10, 150, 30, 170}, floor_row},
        {{41, 20, 62, 100}, 101},
        {{100, 170, 150, 230}, 170},
        {{0, 0, 0, 0}, 1},  // the all-zero box of a first frame: column group 0..3 of row 0
    };
    for (int which = 0; which < 2; ++which) {
        for (const EraseCase& c : cases) {
            SetUp();
            const ScreenBox& b = c.box;
            const uint16_t segment = page_set.segment[draw_page];
            fill_rect(segment, 0, 0, 319, 239, 77);
            (which == 0 ? die_box : shadow_box)[draw_page] = b;
            // A die far off to the left draws nothing.
            collapse_to(whole(-3000), 0, whole(-1536));
            render();
            const int x0 = b.x_min / 4 * 4, x1 = b.x_max / 4 * 4 + 3;
            int wrong = 0;
            for (int y = 0; y < 240; ++y) {
                for (int x = 0; x < 320; ++x) {
                    const bool inside = x >= x0 && x <= x1 && y >= b.y_min && y <= b.y_max;
                    // The other box is all zero and takes the first column group of row 0.
                    const bool other = x < 4 && y == 0;
                    const uint8_t expected = inside  ? (y < c.first_floor_row ? sky_entry : floor_entry)
                                             : other ? 0
                                                     : 77;
                    if (pixel(segment, x, y) != expected && ++wrong < 5)
                        ADD_FAILURE() << (which ? "shadow" : "die") << " box " << b.x_min << "," << b.y_min << " at "
                                      << x << "," << y;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST_F(FrameTest, BoxesHoldTheProjectedCubeCornersOfTheirPage) {
    rotate_x(&object_matrix, 310);
    rotate_y(&object_matrix, -140);
    rotate_z(&object_matrix, 75);
    place(whole(-150), whole(300), whole(-1536));
    light_from({-30, -20, 15, 0});
    const uint16_t page = render();

    ScreenBox expected = {32767, 32767, -32768, -32768};
    for (int k = 0; k < 8; ++k) {
        expected.x_min = std::min<int16_t>(expected.x_min, static_cast<int16_t>(screen_points[k].x));
        expected.y_min = std::min<int16_t>(expected.y_min, static_cast<int16_t>(screen_points[k].y));
        expected.x_max = std::max<int16_t>(expected.x_max, static_cast<int16_t>(screen_points[k].x));
        expected.y_max = std::max<int16_t>(expected.y_max, static_cast<int16_t>(screen_points[k].y));
    }
    const ScreenBox& b = die_box[page];
    EXPECT_EQ(b.x_min, expected.x_min);
    EXPECT_EQ(b.y_min, expected.y_min);
    EXPECT_EQ(b.x_max, expected.x_max);
    EXPECT_EQ(b.y_max, expected.y_max);
    EXPECT_GT(b.x_min, 0);
    EXPECT_LT(b.x_max, 319);
    EXPECT_GT(b.y_min, 0);
    EXPECT_LT(b.y_max, floor_row - 1);
    EXPECT_EQ(die_box[1 - page].x_max, 0) << "the other page keeps its own box";

    // Every pixel of the die and of its shadow lies in its box.
    const uint16_t segment = page_set.segment[page];
    const ScreenBox& s = shadow_box[page];
    int die_pixels = 0, shadow_pixels = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            const uint8_t p = pixel(segment, x, y);
            if (p >= 1 && p <= 127) {
                ++die_pixels;
                EXPECT_TRUE(x >= b.x_min && x <= b.x_max && y >= b.y_min && y <= b.y_max) << x << "," << y;
            } else if (p == shadow_entry) {
                ++shadow_pixels;
                EXPECT_TRUE(x >= s.x_min && x <= s.x_max && y >= s.y_min && y <= s.y_max) << x << "," << y;
                EXPECT_GE(y, floor_row);
            }
        }
    }
    EXPECT_GT(die_pixels, 1000);
    EXPECT_GT(shadow_pixels, 1000);
}

TEST_F(FrameTest, BoxesOffTheTopLeftKeepTheirMaximaAtZero) {
    collapse_to(whole(-2000), whole(-2000), whole(-1536));
    const uint16_t page = render();
    const ScreenBox& b = die_box[page];
    EXPECT_LT(b.x_min, 0);
    EXPECT_LT(b.y_min, 0);
    EXPECT_EQ(b.x_max, 0);
    EXPECT_EQ(b.y_max, 0);
}

TEST_F(FrameTest, CopiesTheLabelRowsWhileTheFlagIsSet) {
    const uint16_t label = page_set.label_segment;
    fill_rect(label, 0, 0, 319, 239, 9);
    fill_rect(label, label_left, label_y - label_ascent, label_right, label_y, 122);
    place(0, whole(-400), whole(-1536));
    for (int16_t flag = 0; flag < 2; ++flag) {
        label_flag = flag;
        const uint16_t segment = page_set.segment[render()];
        for (int y = label_y - 10; y <= label_y + 2; ++y) {
            for (int x = 130; x < 200; ++x) {
                const bool copied =
                    flag && x >= label_left && x <= label_copy_right && y >= label_y - label_ascent && y <= label_y;
                ASSERT_EQ(pixel(segment, x, y) == 122, copied) << x << "," << y;
            }
        }
    }
}

TEST_F(FrameTest, ShowsThePageJustDrawnAndDrawsNextInTheOther) {
    const uint16_t page = render();
    EXPECT_EQ(shown_page, page);
    EXPECT_EQ(draw_page, 1 - page);
    EXPECT_EQ(draw_segment, page_set.segment[1 - page]);
    EXPECT_EQ(host::adapter.crtc[0x0C] << 8 | host::adapter.crtc[0x0D], page_set.start_address[page]);
    EXPECT_EQ(clip_window.y_min, 0);
}

// A tumbling, falling die leaves nothing behind: outside the boxes of the
// frame just shown, its page is pure sky and floor.
TEST_F(FrameTest, LeavesNoTrailsFromEarlierFrames) {
    light_from({25, -20, -40, 0});
    rotate_x(&object_matrix, 120);
    place(whole(-250), whole(-200), whole(-1536));
    Fixed fall = 0;
    int contacts = 0;
    for (int frame = 0; frame < 120; ++frame) {
        rotate_x(&object_matrix, 37);
        rotate_z(&object_matrix, -23);
        fall += 0xA000;
        object_matrix.m[0][3] += whole(4);
        object_matrix.m[1][3] += fall;
        floor_contact = 0;
        const uint16_t page = render();
        if (floor_contact) fall = -fall / 2, ++contacts;

        const uint16_t segment = page_set.segment[page];
        const ScreenBox& d = die_box[page];
        const ScreenBox& s = shadow_box[page];
        auto in = [](const ScreenBox& b, int x, int y) {
            return x >= b.x_min / 4 * 4 && x <= b.x_max / 4 * 4 + 3 && y >= b.y_min && y <= b.y_max;
        };
        int stray = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                if (!in(d, x, y) && !in(s, x, y) && pixel(segment, x, y) != background(y)) ++stray;
        ASSERT_EQ(stray, 0) << "frame " << frame;
    }
    EXPECT_GT(contacts, 1);
}

}  // namespace
