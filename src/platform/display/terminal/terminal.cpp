#include "platform/display/terminal/terminal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace host {

TerminalLayout terminal_layout(int columns, int rows, int picture_width, int picture_height) {
    TerminalLayout layout{std::max(columns, 1), std::max(rows, 1), 0, 0, 0, 0};
    const int room_width = layout.columns, room_height = layout.rows * 2;
    if (room_width * picture_height <= room_height * picture_width) {
        layout.width = room_width;
        layout.height = room_width * picture_height / picture_width;
    } else {
        layout.height = room_height;
        layout.width = room_height * picture_width / picture_height;
    }
    if (layout.width > picture_width || layout.height > picture_height) {
        layout.width = picture_width;
        layout.height = picture_height;
    }
    layout.width = std::max(layout.width, 1);
    layout.height = std::max(layout.height & ~1, 2);
    layout.left = std::max((layout.columns - layout.width) / 2, 0);
    layout.top = std::max((layout.rows - layout.height / 2) / 2, 0);
    return layout;
}

// Source pixel s covers [s * target, (s + 1) * target) and target pixel t
// covers [t * source, (t + 1) * source): the overlaps are whole numbers and
// the weights of one target pixel add up to the source size.
void AreaScaler::build_axis(Axis* axis, int source_size, int target_size) {
    if (axis->source_size == source_size && axis->target_size == target_size) return;
    axis->source_size = source_size, axis->target_size = target_size;
    axis->first.clear();
    axis->taps.clear();
    for (int t = 0; t < target_size; ++t) {
        axis->first.push_back(static_cast<int>(axis->taps.size()));
        const int64_t begin = static_cast<int64_t>(t) * source_size, end = begin + source_size;
        for (int s = static_cast<int>(begin / target_size); s < source_size; ++s) {
            const int64_t from = std::max<int64_t>(begin, static_cast<int64_t>(s) * target_size);
            const int64_t to = std::min<int64_t>(end, static_cast<int64_t>(s + 1) * target_size);
            if (from >= to) break;
            axis->taps.push_back(Tap{s, static_cast<uint32_t>(to - from)});
        }
    }
    axis->first.push_back(static_cast<int>(axis->taps.size()));
}

RowBand AreaScaler::covering(const Axis& axis, int first, int end) {
    RowBand band{axis.target_size, 0};
    for (int t = 0; t < axis.target_size; ++t) {
        const int from = axis.taps[axis.first[t]].source, to = axis.taps[axis.first[t + 1] - 1].source + 1;
        if (to <= first || from >= end) continue;
        band.first = std::min(band.first, t);
        band.end = t + 1;
    }
    return band;
}

void AreaScaler::scale(const uint32_t* source, int source_width, int source_height, uint32_t* target, int target_width,
                       int target_height) {
    build_axis(&columns_, source_width, target_width);
    build_axis(&rows_, source_height, target_height);
    scale_part(source, source_width, target, target_width, RowBand{0, target_height}, RowBand{0, target_width});
}

RowBand AreaScaler::scale_changes(const uint32_t* source, int source_width, int source_height, uint32_t* target,
                                  int target_width, int target_height, RowBand rows, ColumnSpan* columns) {
    build_axis(&columns_, source_width, target_width);
    build_axis(&rows_, source_height, target_height);
    const RowBand target_rows = covering(rows_, rows.first, rows.end);
    const RowBand target_columns = covering(columns_, columns->left, columns->right);
    *columns = ColumnSpan{target_columns.first, target_columns.end};
    if (target_rows.empty() || target_columns.empty()) return RowBand{0, 0};
    scale_part(source, source_width, target, target_width, target_rows, target_columns);
    return target_rows;
}

// Target rows rows, target columns columns.
void AreaScaler::scale_part(const uint32_t* source, int source_width, uint32_t* target, int target_width, RowBand rows,
                            RowBand columns) {
    // A row sum is at most 255 x the source's height.
    if (rows_.source_size * 255 <= UINT16_MAX)
        scale_part(source, source_width, target, target_width, rows, columns, &narrow_sums_);
    else scale_part(source, source_width, target, target_width, rows, columns, &wide_sums_);
}

