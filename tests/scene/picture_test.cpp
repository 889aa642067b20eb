// Whole frames of a die placed by hand: the silhouette has no gaps between
// faces, the shadow lies on the floor. With DIEROLL_SCENE_PICTURES set to a
// directory, every frame is also written there as a PNG to look at:
//   DIEROLL_SCENE_PICTURES=/tmp/pictures ./test_scene --gtest_filter='Picture*'
#include <cstdlib>
#include <memory>
#include <string>

#include "pc/pc.h"
#if DIEROLL_HAVE_PNG
#include "platform/record/png/png_dump.h"
#endif
#include "scene_fixture.h"

namespace {

using namespace scene_test;

struct Pose {
    const char* name;
    int16_t turn_x, turn_y, turn_z;
    int x, y;  // centre, whole model units; z is -1536
    Vec4 light;
};

const Pose poses[] = {
    {"upright-on-floor", 0, 0, 0, 0, 648, {-30, -20, 20, 0}},
    {"corner-on-floor", 450, 350, 200, 60, 500, {-30, -20, 20, 0}},
    {"mid-air-tumbling", 310, -140, 75, -150, 0, {5, -20, -10, 0}},
    {"high-left", -200, 600, -330, -400, -250, {-8, -20, 12, 0}},
    {"resting-on-six", 1800, 130, 0, 220, 648, {-50, -20, -10, 0}},
    {"tilted-near-floor", 120, 900, 450, 0, 560, {10, -20, 30, 0}},
};

// A visible palette: sky blue, a red ramp for the faces, a white ramp for the
// pips, a grey floor and a darker shadow.
void set_test_palette() {
    auto set = [](int index, int r, int g, int b) {
        outp(0x3C8, static_cast<uint8_t>(index));
        outp(0x3C9, static_cast<uint8_t>(r));
        outp(0x3C9, static_cast<uint8_t>(g));
        outp(0x3C9, static_cast<uint8_t>(b));
    };
    set(0, 20, 30, 50);
    for (int i = 0; i < 64; ++i) {
        set(face_base_colour + i, 10 + i * 53 / 63, 2 + i / 6, 2 + i / 6);
        set(pip_base_colour + i, 12 + i * 51 / 63, 12 + i * 51 / 63, 10 + i * 50 / 63);
    }
    set(floor_entry, 28, 30, 24);
    set(shadow_entry, 12, 13, 10);
}

bool is_die(uint8_t p) { return p >= 1 && p <= 127; }

class PictureTest : public SceneTest {};

TEST_F(PictureTest, DiesFromManyAnglesAreWholeAndCastAShadow) {
    const char* dir = std::getenv("DIEROLL_SCENE_PICTURES");
    for (const Pose& pose : poses) {
        SetUp();
        set_test_palette();
        light_from(pose.light);
        rotate_x(&object_matrix, pose.turn_x);
        rotate_y(&object_matrix, pose.turn_y);
        rotate_z(&object_matrix, pose.turn_z);
        place(whole(pose.x), whole(pose.y), whole(-1536));
        // Two frames, so that each page has been erased once by its boxes.
        render();
        const uint16_t segment = page_set.segment[render()];

        // The die is convex: on every row and every column its pixels form
        // one unbroken run.
        int die_pixels = 0, shadow_pixels = 0;
        for (int y = 0; y < 240; ++y) {
            int runs = 0;
            for (int x = 0; x < 320; ++x) {
                const uint8_t p = pixel(segment, x, y);
                die_pixels += is_die(p);
                shadow_pixels += p == shadow_entry;
                if (is_die(p) && (x == 0 || !is_die(pixel(segment, x - 1, y)))) ++runs;
                if (p == shadow_entry) {
                    EXPECT_GE(y, floor_row) << pose.name;
                }
            }
            EXPECT_LE(runs, 1) << pose.name << " row " << y;
        }
        for (int x = 0; x < 320; ++x) {
            int runs = 0;
            for (int y = 0; y < 240; ++y)
                if (is_die(pixel(segment, x, y)) && (y == 0 || !is_die(pixel(segment, x, y - 1)))) ++runs;
            EXPECT_LE(runs, 1) << pose.name << " column " << x;
        }
        EXPECT_GT(die_pixels, 2000) << pose.name;
        EXPECT_GT(shadow_pixels, 500) << pose.name;

#if DIEROLL_HAVE_PNG
        if (dir) {
            auto picture = std::make_unique<host::Picture>();
            host::capture_picture(picture.get());
            std::string error;
            EXPECT_TRUE(host::write_indexed_png(std::string(dir) + "/" + pose.name + ".png", *picture, &error))
                << error;
        }
#else
        if (dir) ADD_FAILURE() << "DIEROLL_SCENE_PICTURES needs a build with libpng";
#endif
    }
}

}  // namespace
