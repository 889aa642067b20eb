/*
 * Names the moment of the throw in a short phrase. The program's globals are first copied into a
 * PhaseFacts, and the phrase is then chosen from that copy alone, by tests in which the first
 * match wins.
 */
#include "platform/study/study_phase.h"

#include <cmath>

#include "app/director.h"
#include "emu/machine.h"
#include "scene/frame.h"

namespace host {

namespace {

constexpr double start_energy = 40.0;
constexpr double energy_factor = 0.92;
constexpr int16_t top_face_pass = 9;  // the test is made in the ninth settle pass
constexpr unsigned fade_step_ms = 7;  // the fade's step; the credits wait in 50 ms steps

std::string with_label(std::string text, const PhaseFacts& f) { return f.label_flag ? text + ", label shown" : text; }

}  // namespace

PhaseFacts read_phase_facts() {
    const ConsoleActivity console = console_activity();
    const dieroll::ThrowState& t = dieroll::throw_state;
    // Values are matched to fields by position, so this order must follow the one in PhaseFacts.
    return {console.keys_read, console.delay_ms, dieroll::object_matrix.m[2][3], dieroll::roll_frame, t.roll_direction,
            t.rest_count,      t.bounce_energy,  dieroll::floor_contact,         dieroll::label_flag};
}

int contacts_made(double bounce_energy) {
    // The logarithm needs an energy above zero.
    if (bounce_energy <= 0) return 0;
    // Each contact multiplies the energy by 0.92: the count is a whole power.
    return static_cast<int>(std::lround(std::log(bounce_energy / start_energy) / std::log(energy_factor)));
}

std::string phase_text(const PhaseFacts& f) {
    if (f.keys_read > 0) return f.delay_ms == fade_step_ms ? "fade" : "credits";
    if (f.translation_z == 0) return f.delay_ms > 0 ? "floor walk" : "set-up";
    if (f.roll_frame >= 1 && f.roll_frame <= dieroll::roll_out_frames) {
        const char* side = f.roll_direction > 0 ? "right" : "left";
        return with_label("roll-out " + std::to_string(f.roll_frame) + " to the " + side, f);
    }
    // Must come before the general settle test, which would also take pass 9.
    if (f.rest_count == top_face_pass)
        return f.label_flag ? "top-face test: the single pip is on top, label"
                            : "top-face test: another face is on top, no label";
    if (f.rest_count > 0) return with_label("settle pass " + std::to_string(f.rest_count), f);
    // A contact going on now counts on top of those the energy shows: 36.8 gives 1, and with
    // floor_contact set the text is "bounce 2".
    const int contacts = contacts_made(f.bounce_energy) + (f.floor_contact ? 1 : 0);
    if (contacts == 0) return "falling";
    return "bounce " + std::to_string(contacts);
}

}  // namespace host