template <typename Sum>
void AreaScaler::scale_part(const uint32_t* source, int source_width, uint32_t* target, int target_width, RowBand rows,
                            RowBand columns, std::vector<Sum>* sums) {
    // One plane a channel, so that the sum over a row is a plain loop the
    // compiler does several pixels at a time, the more the narrower.
    sums->resize(static_cast<size_t>(source_width) * 3);
    Sum* const red = sums->data();
    Sum* const green = red + source_width;
    Sum* const blue = green + source_width;
    // Each channel sum is at most 255 x width x height: 32 bits hold it for
    // any picture the adapter can show.
    const uint32_t total = static_cast<uint32_t>(columns_.source_size) * static_cast<uint32_t>(rows_.source_size);
    // The rounded mean, sum / total, as a product: exact while sum * total
    // stays below 2^47, and a sum is under 256 x total, total under 2^19.
    const uint64_t inverse = ((uint64_t{1} << 47) + total - 1) / total;
    const auto mean = [inverse, half = total / 2](uint32_t sum) {
        return static_cast<uint32_t>((uint64_t{sum} + half) * inverse >> 47);
    };
    // The source columns that the target columns read.
    const int x_first = columns_.taps[columns_.first[columns.first]].source;
    const int x_end = columns_.taps[columns_.first[columns.end] - 1].source + 1;
    for (int ty = rows.first; ty < rows.end; ++ty) {
        std::fill(red + x_first, red + x_end, Sum{0});
        std::fill(green + x_first, green + x_end, Sum{0});
        std::fill(blue + x_first, blue + x_end, Sum{0});
        for (int k = rows_.first[ty]; k < rows_.first[ty + 1]; ++k) {
            const uint32_t* in = source + static_cast<size_t>(rows_.taps[k].source) * source_width;
            const Sum w = static_cast<Sum>(rows_.taps[k].weight);
            for (int x = x_first; x < x_end; ++x) {
                red[x] += static_cast<Sum>(w * static_cast<Sum>((in[x] >> 16) & 0xFF));
                green[x] += static_cast<Sum>(w * static_cast<Sum>((in[x] >> 8) & 0xFF));
                blue[x] += static_cast<Sum>(w * static_cast<Sum>(in[x] & 0xFF));
            }
        }
        uint32_t* out = target + static_cast<size_t>(ty) * target_width;
        for (int tx = columns.first; tx < columns.end; ++tx) {
            uint32_t r = 0, g = 0, b = 0;
            for (int k = columns_.first[tx]; k < columns_.first[tx + 1]; ++k) {
                const int x = columns_.taps[k].source;
                const uint32_t w = columns_.taps[k].weight;
                r += w * red[x], g += w * green[x], b += w * blue[x];
            }
            out[tx] = mean(r) << 16 | mean(g) << 8 | mean(b);
        }
    }
}

namespace {

void append_number(std::string* out, uint32_t value) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    while (n) out->push_back(digits[--n]);
}

}  // namespace

uint8_t nearest_256_colour(uint32_t rgb) {
    static const int levels[6] = {0, 95, 135, 175, 215, 255};
    const int c[3] = {static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                      static_cast<int>(rgb & 0xFF)};
    int cube[3], cube_error = 0;
    for (int i = 0; i < 3; ++i) {
        int best = 0;
        for (int l = 1; l < 6; ++l)
            if (std::abs(levels[l] - c[i]) < std::abs(levels[best] - c[i])) best = l;
        cube[i] = best;
        cube_error += (levels[best] - c[i]) * (levels[best] - c[i]);
    }
    // The grey ramp: 232 + k is 8 + 10 k.
    const int mean = (c[0] + c[1] + c[2]) / 3;
    const int k = std::clamp((mean - 3) / 10, 0, 23);
    const int grey = 8 + 10 * k;
    int grey_error = 0;
    for (int v : c) grey_error += (grey - v) * (grey - v);
    if (grey_error < cube_error) return static_cast<uint8_t>(232 + k);
    return static_cast<uint8_t>(16 + 36 * cube[0] + 6 * cube[1] + cube[2]);
}

