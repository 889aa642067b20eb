// The roll director in virtual time: the throw's phases and their counts,
// the top-face test and the label, the bounce response, the order of the
// random draws, and where a keystroke ends the throws.
#include <array>
#include <memory>
#include <vector>

#include "app/credits.h"
#include "app/director.h"
#include "app/main.h"
#include "app/scheme.h"
#include "app_test_support.h"
#include "pc/runtime.h"
#include "platform/record/hash/frame_hash.h"
#include "raster/polygon.h"
#include "scene/frame.h"
#include "scene/model.h"

namespace {

using app_test::entry;
using app_test::page_pixel;
using dieroll::FrameResult;
using dieroll::page_set;
using dieroll::ThrowState;

// Seeds found by running the director: the first throw at die size 12 ends
// with the single pip on top for label_seed, with another face for plain_seed.
constexpr uint32_t label_seed = 2;
constexpr uint32_t plain_seed = 1;

constexpr uint8_t label_text = dieroll::label_colour;
// The latch copy of the label takes whole column groups.
constexpr int label_copy_right = dieroll::label_right | 3;

class DirectorTest : public app_test::AppTest {
protected:
    void SetUp() override { start({}); }
    void TearDown() override { dieroll::free_span_buffer(); }
    // A fresh machine and program, with the span buffer the program's
    // start-up allocates.
    void start(const host::MachineSettings& settings) {
        AppTest::start(settings);
        dieroll::alloc_span_buffer();
    }
    void begin(uint32_t seed) {
        host::srand(seed);
        dieroll::start_roll();
        dieroll::set_up_throw(&state_);
    }
    // Tumble and settle frames up to and including the last settle pass.
    void run_to_roll_out() {
        while (dieroll::throw_frame(&state_) != FrameResult::settled) {}
    }
    ThrowState state_;
};

// Where the label page has text, the page has it too (all of it, or none).
int label_pixels_on(uint16_t segment) {
    int count = 0;
    for (int y = dieroll::label_y - dieroll::label_ascent; y <= dieroll::label_y; ++y)
        for (int x = dieroll::label_left; x <= label_copy_right; ++x)
            if (page_pixel(page_set.label_segment, x, y) == label_text && page_pixel(segment, x, y) == label_text)
                ++count;
    return count;
}

int label_page_pixels() { return label_pixels_on(page_set.label_segment); }

uint16_t shown_segment() { return page_set.segment[dieroll::shown_page]; }

TEST_F(DirectorTest, AThrowBouncesThirtyFiveTimesSettlesSixtyOneTimesAndRollsOut140Frames) {
    for (uint32_t seed : {plain_seed, label_seed, 3u, 4u}) {
        SCOPED_TRACE(seed);
        start({});
        begin(seed);
        int bounces = 0, passes = 0;
        bool settling = false;
        for (FrameResult r = FrameResult::moved; r != FrameResult::settled;) {
            const uint64_t frames = host::machine_frames_shown();
            r = dieroll::throw_frame(&state_);
            ASSERT_EQ(host::machine_frames_shown(), frames + 1);
            if (r == FrameResult::bounced) {
                ASSERT_FALSE(settling) << "a contact of the settle phase is a settle pass";
                ++bounces;
            }
            if (r == FrameResult::settle_pass || r == FrameResult::settled) {
                settling = true;
                ++passes;
                ASSERT_EQ(state_.rest_count, passes);
            }
        }
        EXPECT_EQ(bounces, 35);
        EXPECT_EQ(passes, 61);

        const uint64_t frames = host::machine_frames_shown();
        dieroll::start_roll_out(&state_);
        for (int16_t n = 1; n <= dieroll::roll_out_frames; ++n) dieroll::roll_out_frame(&state_, n);
        EXPECT_EQ(host::machine_frames_shown() - frames, 140u);

        // The next throw: new light and colours, the die back at its start.
        const dieroll::Vec4 light = dieroll::shadow_direction;
        const app_test::Rgb face = entry(64), pip = entry(128);
        dieroll::set_up_throw(&state_);
        const dieroll::Vec4& now = dieroll::shadow_direction;
        const bool same_light = light.x == now.x && light.z == now.z;
        EXPECT_FALSE(same_light && face == entry(64) && pip == entry(128));
        EXPECT_EQ(dieroll::object_matrix.m[0][3], 0);
        EXPECT_EQ(dieroll::object_matrix.m[1][3], static_cast<dieroll::Fixed>(0xFD000000));
        EXPECT_EQ(dieroll::object_matrix.m[2][3], static_cast<dieroll::Fixed>(0xFA000000));
        EXPECT_EQ(state_.fall_speed, 0);
        EXPECT_EQ(state_.bounce_energy, 40.0);
        EXPECT_EQ(state_.rest_count, 0);
    }
}

TEST_F(DirectorTest, TheLabelShowsFromTheFrameAfterTheNinthSettlePassToRollOutFrame41) {
    begin(label_seed);
    ASSERT_GT(label_page_pixels(), 40);
    while (state_.rest_count < 9) {
        EXPECT_EQ(dieroll::label_flag, 0);
        dieroll::throw_frame(&state_);
    }
    EXPECT_EQ(dieroll::label_flag, 1);
    EXPECT_EQ(label_pixels_on(shown_segment()), 0) << "set in the ninth pass, drawn from the next frame";
    dieroll::throw_frame(&state_);
    EXPECT_EQ(label_pixels_on(shown_segment()), label_page_pixels());
    run_to_roll_out();
    dieroll::start_roll_out(&state_);
    for (int16_t n = 1; n <= 41; ++n) {
        dieroll::roll_out_frame(&state_, n);
        if (n < 41) {
            ASSERT_EQ(label_pixels_on(shown_segment()), label_page_pixels()) << n;
        }
    }
    // Erased from both pages after frame 41 was drawn; shown until then.
    EXPECT_EQ(dieroll::label_flag, 0);
    EXPECT_EQ(label_pixels_on(page_set.page_segment[0]), 0);
    EXPECT_EQ(label_pixels_on(page_set.page_segment[1]), 0);
    for (int16_t n = 42; n <= dieroll::roll_out_frames; ++n) {
        dieroll::roll_out_frame(&state_, n);
        ASSERT_EQ(label_pixels_on(shown_segment()), 0) << n;
    }
}

TEST_F(DirectorTest, AnotherFaceOnTopShowsNoLabel) {
    begin(plain_seed);
    for (FrameResult r = FrameResult::moved; r != FrameResult::settled;) {
        r = dieroll::throw_frame(&state_);
        ASSERT_EQ(dieroll::label_flag, 0);
        ASSERT_EQ(label_pixels_on(shown_segment()), 0);
    }
    dieroll::start_roll_out(&state_);
    for (int16_t n = 1; n <= dieroll::roll_out_frames; ++n) {
        dieroll::roll_out_frame(&state_, n);
        ASSERT_EQ(label_pixels_on(shown_segment()), 0) << n;
    }
}

TEST_F(DirectorTest, TheLabelIsPreDrawnAboveTheDieForEverySize) {
    for (int16_t size : {int16_t{4}, int16_t{12}, int16_t{24}}) {
        SCOPED_TRACE(size);
        start({});
        dieroll::die_size = size;
        dieroll::start_roll();
        EXPECT_EQ(dieroll::label_y, 170 - 4 * size);
        // "A Dormakite!": the A's body sits two rows above the baseline.
        EXPECT_EQ(page_pixel(page_set.label_segment, dieroll::label_left, dieroll::label_y - 2), label_text);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                const uint8_t c = page_pixel(page_set.label_segment, x, y);
                const bool inside = x >= dieroll::label_left && x <= label_copy_right &&
                                    y >= dieroll::label_y - dieroll::label_ascent && y <= dieroll::label_y;
                ASSERT_TRUE(c == 0 || (c == label_text && inside)) << x << ", " << y;
            }
        // Pages set up with page 0 on screen.
        EXPECT_EQ(dieroll::draw_page, 1);
        EXPECT_EQ(dieroll::shown_page, 0);
        EXPECT_EQ(dieroll::draw_segment, page_set.segment[1]);
    }
}

