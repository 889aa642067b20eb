// The roll director: throw after throw until a key is waiting.
//
// A throw is set up, then runs tumble and settle frames until the die has
// made its settle passes, then rolls out sideways. roll_die strings these
// together; the pieces are open so that a throw can be followed frame by
// frame.
#pragma once
#include <cstdint>

#include "fixed/fixed.h"

namespace dieroll {

// The colour of the label's text, drawn once into the label page.
constexpr uint8_t label_colour = 122;

// The motion of the throw in progress.
struct ThrowState {
    int16_t spin_x, spin_z;  // decidegrees per frame
    Fixed fall_speed;        // positive toward the floor
    double bounce_energy;    // rebound speed and spin kick at a contact
    int16_t rest_count;      // settle passes made
    int16_t roll_direction;  // +1 or -1
    Fixed roll_speed;
};

// What one tumble or settle frame did.
enum class FrameResult { moved, bounced, settle_pass, settled };

constexpr int roll_out_frames = 140;

// What roll_die keeps while it runs: the throw in progress, and the number
// of the roll-out frame being drawn (1..roll_out_frames; 0 before the first
// roll-out, roll_out_frames + 1 after a roll-out that ran to its end).
extern ThrowState throw_state;
extern int16_t roll_frame;

// Returns nonzero once a keystroke is waiting; never reads it.
int roll_die();

// Once per run: model, label page, pages, floor colour.
void start_roll();
// New light, cleared pages, new colours, start orientation, spins and height.
void set_up_throw(ThrowState* state);
// Spin, fall, draw, gravity, the bounce and the settle pass. settled: the
// settle phase is over and the roll-out follows at once.
FrameResult throw_frame(ThrowState* state);
// Rebound and spin kick for the contact at contact_point.
void bounce_response(ThrowState* state);
// Whether the four highest cube corners of world_vertices are those of the
// single-pip face (2, 3, 6 and 7).
bool single_pip_on_top();
// Draws the roll-out's direction.
void start_roll_out(ThrowState* state);
// Roll-out frame n, 1..roll_out_frames; takes the label away after frame 40.
void roll_out_frame(ThrowState* state, int16_t n);

}  // namespace dieroll