bool choose_terminal_colours(const char* term, const char* colorterm, const char* no_color, TerminalColours asked,
                             TerminalColours* colours, std::string* error) {
    const std::string name = term ? term : "";
    if (name.empty() || name == "dumb") {
        *error = "the terminal display needs a terminal that can place the cursor (TERM is " +
                 (name.empty() ? std::string("not set") : name) + ")";
        return false;
    }
    auto ends_with = [&](const char* end) {
        const size_t n = std::strlen(end);
        return name.size() >= n && name.compare(name.size() - n, n, end) == 0;
    };
    const bool mono_term = name.rfind("vt", 0) == 0 || ends_with("-mono") || ends_with("-m");
    const std::string colour_term = colorterm ? colorterm : "";
    if (asked != TerminalColours::automatic) *colours = asked;
    else if ((no_color && *no_color) || mono_term) *colours = TerminalColours::mono;
    else if (colour_term == "truecolor" || colour_term == "24bit") *colours = TerminalColours::true_colour;
    else *colours = TerminalColours::palette_256;
    return true;
}

// Mono: a cell's two pixels as one brightness, 0..9 on this ramp.
constexpr char shade_ramp[] = " .:-=+*#%@";

uint32_t CellWriter::colour_code(uint32_t rgb) const {
    switch (colours_) {
        case TerminalColours::true_colour: return rgb;
        case TerminalColours::palette_256: return nearest_256_colour(rgb);
        case TerminalColours::mono:
        case TerminalColours::automatic: break;
    }
    const uint32_t luma = (((rgb >> 16) & 0xFF) * 299 + ((rgb >> 8) & 0xFF) * 587 + (rgb & 0xFF) * 114) / 1000;
    return luma;
}

void CellWriter::set_colour(bool foreground, uint32_t code, std::string* out) {
    uint32_t& current = foreground ? foreground_ : background_;
    if (current == code) return;
    current = code;
    out->append(foreground ? "\x1b[38;" : "\x1b[48;");
    if (colours_ == TerminalColours::true_colour) {
        out->append("2;");
        append_number(out, code >> 16);
        out->push_back(';');
        append_number(out, (code >> 8) & 0xFF);
        out->push_back(';');
        append_number(out, code & 0xFF);
    } else {
        out->append("5;");
        append_number(out, code);
    }
    out->push_back('m');
}

void CellWriter::reset(const TerminalLayout& layout) {
    layout_ = layout;
    previous_.assign(static_cast<size_t>(layout.width) * (layout.height / 2), unknown_cell);
    previous_codes_ = previous_;
    foreground_ = background_ = UINT32_MAX;
}

void CellWriter::write(const std::vector<TerminalCell>& cells, std::string* out) {
    write(cells, RowBand{0, layout_.height / 2}, ColumnSpan{0, layout_.width}, out);
}

void CellWriter::write(const std::vector<TerminalCell>& cells, RowBand rows, ColumnSpan columns, std::string* out) {
    const int width = layout_.width;
    int cursor_row = -1, cursor_column = -1;
    for (int r = rows.first; r < rows.end; ++r) {
        for (int c = columns.left; c < columns.right; ++c) {
            const size_t i = static_cast<size_t>(r) * width + c;
            if (cells[i] == previous_[i]) continue;
            previous_[i] = cells[i];
            // A change the terminal's colours cannot show is not sent.
            const uint32_t upper = colour_code(cells[i].upper), lower = colour_code(cells[i].lower);
            if (previous_codes_[i] == TerminalCell{upper, lower}) continue;
            previous_codes_[i] = TerminalCell{upper, lower};
            const int row = layout_.top + r, column = layout_.left + c;
            if (row == cursor_row && column > cursor_column && cursor_column >= 0) {
                out->append("\x1b[");  // forward along the row
                if (column - cursor_column > 1) append_number(out, static_cast<uint32_t>(column - cursor_column));
                out->push_back('C');
            } else if (row != cursor_row || column != cursor_column) {
                out->append("\x1b[");
                append_number(out, static_cast<uint32_t>(row + 1));
                out->push_back(';');
                append_number(out, static_cast<uint32_t>(column + 1));
                out->push_back('H');
            }
            if (colours_ == TerminalColours::mono) {
                out->push_back(shade_ramp[((upper + lower) * 10 / 2) / 256]);
            } else if (upper == lower && foreground_ == upper) {
                out->append("\xe2\x96\x88");  // full block
            } else if (upper == lower) {
                set_colour(false, lower, out);
                out->push_back(' ');
            } else if ((foreground_ == lower) + (background_ == upper) > (foreground_ == upper) + (background_ == lower)) {
                // The colours set already fit the lower half block better.
                set_colour(true, lower, out);
                set_colour(false, upper, out);
                out->append("\xe2\x96\x84");  // lower half block
            } else {
                set_colour(true, upper, out);
                set_colour(false, lower, out);
                out->append("\xe2\x96\x80");  // upper half block
            }
            cursor_row = row;
            // After the last column the cursor waits to wrap: place it anew.
            cursor_column = column + 1 < layout_.columns ? column + 1 : -1;
        }
    }
}

