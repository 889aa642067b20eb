// Keys in the window as the PC keyboard gives them to getch.
#if DIEROLL_HAVE_SDL2
#include <gtest/gtest.h>

#include <string>

#include "platform/display/window/window_keys.h"

namespace {

using std::string_literals::operator""s;

// The expected bytes are a std::string because extended keys start with a zero byte. The cases
// spell those with the s suffix, which keeps the literal's full length; a plain literal would end
// at the zero and expect nothing.
struct KeyCase {
    SDL_Keycode key;
    Uint16 mod;
    std::string bytes;
};

class WindowKeysTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(WindowKeysTest, AKeyGoingDownGivesThePcBytes) {
    const KeyCase& c = GetParam();
    // Zeroed first, so the answer can rest only on the key code and the modifiers set below.
    SDL_Keysym keysym{};
    keysym.sym = c.key;
    keysym.mod = c.mod;
    std::string bytes;
    EXPECT_EQ(host::pc_keys_of_key(keysym, &bytes), host::HostKey::none);
    EXPECT_EQ(bytes, c.bytes);
}

// Extended keys give a zero and then a scan code, and Shift leaves that pair as it is. Ctrl with a
// letter gives the letter's place in the alphabet: c is 3, s is 19 or 0x13.
INSTANTIATE_TEST_SUITE_P(
    Keys, WindowKeysTest,
    ::testing::Values(KeyCase{SDLK_UP, KMOD_NONE, "\0\x48"s}, KeyCase{SDLK_RIGHT, KMOD_NONE, "\0\x4d"s},
                      KeyCase{SDLK_F1, KMOD_NONE, "\0\x3b"s}, KeyCase{SDLK_F12, KMOD_NONE, "\0\x86"s},
                      KeyCase{SDLK_DELETE, KMOD_NONE, "\0\x53"s}, KeyCase{SDLK_RETURN, KMOD_NONE, "\r"},
                      KeyCase{SDLK_ESCAPE, KMOD_NONE, "\x1b"}, KeyCase{SDLK_BACKSPACE, KMOD_NONE, "\b"},
                      KeyCase{SDLK_c, KMOD_LCTRL, "\x03"}, KeyCase{SDLK_F5, KMOD_NONE, "\0\x3f"s},
                      KeyCase{SDLK_F5, KMOD_LSHIFT, "\0\x3f"s}, KeyCase{SDLK_RETURN, KMOD_LCTRL, "\r"},
                      KeyCase{SDLK_RIGHT, KMOD_LSHIFT, "\0\x4d"s}, KeyCase{SDLK_s, KMOD_LCTRL, "\x13"},
                      // Printable keys come as text instead; modifiers alone give nothing.
                      KeyCase{SDLK_a, KMOD_NONE, ""}, KeyCase{SDLK_LSHIFT, KMOD_LSHIFT, ""}));

// No bytes field: a host key must leave the string empty whichever it is.
struct HostKeyCase {
    SDL_Keycode key;
    Uint16 mod;
    host::HostKey host_key;
};

class WindowHostKeysTest : public ::testing::TestWithParam<HostKeyCase> {};

TEST_P(WindowHostKeysTest, AreTheHostsOwnAndGiveTheProgramNothing) {
    SDL_Keysym keysym{};
    keysym.sym = GetParam().key;
    keysym.mod = GetParam().mod;
    std::string bytes;
    EXPECT_EQ(host::pc_keys_of_key(keysym, &bytes), GetParam().host_key);
    EXPECT_EQ(bytes, "");
}

// The modifier decides: Return and Right give the program bytes under Ctrl and Shift above, but
// belong to the host under Alt, left or right.
INSTANTIATE_TEST_SUITE_P(HostKeys, WindowHostKeysTest,
                         ::testing::Values(HostKeyCase{SDLK_RETURN, KMOD_LALT, host::HostKey::fullscreen},
                                           HostKeyCase{SDLK_KP_ENTER, KMOD_RALT, host::HostKey::fullscreen},
                                           HostKeyCase{SDLK_F11, KMOD_NONE, host::HostKey::fullscreen},
                                           HostKeyCase{SDLK_F5, KMOD_LCTRL, host::HostKey::screenshot},
                                           HostKeyCase{SDLK_PAUSE, KMOD_LALT, host::HostKey::pause},
                                           HostKeyCase{SDLK_RIGHT, KMOD_LALT, host::HostKey::step},
                                           HostKeyCase{SDLK_s, KMOD_RALT, host::HostKey::slow_motion},
                                           HostKeyCase{SDLK_o, KMOD_LALT, host::HostKey::overlay}));

// The factors follow from a 320 x 240 picture, the tighter side deciding: 1920 x 1200 holds 6
// across but 5 down, so 5, and 1279 across falls just short of 4. An area smaller than the picture
// still gives 1, not 0.
TEST(WindowScale, IsTheLargestWholeFactorThatFitsTheUsableArea) {
    struct {
        int width, height, scale;
    } cases[] = {{1280, 1024, 4}, {1280, 960, 4},  {1279, 1024, 3}, {1920, 1080, 4},
                 {1920, 1200, 5}, {2560, 1440, 6}, {640, 480, 2},   {300, 200, 1}};
    for (const auto& c : cases) EXPECT_EQ(host::largest_fitting_scale(c.width, c.height), c.scale) << c.width;
}

TEST(WindowKeys, TextGivesAsciiBytesAndAQuestionMarkForAnythingElse) {
    std::string bytes;
    host::pc_keys_of_text("a Z", &bytes);
    // Appends to what the first call left. The five UTF-8 bytes give two marks, one for each
    // character and not for each byte.
    host::pc_keys_of_text("\xc3\xa9\xe2\x82\xac", &bytes);  // two characters beyond ASCII
    EXPECT_EQ(bytes, "a Z??");
}

}  // namespace
#endif
