/*
 * Turns SDL key presses and typed text into the bytes a PC program reads, and picks out the
 * combinations the host acts on itself. Key presses give bytes only for keys such as arrows, Enter
 * or Ctrl+letter; printable characters come from the text event alone, so none arrives twice. Both
 * paths append to the caller's string, which keeps their order.
 */
#include "platform/display/window/window_keys.h"

#include <algorithm>

namespace host {

namespace {

// PC scan codes of the keys that reach getch as 0 and then the code.
struct ExtendedKey {
    SDL_Keycode key;
    uint8_t scan_code;
};
const ExtendedKey extended_keys[] = {
    {SDLK_UP, 0x48},  {SDLK_DOWN, 0x50},   {SDLK_LEFT, 0x4B},     {SDLK_RIGHT, 0x4D},  {SDLK_HOME, 0x47},
    {SDLK_END, 0x4F}, {SDLK_PAGEUP, 0x49}, {SDLK_PAGEDOWN, 0x51}, {SDLK_INSERT, 0x52}, {SDLK_DELETE, 0x53},
    {SDLK_F1, 0x3B},  {SDLK_F2, 0x3C},     {SDLK_F3, 0x3D},       {SDLK_F4, 0x3E},     {SDLK_F5, 0x3F},
    {SDLK_F6, 0x40},  {SDLK_F7, 0x41},     {SDLK_F8, 0x42},       {SDLK_F9, 0x43},     {SDLK_F10, 0x44},
    {SDLK_F12, 0x86},
};

}  // namespace

HostKey pc_keys_of_key(const SDL_Keysym& keysym, std::string* keys) {
    const bool alt = keysym.mod & KMOD_ALT, ctrl = keysym.mod & KMOD_CTRL;
    // Host combinations are tested before the table: Ctrl+F5 and Alt+Right would otherwise also
    // match F5 and Right there.
    if (((keysym.sym == SDLK_RETURN || keysym.sym == SDLK_KP_ENTER) && alt) || keysym.sym == SDLK_F11)
        return HostKey::fullscreen;
    if (keysym.sym == SDLK_F5 && ctrl) return HostKey::screenshot;
    if (keysym.sym == SDLK_PAUSE && alt) return HostKey::pause;
    if (keysym.sym == SDLK_RIGHT && alt) return HostKey::step;
    if (keysym.sym == SDLK_s && alt) return HostKey::slow_motion;
    if (keysym.sym == SDLK_o && alt) return HostKey::overlay;
    for (const auto& extended : extended_keys) {
        if (keysym.sym == extended.key) {
            // The string holds real zero bytes, so its length, not a terminator, marks its end.
            keys->push_back('\0');
            keys->push_back(static_cast<char>(extended.scan_code));
            return HostKey::none;
        }
    }
    switch (keysym.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: keys->push_back('\r'); break;
        case SDLK_ESCAPE: keys->push_back('\x1b'); break;
        case SDLK_BACKSPACE: keys->push_back('\b'); break;
        case SDLK_TAB: keys->push_back('\t'); break;
        default:
            // Ctrl+C gives 'c' - 'a' + 1 = 3.
            if (ctrl && keysym.sym >= SDLK_a && keysym.sym <= SDLK_z)
                keys->push_back(static_cast<char>(keysym.sym - SDLK_a + 1));
            break;
    }
    return HostKey::none;
}

int largest_fitting_scale(int width, int height, int content_width, int content_height) {
    // 1920x1000 for 320x240 gives min(6, 4) = 4; an area too small gives 0, raised to 1.
    return std::max(std::min(width / content_width, height / content_height), 1);
}

void pc_keys_of_text(const char* text, std::string* keys) {
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        if (*c < 0x80) keys->push_back(static_cast<char>(*c));
        else if ((*c & 0xC0) == 0xC0) keys->push_back('?');  // the lead byte of a UTF-8 sequence
    }
}

}  // namespace host