struct TopCase {
    std::array<int32_t, 8> heights;  // world y of corners 0..7; smaller is higher
    bool single_pip;
};

class TopFaceTest : public ::testing::TestWithParam<TopCase> {};

TEST_P(TopFaceTest, TakesTheFourHighestCornersInTheExchangeOrder) {
    for (int i = 0; i < 8; ++i) dieroll::world_vertices[i].y = GetParam().heights[i];
    EXPECT_EQ(dieroll::single_pip_on_top(), GetParam().single_pip);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TopFaceTest,
    ::testing::Values(TopCase{{9, 9, 1, 1, 9, 9, 1, 1}, true},   // face z = +10 up
                      TopCase{{9, 9, 9, 9, 1, 1, 1, 1}, false},  // face y = -10 up, the die as modelled
                      TopCase{{5, 5, 5, 5, 5, 5, 5, 5}, false},  // all equal: nothing moves, 0..3 win
                      TopCase{{-3, 2, -9, -9, 4, 4, -8, -9}, true},
                      // Ties settled by the exchange order alone, not by a stable sort:
                      TopCase{{2, 2, 1, 2, 2, 2, 1, 1}, true},     // a stable sort would pick 0, 2, 6, 7
                      TopCase{{3, 3, 1, 2, 2, 2, 1, 1}, false}));  // a stable sort would pick 2, 3, 6, 7

