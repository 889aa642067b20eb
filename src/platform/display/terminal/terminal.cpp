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

namespace {

// Narrows from..to to the columns in which rows a and b differ, eight at a
// time and then to the pixel; empty when they are alike.
void narrow_to_differences(const uint8_t* a, const uint8_t* b, int* from, int* to) {
    const auto same8 = [](const uint8_t* p, const uint8_t* q) { return std::memcmp(p, q, 8) == 0; };
    int x = *from, end = *to;
    while (x + 8 <= end && same8(a + x, b + x)) x += 8;
    while (x < end && a[x] == b[x]) ++x;
    while (end - 8 >= x && same8(a + end - 8, b + end - 8)) end -= 8;
    while (end > x && a[end - 1] == b[end - 1]) --end;
    *from = x, *to = end;
}

}  // namespace

void IndexCopy::take(const Picture& picture, std::vector<ColumnSpan>* changed) {
    const int width = picture.width, height = picture.height;
    changed->resize(static_cast<size_t>(height), ColumnSpan{width, 0});
    const bool new_size = width != width_ || height != height_;
    if (new_size) {
        width_ = width, height_ = height;
        pixels_.assign(static_cast<size_t>(width) * height, 0);
        same_.assign(static_cast<size_t>(height) * 2, 0);
        near_.assign(static_cast<size_t>(height), Near{});
        whole_[0] = whole_[1] = 0;
    }
    const auto known = [](const uint64_t names[2], uint64_t stamp) {
        return stamp && (stamp == names[0] || stamp == names[1]);
    };
    if (known(whole_, picture.stamp)) return;
    // A picture that was one kept differs from it only in the rows it lists.
    const bool listed = known(whole_, picture.was);
    const int count = listed ? picture.changed_count : height;
    bool any = false;
    for (int i = 0; i < count; ++i) {
        const int y = listed ? picture.changed[i] : i;
        uint64_t* same = &same_[static_cast<size_t>(y) * 2];
        const uint64_t stamp = picture.row_stamps[y], was = picture.row_was[y];
        if (known(same, stamp)) continue;
        const uint8_t* in = &picture.pixels[static_cast<size_t>(y) * width];
        uint8_t* kept = &pixels_[static_cast<size_t>(y) * width];
        int from = 0, to = width;
        if (new_size) {
            std::memcpy(kept, in, static_cast<size_t>(width));
        } else {
            // What this row was is known against what is kept: it can differ
            // only in the span it changed in, and in the span where what it
            // was differed from what is kept.
            Near& near = near_[y];
            if (known(same, was)) {
                from = picture.row_from[y], to = picture.row_to[y];
            } else if (was && was == near.stamp) {
                from = std::min<int>(picture.row_from[y], near.span.left);
                to = std::max<int>(picture.row_to[y], near.span.right);
            }
            narrow_to_differences(in, kept, &from, &to);
            if (from >= to) {
                if (stamp) same[1] = same[0], same[0] = stamp;  // these pixels too
                continue;
            }
            std::memcpy(kept + from, in + from, static_cast<size_t>(to - from));
            // Page flipping brings that row back next: it is apart only here.
            near = Near{same[0], ColumnSpan{from, to}};
        }
        same[0] = stamp, same[1] = 0;
        any = true;
        ColumnSpan& span = (*changed)[y];
        span = ColumnSpan{std::min(span.left, from), std::max(span.right, to)};
    }
    if (any) whole_[0] = whole_[1] = 0;
    if (picture.stamp) whole_[1] = whole_[0], whole_[0] = picture.stamp;
}

