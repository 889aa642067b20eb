/*
 * Moves the die through tumble, settling and sideways exit by changing object_matrix frame by
 * frame: set_up_throw resets it, and throw_frame and roll_out_frame turn and shift it before
 * rendering. The physics runs through globals: throw_frame looks at floor_contact after
 * render_frame, and bounce_response then turns contact_point into new spins and a rebound.
 * Contacts wear bounce_energy down until settle passes begin. label_flag is raised while settling
 * and lowered in the roll-out. start_roll has to run before the first throw.
 */
#include "app/director.h"

#include "app/scheme.h"
#include "fixed/matrix.h"
#include "pc/runtime.h"
#include "pc/state.h"
#include "scene/frame.h"
#include "scene/model.h"
#include "vga/block.h"
#include "vga/draw.h"
#include "vga/mode.h"

namespace dieroll {

namespace {

constexpr Fixed gravity = 0xA000;                          // 0.625
constexpr Fixed start_y = static_cast<Fixed>(0xFD000000);  // -768.0
constexpr Fixed start_z = static_cast<Fixed>(0xFA000000);  // -1536.0
constexpr double start_energy = 40.0;
constexpr double quarter_turn = 1.570796326794895;
constexpr double spin_kick = 1.5;
constexpr double spin_loss = 0.262;
constexpr double rebound_factor = 0.75;
constexpr double least_rebound = 0.1;
constexpr double energy_factor = 0.92;
constexpr double settle_energy = 2.0;
constexpr int16_t top_face_pass = 8;
constexpr int16_t last_settle_pass = 60;
constexpr int16_t label_frames = 40;
constexpr int16_t roll_turn = 4;
constexpr Fixed roll_gain_right = 0x9000;  // 0.5625
constexpr Fixed roll_gain_left = 0x7000;   // 0.4375

// The translation column of object_matrix.
Fixed& translation_x() { return object_matrix.m[0][3]; }
Fixed& translation_y() { return object_matrix.m[1][3]; }
Fixed& translation_z() { return object_matrix.m[2][3]; }

// Advances the generator by one rand() a draw and drops the results, so bound has no effect.
// Another count would shift the later random values for the same seed.
void discard_draws(int count, int32_t bound) {
    for (int i = 0; i < count; ++i) random_below(bound);
}

void fill_rows(uint16_t segment, int16_t y1, int16_t y2, uint8_t colour) { fill_rect(segment, 0, y1, 319, y2, colour); }

void erase_label(uint16_t segment) {
    fill_rect(segment, label_left, static_cast<int16_t>(label_y - label_ascent), label_right, label_y, sky_entry);
}

// The contact corner's offset from the die centre, in half-extents.
double contact_offset(Fixed corner, Fixed centre) {
    return static_cast<int32_t>(corner - centre) / 65536.0 / die_extent;
}

// Up to 1.5 x energy decidegrees per frame, for a corner out on the edge.
int spin_kick_for(double offset, double energy) {
    // The cast truncates toward zero. At energy 40 an offset of 0.5 gives 0.7071 * 40 * 1.5 =
    // 42.4, so 42; at energy 2 no kick exceeds 3.
    return static_cast<int>(sin(offset * quarter_turn) * energy * spin_kick);
}

// Putting the energy back to 2.0 fails the caller's test until another contact multiplies it by
// 0.92, so passes count contacts, not frames. The top face is examined when rest_count is 8, on
// the ninth pass.
void settle_pass(ThrowState* state) {
    if (state->rest_count == top_face_pass && single_pip_on_top()) label_flag = 1;
    state->bounce_energy = settle_energy;
    ++state->rest_count;
}

}  // namespace

DIEROLL_STATE ThrowState throw_state;
DIEROLL_STATE int16_t roll_frame;

void start_roll() {
    discard_draws(15, 10);
    prepare_model();
    floor_contact = 0;
    draw_segment = page_set.label_segment;
    // A bigger die puts the label higher: size 4 gives row 154, 12 gives 122, 24 gives 74.
    // erase_label relies on the same value later.
    label_y = static_cast<int16_t>(170 - 4 * die_size);
    draw_text(label_left, label_y, "A Dormakite!", label_colour, 0, 0);
    draw_page = 1;
    shown_page = 0;
    draw_segment = page_set.segment[1];
    show_page(page_set.start_address[0]);
    floor_colour = {0, 0, 0};
}

void set_up_throw(ThrowState* state) {
    discard_draws(10, 100);
    shadow_direction.x = random_below(101) - 50;
    shadow_direction.y = -20;
    shadow_direction.z = random_below(101) - 50;
    set_light_direction(&shadow_direction);
    object_matrix = identity_matrix;
    view_matrix = identity_matrix;

    fill_rows(page_set.page_segment[0], 0, floor_row - 1, sky_entry);
    fill_rows(page_set.page_segment[1], 0, floor_row - 1, sky_entry);
    fill_rows(page_set.page_segment[0], floor_row, 239, floor_entry);
    fill_rows(page_set.page_segment[1], floor_row, 239, floor_entry);
    flip_pages();

    // The offset lifts the darkest face entry off black, and 58 leaves room for it: the largest
    // component ends at trunc(57.09) + 5 = 62.
    fill_ramp(face_base_colour, 58.0, 5);
    discard_draws(10, 100);
    fill_ramp(pip_base_colour, 63.0, 0);
    label_flag = 0;
    // Returns only when the walk is over, so the die starts to fall on a floor that already has
    // its new colour.
    step_floor_colour();

    // Each angle is drawn right before its turn.
    rotate_x(&object_matrix, static_cast<int16_t>(random_below(501) - 250));
    rotate_y(&object_matrix, static_cast<int16_t>(random_below(501) - 250));
    rotate_z(&object_matrix, static_cast<int16_t>(random_below(501) - 250));
    state->spin_x = static_cast<int16_t>(random_below(41) - 20);
    state->spin_z = static_cast<int16_t>(random_below(41) - 20);

    state->fall_speed = 0;
    translation_y() = start_y;
    translation_z() = start_z;
    state->rest_count = 0;
    state->bounce_energy = start_energy;
    state->roll_direction = 1;
    state->roll_speed = 0;
}

FrameResult throw_frame(ThrowState* state) {
    rotate_x(&object_matrix, state->spin_x);
    rotate_z(&object_matrix, state->spin_z);
    // Uses the speed from before this frame's gravity: the first frame draws the die at -768.0,
    // the second at -767.375.
    translation_y() += state->fall_speed;
    matrix_multiply(&view_matrix, &object_matrix, &frame_matrix);
    render_frame(&frame_matrix, model_vertices);
    state->fall_speed += gravity;

    FrameResult result = FrameResult::moved;
    if (floor_contact) {
        floor_contact = 0;
        bounce_response(state);
        result = FrameResult::bounced;
    }
    // From 40.0 the energy is about 2.16 after 35 contacts and 1.99 after 36, so the 36th contact
    // also makes the first settle pass, and its result replaces bounced. The 61st pass reports
    // settled.
    if (state->bounce_energy < settle_energy) {
        settle_pass(state);
        result = state->rest_count > last_settle_pass ? FrameResult::settled : FrameResult::settle_pass;
    }
    return result;
}

void bounce_response(ThrowState* state) {
    const double energy = state->bounce_energy;
    // An x offset kicks the Z spin against it, a z offset the X spin with it.
    const double dx = contact_offset(contact_point.x, translation_x());
    state->spin_z = static_cast<int16_t>(state->spin_z - spin_kick_for(dx, energy));
    const double dz = contact_offset(contact_point.z, translation_z());
    state->spin_x = static_cast<int16_t>(state->spin_x + spin_kick_for(dz, energy));

    const int spin =
        (state->spin_x < 0 ? -state->spin_x : state->spin_x) + (state->spin_z < 0 ? -state->spin_z : state->spin_z);
    // The spins already include this contact's kicks. At energy 40 a spin sum of 20 gives 0.75 *
    // (40 - 5.24) = 26.07; at energy 2 a sum of 8 would turn the rebound negative, hence the lower
    // bound.
    double rebound = rebound_factor * (energy - spin_loss * spin);
    if (rebound < least_rebound) rebound = least_rebound;
    // Replaces the speed outright, gravity of this frame included; negative is upward.
    state->fall_speed = -static_cast<Fixed>(rebound * 65536 + 0.5);
    state->bounce_energy = energy_factor * energy;
}

bool single_pip_on_top() {
    struct Corner {
        int16_t number;
        Fixed height;
    };
    Corner corners[cube_corners];
    for (int16_t i = 0; i < cube_corners; ++i) corners[i] = {i, world_vertices[i].y};
    // A partial exchange sort: equal heights are never exchanged.
    for (int k = 0; k < 4; ++k) {
        // A smaller y is higher, so each round brings the highest remaining corner to place k.
        // Order within the four is irrelevant, as they are compared as a set of bits.
        for (int j = k + 1; j < cube_corners; ++j) {
            if (corners[j].height < corners[k].height) {
                const Corner t = corners[k];
                corners[k] = corners[j];
                corners[j] = t;
            }
        }
    }
    // The four highest form the top face; it is face 0 when they are 2, 3, 6 and 7.
    unsigned top = 0;
    for (int k = 0; k < 4; ++k) top |= 1u << corners[k].number;
    return top == ((1u << 2) | (1u << 3) | (1u << 6) | (1u << 7));
}

void start_roll_out(ThrowState* state) {
    state->roll_speed = 0;
    // Values 51..99 send the die toward +x, 0..50 toward -x.
    state->roll_direction = random_below(100) > 50 ? 1 : -1;
}

void roll_out_frame(ThrowState* state, int16_t n) {
    rotate_z(&object_matrix, static_cast<int16_t>(-roll_turn * state->roll_direction));
    // The speed grows after the shift, so frame 1 does not move the die sideways. Over 140 frames
    // the shift is 0.5625 * 9730 = 5473 toward +x or 0.4375 * 9730 = 4257 toward -x.
    translation_x() += state->roll_direction * state->roll_speed;
    matrix_multiply(&view_matrix, &object_matrix, &frame_matrix);
    render_frame(&frame_matrix, model_vertices);
    // Not mirror images: the die leaves faster toward +x.
    state->roll_speed += state->roll_direction > 0 ? roll_gain_right : roll_gain_left;
    // Contacts get no response here; a flag left set would make the next throw bounce on its first
    // frame.
    floor_contact = 0;
    if (n > label_frames && label_flag) {
        label_flag = 0;
        erase_label(page_set.page_segment[0]);
        erase_label(page_set.page_segment[1]);
    }
}

int roll_die() {
    start_roll();
    for (;;) {
        set_up_throw(&throw_state);
        // A key pressed during the tumble still lets one roll-out frame run before the function
        // returns.
        while (throw_frame(&throw_state) != FrameResult::settled && !kbhit()) {}
        start_roll_out(&throw_state);
        for (roll_frame = 1; roll_frame <= roll_out_frames; ++roll_frame) {
            roll_out_frame(&throw_state, roll_frame);
            if (kbhit()) break;
        }
        if (kbhit()) return 1;
    }
}

}  // namespace dieroll