struct BounceCase {
    int16_t spin_x, spin_z;
    double energy;
    double offset_x, offset_z;  // contact corner from the centre, in half-extents
    int16_t new_spin_x, new_spin_z;
    dieroll::Fixed fall_speed;
};

class BounceTest : public ::testing::TestWithParam<BounceCase> {};

TEST_P(BounceTest, KicksTheSpinsAndSetsTheRebound) {
    const BounceCase& c = GetParam();
    dieroll::die_extent = 120.0;
    dieroll::object_matrix = dieroll::identity_matrix;
    dieroll::object_matrix.m[0][3] = 0x100000;
    dieroll::object_matrix.m[2][3] = static_cast<dieroll::Fixed>(0xFA000000);
    const auto offset = [](double half_extents) { return static_cast<dieroll::Fixed>(half_extents * 120 * 65536); };
    dieroll::contact_point.x = dieroll::object_matrix.m[0][3] + offset(c.offset_x);
    dieroll::contact_point.z = dieroll::object_matrix.m[2][3] + offset(c.offset_z);
    ThrowState s{};
    s.spin_x = c.spin_x, s.spin_z = c.spin_z, s.bounce_energy = c.energy, s.fall_speed = 123456;
    dieroll::bounce_response(&s);
    EXPECT_EQ(s.spin_x, c.new_spin_x);
    EXPECT_EQ(s.spin_z, c.new_spin_z);
    EXPECT_EQ(s.fall_speed, c.fall_speed);
    EXPECT_DOUBLE_EQ(s.bounce_energy, 0.92 * c.energy);
}

INSTANTIATE_TEST_SUITE_P(Cases, BounceTest,
                         ::testing::Values(
                             // A centred contact kicks nothing: rebound 0.75 * 40 = 30.0.
                             BounceCase{0, 0, 40.0, 0.0, 0.0, 0, 0, -30 * 65536},
                             // Spins that eat the energy leave the least rebound, 0.1: -trunc(6553.6 + 0.5).
                             BounceCase{20, -20, 2.0, 0.0, 0.0, 20, -20, -6554},
                             BounceCase{10, 10, 5.24, 0.0, 0.0, 10, 10, -6554},
                             // A corner on the edge: sin(pi/2) * 40 * 1.5 = 60; an x offset acts on
                             // the Z spin against it, a z offset on the X spin with it; rebound
                             // 0.75 * (40 - 0.262 * 120) = 6.42, so -trunc(420741.1 + 0.5).
                             BounceCase{0, 0, 40.0, 1.0, -1.0, -60, -60, -420741},
                             // Halfway out: sin(pi/4) * 60 = 42.43 truncates toward zero both ways;
                             // rebound 0.75 * (40 - 0.262 * 86) = 13.101, so -trunc(858587.1 + 0.5).
                             BounceCase{1, 1, 40.0, -0.5, 0.5, 43, 43, -858587}));