// Source pixel s covers [s * target, (s + 1) * target) and target pixel t
// covers [t * source, (t + 1) * source): the overlaps are whole numbers and
// the weights of one target pixel add up to the source size.
void AreaScaler::build_axis(Axis* axis, int source_size, int target_size) {
    axis->source_size = source_size, axis->target_size = target_size;
    std::vector<std::pair<int, int>> spans;  // per target pixel: its source pixels
    for (int t = 0; t < target_size; ++t) {
        const int64_t begin = static_cast<int64_t>(t) * source_size, end = begin + source_size;
        const int first = static_cast<int>(begin / target_size);
        spans.emplace_back(first, static_cast<int>((end + target_size - 1) / target_size));
    }
    axis->taps = 0;
    for (auto [first, end] : spans) axis->taps = std::max(axis->taps, end - first);
    axis->start.assign(static_cast<size_t>(target_size), 0);
    axis->weights.assign(static_cast<size_t>(target_size) * axis->taps, 0);
    axis->lowest.assign(static_cast<size_t>(source_size), target_size);
    axis->highest.assign(static_cast<size_t>(source_size), 0);
    for (int t = 0; t < target_size; ++t) {
        const auto [first, end] = spans[t];
        // Near the end, the source pixels read start early enough to stay inside.
        const int start = std::min(first, source_size - axis->taps);
        axis->start[t] = start;
        const int64_t begin = static_cast<int64_t>(t) * source_size;
        for (int s = first; s < end; ++s) {
            const int64_t from = std::max<int64_t>(begin, static_cast<int64_t>(s) * target_size);
            const int64_t to = std::min<int64_t>(begin + source_size, static_cast<int64_t>(s + 1) * target_size);
            axis->weights[static_cast<size_t>(t) * axis->taps + (s - start)] = static_cast<uint32_t>(to - from);
            axis->lowest[s] = std::min(axis->lowest[s], t);
            axis->highest[s] = t;
        }
    }
}

void AreaScaler::resize(int source_width, int source_height, int target_width, int target_height) {
    build_axis(&columns_, source_width, target_width);
    build_axis(&rows_, source_height, target_height);
    due_.assign(static_cast<size_t>(target_height), ColumnSpan{target_width, 0});
    done_ = due_;
    totals_.assign(static_cast<size_t>(target_width) * 3, 0);
    row_sums_.assign(static_cast<size_t>(target_width), 0);
    summed_row_ = -1;
    pixels_.assign(static_cast<size_t>(target_width) * target_height, 0);
}

void AreaScaler::set_palette(const uint32_t rgb[256]) {
    for (int i = 0; i < 256; ++i) {
        const uint64_t c = rgb[i];
        lanes_[i] = (c >> 16 & 0xFF) << 42 | (c >> 8 & 0xFF) << 21 | (c & 0xFF);
    }
}

void AreaScaler::take_row(int y, int from, int to) {
    if (from >= to) return;
    const int first = columns_.lowest[from], end = columns_.highest[to - 1] + 1;
    for (int ty = rows_.lowest[y]; ty <= rows_.highest[y]; ++ty) {
        ColumnSpan& due = due_[ty];
        due = ColumnSpan{std::min(due.left, first), std::max(due.right, end)};
    }
}

// The sums of source row indices over the target columns left..right-1,
// all three channels in one product a tap, into row_sums_. taps is the
// axis's, or 0 for any number of them.
template <int taps>
void AreaScaler::sum_row(const uint8_t* indices, int left, int right) {
    const int count = taps ? taps : columns_.taps;
    uint64_t* const sums = row_sums_.data();
    for (int t = left; t < right; ++t) {
        const uint8_t* in = indices + columns_.start[t];
        const uint32_t* w = &columns_.weights[static_cast<size_t>(t) * count];
        uint64_t sum = 0;
        for (int k = 0; k < count; ++k) sum += w[k] * lanes_[in[k]];
        sums[t] = sum;
    }
}

