// The first throw of a program started fresh: nothing before it in this
// process has written the program's state, as for a user's first run. (This
// test program holds nothing else, so no other test can set that state up.)
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

#include "app/main.h"
#include "emu/machine.h"
#include "scene/model.h"

namespace {

// Watches the first throw: its light as set at its cleared scene, and the
// die's face shades in every frame up to the first settle.
class FirstThrowWatch : public host::FrameListener {
public:
    void frame_shown(const host::Picture& picture, uint64_t frame) override {
        // Frame 1 is the page set-up, frame 2 the first throw's cleared scene.
        if (frame == 2) {
            direction = dieroll::shadow_direction;
            light = dieroll::light_vector;
        }
        if (frame < 3 || frame > 200) return;
        std::set<uint8_t> shades;
        int die_pixels = 0;
        for (int i = 0; i < picture.width * picture.height; ++i)
            if (picture.pixels[i] >= 1 && picture.pixels[i] <= 63) shades.insert(picture.pixels[i]), die_pixels++;
        // The die's first frames show a sliver of its lowest face only.
        if (die_pixels < 100) return;
        die_frames++;
        if (shades.size() >= 2) shaded_frames++;
    }
    dieroll::Vec4 direction{}, light{};
    int die_frames = 0, shaded_frames = 0;
};

TEST(FirstThrow, IsLitLikeEveryOtherThrow) {
    host::MachineSettings settings;
    settings.fixed_seed = 1;
    settings.press_after = {200};
    host::machine_start(settings, nullptr);
    auto watch = std::make_unique<FirstThrowWatch>();
    FirstThrowWatch* seen = watch.get();
    host::machine_add_listener(std::move(watch));
    char name[] = "dieroll";
    char* argv[] = {name, nullptr};
    ASSERT_EQ(dieroll::main(1, argv), 0);

    // The light is the unit vector of the throw's direction, reversed.
    const double a = seen->direction.x, b = seen->direction.y, c = seen->direction.z;
    ASSERT_EQ(b, -20);
    const double len = std::sqrt(a * a + b * b + c * c);
    auto unit = [len](double v) { return -static_cast<int32_t>(v / len * 65536.0 + 0.5); };
    EXPECT_EQ(seen->light.x, unit(a));
    EXPECT_EQ(seen->light.y, unit(b));
    EXPECT_EQ(seen->light.z, unit(c));

    // A die in the air shows a lit side and a dark side: at least two shades
    // of the face ramp in every frame it is seen in.
    ASSERT_GT(seen->die_frames, 100);
    EXPECT_EQ(seen->shaded_frames, seen->die_frames);
    EXPECT_TRUE(host::machine_finish());
}

}  // namespace