// The draws a throw makes, mirrored from the generator: the start-up's 15
// discards, then per throw 10 discards, the light, the face ramp, 10
// discards, the pip ramp, the floor target, three angles, two spins, and
// the roll-out's direction.
TEST_F(DirectorTest, TheRandomDrawsComeInTheirOrder) {
    const uint32_t seed = 77;
    host::srand(seed);
    std::vector<int> raw;
    for (int i = 0; i < 80; ++i) raw.push_back(host::rand());
    auto scaled = [&](int i, int n) { return raw[i] * n / 32768; };

    begin(seed);
    EXPECT_EQ(dieroll::shadow_direction.x, scaled(25, 101) - 50);
    EXPECT_EQ(dieroll::shadow_direction.y, -20);
    EXPECT_EQ(dieroll::shadow_direction.z, scaled(26, 101) - 50);
    // Each ramp is brightest in the component drawn largest.
    auto brightest = [](const app_test::Rgb& c) { return c.red == 62 ? 0 : c.green == 62 ? 1 : 2; };
    auto largest_draw = [&](int i) {
        const int r = scaled(i, 1000), g = scaled(i + 1, 1000), b = scaled(i + 2, 1000);
        return r >= g && r >= b ? 0 : g >= b ? 1 : 2;
    };
    EXPECT_EQ(brightest(entry(64)), largest_draw(27));
    EXPECT_EQ(brightest(entry(128)), largest_draw(40));
    EXPECT_EQ(entry(dieroll::floor_entry), (app_test::Rgb{scaled(43, 28) + 9, scaled(44, 28) + 9, scaled(45, 28) + 9}));
    EXPECT_EQ(state_.spin_x, scaled(49, 41) - 20);
    EXPECT_EQ(state_.spin_z, scaled(50, 41) - 20);

    run_to_roll_out();
    dieroll::start_roll_out(&state_);
    EXPECT_EQ(state_.roll_direction, scaled(51, 100) > 50 ? 1 : -1);
    for (int16_t n = 1; n <= dieroll::roll_out_frames; ++n) dieroll::roll_out_frame(&state_, n);
    dieroll::set_up_throw(&state_);
    EXPECT_EQ(dieroll::shadow_direction.x, scaled(62, 101) - 50);
    EXPECT_EQ(dieroll::shadow_direction.z, scaled(63, 101) - 50);
}

TEST_F(DirectorTest, TheRollOutSpeedsUpFasterTowardPlusX) {
    begin(plain_seed);
    run_to_roll_out();
    const ThrowState settled = state_;
    const dieroll::Matrix at_rest = dieroll::object_matrix;
    const dieroll::Fixed x0 = at_rest.m[0][3];
    for (int16_t direction : {int16_t{1}, int16_t{-1}}) {
        state_ = settled;
        dieroll::object_matrix = at_rest;
        state_.roll_direction = direction, state_.roll_speed = 0;
        for (int16_t n = 1; n <= 3; ++n) dieroll::roll_out_frame(&state_, n);
        // Speeds 0, a, 2a before the three moves.
        const dieroll::Fixed gain = direction > 0 ? 0x9000 : 0x7000;
        EXPECT_EQ(dieroll::object_matrix.m[0][3] - x0, direction * 3 * gain) << direction;
        EXPECT_EQ(state_.roll_speed, 3 * gain);
    }
}

// Runs roll_die on a fresh machine with the given seed and scripted keys.
class RollDieTest : public DirectorTest {
protected:
    void run(uint32_t seed, std::vector<uint64_t> press_after) {
        host::MachineSettings settings;
        settings.press_after = std::move(press_after);
        start(settings);
        host::srand(seed);
        EXPECT_NE(dieroll::roll_die(), 0);
        EXPECT_TRUE(host::kbhit()) << "the key is left waiting";
    }
    // Frames shown up to and including the last settle frame of the first throw.
    uint64_t frames_to_roll_out(uint32_t seed) {
        start({});
        begin(seed);
        run_to_roll_out();
        return host::machine_frames_shown();
    }
};