// Adds weight times the sums of source row y over target columns
// left..right-1 to the three planes of totals_, or puts them there for the
// first row of a target row. A source row that two target rows share is
// summed once, for the first, and kept for the second.
void AreaScaler::add_row(const uint8_t* indices, int y, uint32_t weight, int left, int right, bool first) {
    if (y != summed_row_ || left < summed_.left || right > summed_.right) {
        const uint8_t* row = indices + static_cast<size_t>(y) * columns_.source_size;
        switch (columns_.taps) {
            case 2: sum_row<2>(row, left, right); break;
            case 3: sum_row<3>(row, left, right); break;
            case 4: sum_row<4>(row, left, right); break;
            case 5: sum_row<5>(row, left, right); break;
            case 6: sum_row<6>(row, left, right); break;
            default: sum_row<0>(row, left, right); break;
        }
        summed_row_ = y, summed_ = ColumnSpan{left, right};
    }
    const int width = columns_.target_size;
    const uint64_t* const sums = row_sums_.data();
    uint32_t* const red = totals_.data();
    uint32_t* const green = red + width;
    uint32_t* const blue = green + width;
    if (first) {
        for (int t = left; t < right; ++t) {
            red[t] = weight * static_cast<uint32_t>(sums[t] >> 42);
            green[t] = weight * (static_cast<uint32_t>(sums[t] >> 21) & 0x1FFFFF);
            blue[t] = weight * (static_cast<uint32_t>(sums[t]) & 0x1FFFFF);
        }
        return;
    }
    for (int t = left; t < right; ++t) {
        red[t] += weight * static_cast<uint32_t>(sums[t] >> 42);
        green[t] += weight * (static_cast<uint32_t>(sums[t] >> 21) & 0x1FFFFF);
        blue[t] += weight * (static_cast<uint32_t>(sums[t]) & 0x1FFFFF);
    }
}

const std::vector<ColumnSpan>& AreaScaler::finish(const uint8_t* indices) {
    const int width = columns_.target_size;
    // Each channel sum is at most 255 x width x height: 32 bits hold it for
    // any picture the adapter can show.
    const uint32_t total = static_cast<uint32_t>(columns_.source_size) * static_cast<uint32_t>(rows_.source_size);
    // The rounded mean, sum / total, as a product: exact while sum * total
    // stays below 2^47, and a sum is under 256 x total, total under 2^19.
    const uint64_t inverse = ((uint64_t{1} << 47) + total - 1) / total;
    const auto mean = [inverse, half = total / 2](uint32_t sum) {
        return static_cast<uint32_t>((uint64_t{sum} + half) * inverse >> 47);
    };
    uint32_t* const red = totals_.data();
    uint32_t* const green = red + width;
    uint32_t* const blue = green + width;
    summed_row_ = -1;  // the source may have changed since
    for (int ty = 0; ty < rows_.target_size; ++ty) {
        const ColumnSpan span = due_[ty];
        done_[ty] = span;
        if (span.left >= span.right) continue;
        due_[ty] = ColumnSpan{width, 0};
        const uint32_t* w = &rows_.weights[static_cast<size_t>(ty) * rows_.taps];
        bool first = true;
        for (int k = 0; k < rows_.taps; ++k) {
            if (!w[k]) continue;
            add_row(indices, rows_.start[ty] + k, w[k], span.left, span.right, first);
            first = false;
        }
        uint32_t* out = &pixels_[static_cast<size_t>(ty) * width];
        for (int x = span.left; x < span.right; ++x) out[x] = mean(red[x]) << 16 | mean(green[x]) << 8 | mean(blue[x]);
    }
    return done_;
}

namespace {

// The writer puts each cell's bytes in a buffer of its own and appends them
// at once: a call per cell, not one per byte.
char* put(char* out, const char* text, int size) {
    std::memcpy(out, text, static_cast<size_t>(size));
    return out + size;
}

char* put_number(char* out, uint32_t value) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    while (n) *out++ = digits[--n];
    return out;
}

}  // namespace

