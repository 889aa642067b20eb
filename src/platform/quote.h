// An argument or a file name as a message shows it: in single quotes, on
// one line, with line ends, escape sequences and other control characters
// written as escapes, so that no argument can break a message over lines
// or speak to the terminal.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace host {

inline std::string quoted(const std::string& text) {
    std::string out = "'";
    for (size_t i = 0; i < text.size();) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        // A whole UTF-8 character of U+00A0 or above stays as it is.
        const size_t length = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 1;
        bool whole = c >= 0xC2 && c < 0xF5 && i + length <= text.size();
        for (size_t k = 1; whole && k < length; ++k) whole = (static_cast<uint8_t>(text[i + k]) & 0xC0) == 0x80;
        // U+0080..U+009F are control characters too.
        if (whole && c == 0xC2 && static_cast<uint8_t>(text[i + 1]) < 0xA0) whole = false;
        if (whole) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c == '\\') out += "\\\\";
        else if (c == '\'') out += "\\'";
        else if (c >= 0x20 && c < 0x7F) out += static_cast<char>(c);
        else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        }
        ++i;
    }
    return out + "'";
}

}  // namespace host