TEST_F(RollDieTest, AKeyInTheTumbleEndsAfterOneRollOutFrame) {
    // Frame 1 is the start-up's page set-up, frame 2 the cleared scene.
    run(plain_seed, {20});
    EXPECT_EQ(host::machine_frames_shown(), 21u);
}

TEST_F(RollDieTest, AKeyDuringTheFloorWalkWaitsForTheFirstFrameAndOneRollOutFrame) {
    run(plain_seed, {2});
    EXPECT_EQ(host::machine_frames_shown(), 4u);
    // The walk ran to its end: the shadow entry follows the floor.
    const app_test::Rgb floor = entry(dieroll::floor_entry), shadow = entry(dieroll::shadow_entry);
    EXPECT_EQ(shadow, (app_test::Rgb{floor.red - 4, floor.green - 4, floor.blue - 4}));
}

TEST_F(RollDieTest, AKeyInTheRollOutEndsAfterThatFrame) {
    const uint64_t settled = frames_to_roll_out(plain_seed);
    run(plain_seed, {settled + 5});
    EXPECT_EQ(host::machine_frames_shown(), settled + 5);
}

TEST_F(RollDieTest, WithoutAKeyTheNextThrowFollows) {
    const uint64_t settled = frames_to_roll_out(plain_seed);
    // The second throw's cleared scene is frame settled + 141.
    run(plain_seed, {settled + 145});
    EXPECT_EQ(host::machine_frames_shown(), settled + 146);
}

// A hash of every frame shown: indices and the DAC.
class FrameHasher : public host::FrameListener {
public:
    explicit FrameHasher(std::vector<uint64_t>* hashes) : hashes_(hashes) {}
    void frame_shown(const host::Picture& picture, uint64_t) override { hashes_->push_back(host::hash_picture(picture)); }

private:
    std::vector<uint64_t>* hashes_;
};

TEST_F(RollDieTest, AWholeRunIsReproducible) {
    std::vector<uint64_t> runs[2];
    for (auto& hashes : runs) {
        run(label_seed, {1200});
        host::machine_add_listener(std::make_unique<FrameHasher>(&hashes));
        host::getch();
        dieroll::show_credits();
        dieroll::fade_out();
    }
    EXPECT_EQ(runs[0].size(), 17u);
    EXPECT_EQ(runs[0], runs[1]);
}

// The whole sequence from the entry: an extended key ends the throws and is
// consumed whole; a third byte behind it stays waiting, so the credits wait
// ends after 50 ms and the fade after one step.
TEST(RunSequence, AKeyBehindTheOneThatEndedTheThrowsShortensTheEnding) {
    for (bool extra_key : {false, true}) {
        SCOPED_TRACE(extra_key);
        host::machine_start(host::MachineSettings{}, nullptr);
        host::machine_push_key(0);
        host::machine_push_key(0x3B);
        if (extra_key) host::machine_push_key('q');
        char name[] = "dieroll";
        char* argv[] = {name, nullptr};
        const int64_t start = host::machine_now_ns();
        EXPECT_EQ(dieroll::main(1, argv), 0);
        const int64_t ms = app_test::elapsed_ms(start);
        // Start-up, the cleared scene, one throw frame, one roll-out frame and
        // the 17 of the slide, plus the floor walk's pauses (under 2 s).
        EXPECT_EQ(host::machine_frames_shown(), 21u);
        if (extra_key) {
            EXPECT_LT(ms, 2500);
            ASSERT_TRUE(host::kbhit());
            EXPECT_EQ(host::getch(), 'q');
        } else {
            EXPECT_GE(ms, 5000 + 64 * 7);
            EXPECT_FALSE(host::kbhit());
        }
        dieroll::free_span_buffer();
    }
}

}  // namespace