namespace {

// Per channel value: the nearest level of the cube's six (the first of two
// as near), and the square of its distance.
struct CubeLevels {
    uint8_t level[256];
    uint16_t error[256];
};

constexpr CubeLevels make_cube_levels() {
    constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
    CubeLevels table{};
    for (int c = 0; c < 256; ++c) {
        int best = 0;
        for (int l = 1; l < 6; ++l) {
            const int d = levels[l] - c, best_d = levels[best] - c;
            if ((d < 0 ? -d : d) < (best_d < 0 ? -best_d : best_d)) best = l;
        }
        table.level[c] = static_cast<uint8_t>(best);
        table.error[c] = static_cast<uint16_t>((levels[best] - c) * (levels[best] - c));
    }
    return table;
}

constexpr CubeLevels cube_levels = make_cube_levels();

}  // namespace

uint8_t nearest_256_colour(uint32_t rgb) {
    const int c[3] = {static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                      static_cast<int>(rgb & 0xFF)};
    const int cube_error = cube_levels.error[c[0]] + cube_levels.error[c[1]] + cube_levels.error[c[2]];
    // The grey ramp: 232 + k is 8 + 10 k.
    const int mean = (c[0] + c[1] + c[2]) / 3;
    const int k = std::clamp((mean - 3) / 10, 0, 23);
    const int grey = 8 + 10 * k;
    int grey_error = 0;
    for (int v : c) grey_error += (grey - v) * (grey - v);
    if (grey_error < cube_error) return static_cast<uint8_t>(232 + k);
    return static_cast<uint8_t>(16 + 36 * cube_levels.level[c[0]] + 6 * cube_levels.level[c[1]] +
                                cube_levels.level[c[2]]);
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

uint32_t CellWriter::colour_code(uint32_t rgb) {
    switch (colours_) {
        case TerminalColours::true_colour: return rgb;
        case TerminalColours::palette_256: {
            // The same few colours come back cell after cell: the floor, the
            // sky, the faces of the die.
            uint64_t& known = nearest_known_[(rgb * 0x9E3779B1u) >> 24];
            if ((known >> 8) != (uint64_t{1} << 24 | rgb)) known = (uint64_t{1} << 24 | rgb) << 8 | nearest_256_colour(rgb);
            return static_cast<uint32_t>(known & 0xFF);
        }
        case TerminalColours::mono:
        case TerminalColours::automatic: break;
    }
    const uint32_t luma = (((rgb >> 16) & 0xFF) * 299 + ((rgb >> 8) & 0xFF) * 587 + (rgb & 0xFF) * 114) / 1000;
    return luma;
}

char* CellWriter::put_colour(bool foreground, uint32_t code, char* out) const {
    out = put(out, foreground ? "38;" : "48;", 3);
    if (colours_ == TerminalColours::true_colour) {
        out = put(out, "2;", 2);
        out = put_number(out, code >> 16);
        *out++ = ';';
        out = put_number(out, (code >> 8) & 0xFF);
        *out++ = ';';
        return put_number(out, code & 0xFF);
    }
    out = put(out, "5;", 2);
    return put_number(out, code);
}

// Both colours in one sequence where both change.
char* CellWriter::set_colours(uint32_t foreground, uint32_t background, char* out) {
    const bool new_foreground = foreground != foreground_, new_background = background != background_;
    if (!new_foreground && !new_background) return out;
    out = put(out, "\x1b[", 2);
    if (new_foreground) out = put_colour(true, foreground, out);
    if (new_foreground && new_background) *out++ = ';';
    if (new_background) out = put_colour(false, background, out);
    *out++ = 'm';
    foreground_ = foreground, background_ = background;
    return out;
}

CellWriter::Glyph CellWriter::glyph_as_set(TerminalCell codes) const {
    if (codes == unknown_cell) return Glyph{nullptr, 0};
    if (colours_ == TerminalColours::mono) return Glyph{&shade_ramp[((codes.upper + codes.lower) * 10 / 2) / 256], 1};
    if (codes.upper == codes.lower && background_ == codes.upper) return Glyph{" ", 1};
    if (codes.upper == codes.lower && foreground_ == codes.upper) return Glyph{"\xe2\x96\x88", 3};  // full block
    if (codes.upper != codes.lower && foreground_ == codes.upper && background_ == codes.lower)
        return Glyph{"\xe2\x96\x80", 3};  // upper half block
    if (codes.upper != codes.lower && foreground_ == codes.lower && background_ == codes.upper)
        return Glyph{"\xe2\x96\x84", 3};  // lower half block
    return Glyph{nullptr, 0};
}

void CellWriter::reset(const TerminalLayout& layout) {
    layout_ = layout;
    previous_codes_.assign(static_cast<size_t>(layout.width) * (layout.height / 2), unknown_cell);
    foreground_ = background_ = UINT32_MAX;
}

void CellWriter::write(const uint32_t* pixels, const std::vector<ColumnSpan>& spans, std::string* out) {
    const int width = layout_.width;
    int cursor_row = -1, cursor_column = -1;
    for (int r = 0; r < static_cast<int>(spans.size()); ++r) {
        const uint32_t* above = pixels + static_cast<size_t>(2 * r) * width;
        const uint32_t* below = above + width;
        for (int c = spans[r].left; c < spans[r].right; ++c) {
            const size_t i = static_cast<size_t>(r) * width + c;
            // A change the terminal's colours cannot show is not sent.
            const uint32_t upper = colour_code(above[c]), lower = colour_code(below[c]);
            if (previous_codes_[i] == TerminalCell{upper, lower}) continue;
            previous_codes_[i] = TerminalCell{upper, lower};
            const int row = layout_.top + r, column = layout_.left + c;
            // At most: a gap of fewer than six bytes drawn again or a cursor
            // placement, two colours of 16 bytes in one sequence, a glyph.
            char bytes[64];
            char* end = bytes;
            if (row == cursor_row && column > cursor_column && cursor_column >= 0) {
                // Forward along the row, or the cells in between drawn again
                // as they are where that is shorter.
                const int gap = column - cursor_column;
                const int step = gap == 1 ? 3 : gap < 10 ? 4 : gap < 100 ? 5 : 6;
                int redraw = 0;
                for (int g = gap; g > 0 && redraw < step; --g) {
                    const Glyph glyph = glyph_as_set(previous_codes_[i - g]);
                    redraw += glyph.size ? glyph.size : step;
                }
                if (redraw < step) {
                    for (int g = gap; g > 0; --g) {
                        const Glyph glyph = glyph_as_set(previous_codes_[i - g]);
                        end = put(end, glyph.bytes, glyph.size);
                    }
                } else {
                    end = put(end, "\x1b[", 2);
                    if (gap > 1) end = put_number(end, static_cast<uint32_t>(gap));
                    *end++ = 'C';
                }
            } else if (row != cursor_row || column != cursor_column) {
                end = put(end, "\x1b[", 2);
                end = put_number(end, static_cast<uint32_t>(row + 1));
                *end++ = ';';
                end = put_number(end, static_cast<uint32_t>(column + 1));
                *end++ = 'H';
            }
            if (const Glyph glyph = glyph_as_set(TerminalCell{upper, lower}); glyph.size) {
                end = put(end, glyph.bytes, glyph.size);
            } else if (upper == lower) {
                end = set_colours(foreground_, lower, end);
                *end++ = ' ';
            } else if ((foreground_ == lower) + (background_ == upper) > (foreground_ == upper) + (background_ == lower)) {
                // The colours set already fit the lower half block better.
                end = set_colours(lower, upper, end);
                end = put(end, "\xe2\x96\x84", 3);  // lower half block
            } else {
                end = set_colours(upper, lower, end);
                end = put(end, "\xe2\x96\x80", 3);  // upper half block
            }
            out->append(bytes, static_cast<size_t>(end - bytes));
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