namespace {

// The scan code for the final byte of a CSI or SS3 sequence, or for its
// number before "~"; 0 when the key is not one of them.
uint8_t scan_code_of(uint8_t final_byte, int number) {
    switch (final_byte) {
        case 'A': return 0x48;
        case 'B': return 0x50;
        case 'C': return 0x4D;
        case 'D': return 0x4B;
        case 'H': return 0x47;
        case 'F': return 0x4F;
        case 'P': return 0x3B;
        case 'Q': return 0x3C;
        case 'R': return 0x3D;
        case 'S': return 0x3E;
        default: break;
    }
    if (final_byte != '~') return 0;
    switch (number) {
        case 1:
        case 7: return 0x47;
        case 2: return 0x52;
        case 3: return 0x53;
        case 4:
        case 8: return 0x4F;
        case 5: return 0x49;
        case 6: return 0x51;
        case 11: return 0x3B;
        case 12: return 0x3C;
        case 13: return 0x3D;
        case 14: return 0x3E;
        case 15: return 0x3F;
        case 17: return 0x40;
        case 18: return 0x41;
        case 19: return 0x42;
        case 20: return 0x43;
        case 21: return 0x44;
        case 23: return 0x85;
        case 24: return 0x86;
        default: return 0;
    }
}

}  // namespace

void decode_terminal_keys(const uint8_t* bytes, size_t count, std::string* keys, std::vector<HostKey>* host_keys) {
    size_t i = 0;
    while (i < count) {
        const uint8_t c = bytes[i];
        if (c == 0x1B && i + 1 < count && bytes[i + 1] == '\r') {
            host_keys->push_back(HostKey::fullscreen);  // Alt+Enter
            i += 2;
            continue;
        }
        if (c == 0x1B && i + 1 < count && (bytes[i + 1] == '[' || bytes[i + 1] == 'O')) {
            // A key sequence: its number, then after ';' the modifiers as
            // 1 + (1 shift, 2 alt, 4 ctrl), then a final byte.
            size_t j = i + 2;
            int number = 0, modifiers = 0, field = 0;
            while (j < count && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) {
                int& value = field == 0 ? number : modifiers;
                if (bytes[j] == ';') ++field;
                else if (field < 2 && value < 1000) value = value * 10 + (bytes[j] - '0');
                ++j;
            }
            if (j < count) {
                const bool ctrl = modifiers > 0 && ((modifiers - 1) & 4);
                const uint8_t scan = scan_code_of(bytes[j], number);
                if (scan == 0x85) {
                    host_keys->push_back(HostKey::fullscreen);  // F11
                } else if (scan == 0x3F && ctrl) {
                    host_keys->push_back(HostKey::screenshot);  // Ctrl+F5
                } else if (scan) {
                    keys->push_back('\0');
                    keys->push_back(static_cast<char>(scan));
                } else {
                    keys->push_back('\x1b');  // a key all the same
                }
                i = j + 1;
                continue;
            }
        }
        if (c == 0x00) {
            // Ctrl+Space or Ctrl+@: the PC keyboard gives it as an extended
            // key (Ctrl+2), so a lone 0 never leaves a reader waiting for a
            // scan code.
            keys->push_back('\0');
            keys->push_back('\x03');
        } else if (c == 0x7F) {
            keys->push_back('\b');
        } else if (c >= 0xC0) {
            keys->push_back('?');  // a character beyond ASCII: a key, whatever it is
        } else if (c < 0x80) {
            keys->push_back(static_cast<char>(c));
        }
        ++i;
    }
}

}  // namespace host
