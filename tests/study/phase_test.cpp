// The director's phase as the study view reads it off the figures the
// director keeps and what the program asked of the console.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "platform/study/study_phase.h"

namespace {

using host::PhaseFacts;

// Feeds hand-made records of the director's figures to host::phase_text and compares the whole
// sentence that comes back. The records show which figure wins when several are set: at depth 0 a
// roll_frame of 141 left from the last throw still reads as set-up, and once a key is read the
// answer is credits or fade even though roll_frame is above 0. A separate test checks
// host::contacts_made against an energy scaled down step by step.
struct PhaseCase {
    const char* why;
    PhaseFacts facts;
    const char* text;
};

// The literal is too large for a positive int32_t, so the cast turns it into -0x06000000, which is
// -1536 in 16.16 fixed point.
constexpr int32_t placed = static_cast<int32_t>(0xFA000000);  // the die's depth during a throw
// The three contacts take 40.0 to 36.8, 33.856 and 31.14752. With floor_contact 0 this reads as
// bounce 3; with floor_contact 1 the contact of the frame itself counts on top, giving bounce 4.
constexpr double energy_after_three = 40.0 * 0.92 * 0.92 * 0.92;

class PhaseTest : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(PhaseTest, NamesWhatTheDirectorDoes) {
    EXPECT_EQ(host::phase_text(GetParam().facts), GetParam().text) << GetParam().why;
}

// keys_read, delay_ms, translation_z, roll_frame, roll_direction, rest_count, bounce_energy, floor_contact, label_flag
INSTANTIATE_TEST_SUITE_P(
    Director, PhaseTest,
    ::testing::Values(
        PhaseCase{"before a throw has placed the die", {0, 0, 0, 0, 1, 0, 0.0, 0, 0}, "set-up"},
        PhaseCase{"waiting in the floor walk's steps", {0, 50, 0, 0, 1, 0, 0.0, 0, 0}, "floor walk"},
        PhaseCase{"the next throw's set-up, after a roll-out", {0, 0, 0, 141, -1, 61, 2.0, 0, 0}, "set-up"},
        PhaseCase{"dropped, no contact yet", {0, 0, placed, 0, 1, 0, 40.0, 0, 0}, "falling"},
        PhaseCase{"the frame of the first contact", {0, 0, placed, 0, 1, 0, 40.0, 1, 0}, "bounce 1"},
        PhaseCase{"after three contacts", {0, 0, placed, 141, 1, 0, energy_after_three, 0, 0}, "bounce 3"},
        PhaseCase{"the frame of the fourth", {0, 0, placed, 0, 1, 0, energy_after_three, 1, 0}, "bounce 4"},
        PhaseCase{"settling", {0, 0, placed, 0, 1, 4, 2.0, 1, 0}, "settle pass 4"},
        PhaseCase{"the top-face test found the single pip",
                  {0, 0, placed, 0, 1, 9, 2.0, 0, 1},
                  "top-face test: the single pip is on top, label"},
        PhaseCase{"the top-face test found another face",
                  {0, 0, placed, 0, 1, 9, 2.0, 0, 0},
                  "top-face test: another face is on top, no label"},
        PhaseCase{"settling with the label", {0, 0, placed, 0, 1, 20, 2.0, 0, 1}, "settle pass 20, label shown"},
        PhaseCase{"rolling out with the label",
                  {0, 0, placed, 12, 1, 61, 2.0, 1, 1},
                  "roll-out 12 to the right, label shown"},
        PhaseCase{"rolling out, cut short by a key", {0, 0, placed, 1, -1, 3, 2.0, 0, 0}, "roll-out 1 to the left"},
        PhaseCase{"the key is read: the credits slide", {1, 0, placed, 1, -1, 3, 2.0, 0, 0}, "credits"},
        PhaseCase{"the credits wait", {2, 50, placed, 1, -1, 3, 2.0, 0, 0}, "credits"},
        PhaseCase{"the fade's steps", {1, 7, placed, 140, 1, 61, 2.0, 0, 0}, "fade"}),
    // Named by their reason: the default name prints the record's bytes,
    // pointers included, which differ from run to run.
    [](const ::testing::TestParamInfo<PhaseCase>& case_info) {
        std::string name;
        // A gtest parameter name may hold only letters, digits and underscores and must be unique,
        // so two reasons must not differ in punctuation alone.
        for (const char* c = case_info.param.why; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(ContactsTest, CountsThePowersOfTheEnergyFactor) {
    double energy = 40.0;
    // Rounding errors build up over the repeated products, yet the count must come out whole. The
    // last step, n = 36, is the first with an energy under 2.0, about 1.99.
    for (int n = 0; n <= 36; ++n, energy *= 0.92) EXPECT_EQ(host::contacts_made(energy), n);
}

}  // namespace
