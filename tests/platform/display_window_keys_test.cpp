// Keys in the window as the PC keyboard gives them to getch.
#if DIEROLL_HAVE_SDL2
#include <gtest/gtest.h>

#include <string>

#include "platform/display/window/window_keys.h"

namespace {

using std::string_literals::operator""s;

struct KeyCase {
    SDL_Keycode key;
    Uint16 mod;
    std::string bytes;
};

class WindowKeysTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(WindowKeysTest, AKeyGoingDownGivesThePcBytes) {
    const KeyCase& c = GetParam();
    SDL_Keysym keysym{};
    keysym.sym = c.key;
    keysym.mod = c.mod;
    std::string bytes;
    EXPECT_FALSE(host::pc_keys_of_key(keysym, &bytes));
    EXPECT_EQ(bytes, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, WindowKeysTest,
    ::testing::Values(KeyCase{SDLK_UP, KMOD_NONE, "\0\x48"s}, KeyCase{SDLK_RIGHT, KMOD_NONE, "\0\x4d"s},
                      KeyCase{SDLK_F1, KMOD_NONE, "\0\x3b"s}, KeyCase{SDLK_F12, KMOD_NONE, "\0\x86"s},
                      KeyCase{SDLK_DELETE, KMOD_NONE, "\0\x53"s}, KeyCase{SDLK_RETURN, KMOD_NONE, "\r"},
                      KeyCase{SDLK_ESCAPE, KMOD_NONE, "\x1b"}, KeyCase{SDLK_BACKSPACE, KMOD_NONE, "\b"},
                      KeyCase{SDLK_c, KMOD_LCTRL, "\x03"},
                      // Printable keys come as text instead; modifiers alone give nothing.
                      KeyCase{SDLK_a, KMOD_NONE, ""}, KeyCase{SDLK_LSHIFT, KMOD_LSHIFT, ""}));

TEST(WindowKeys, AltEnterIsTheHostsOwnKey) {
    SDL_Keysym keysym{};
    keysym.sym = SDLK_RETURN;
    keysym.mod = KMOD_LALT;
    std::string bytes;
    EXPECT_TRUE(host::pc_keys_of_key(keysym, &bytes));
    EXPECT_EQ(bytes, "");
}

TEST(WindowKeys, TextGivesAsciiBytesAndAQuestionMarkForAnythingElse) {
    std::string bytes;
    host::pc_keys_of_text("a Z", &bytes);
    host::pc_keys_of_text("\xc3\xa9\xe2\x82\xac", &bytes);  // two characters beyond ASCII
    EXPECT_EQ(bytes, "a Z??");
}

}  // namespace
#endif
