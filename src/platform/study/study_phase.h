// Where the director is, read from the figures it keeps and from what the
// program asks of the console; the program itself reports nothing.
#pragma once
#include <cstdint>
#include <string>

namespace host {

struct PhaseFacts {
    uint64_t keys_read;     // keystrokes taken with getch: the throws are over
    unsigned delay_ms;      // the delay the program waits in, 0 outside one
    int32_t translation_z;  // the die's depth: 0 until a throw has placed it
    int16_t roll_frame;     // 1..140 while rolling out
    int16_t roll_direction;
    int16_t rest_count;  // settle passes made
    double bounce_energy;
    int16_t floor_contact;  // this frame touched the floor
    int16_t label_flag;
};

// The facts of the program as it stands now.
PhaseFacts read_phase_facts();

// One line: set-up, floor walk, falling, bounce n, settle pass n, the
// top-face test and its outcome, the label, roll-out n, credits, fade.
std::string phase_text(const PhaseFacts& facts);

// Floor contacts so far in the tumble, from the bounce energy they left.
int contacts_made(double bounce_energy);

}  // namespace host
