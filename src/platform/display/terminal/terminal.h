// The picture in a terminal: two pixel rows per character cell with the
// upper-half block, the upper pixel in the foreground colour and the lower
// one in the background colour. These are the parts that do not touch the
// terminal itself, so that they can be tested.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "emu/adapter.h"
#include "emu/picture.h"
#include "platform/display/host_keys.h"
#include "platform/display/picture_rgba.h"
#include "platform/display/table.h"

namespace host {

// Where the picture goes in a terminal of columns x rows cells.
struct TerminalLayout {
    int columns, rows;  // the terminal
    int width, height;  // the scaled picture in pixels; height is even
    int left, top;      // its first cell, counted from 0
};

// The picture scaled down to fit, its aspect kept (pixels of a half-block
// cell are taken as square), never scaled up, centred.
TerminalLayout terminal_layout(int columns, int rows, int picture_width, int picture_height);

// The indices of the pictures given, kept row by row, and which columns of
// each row changed. A picture or a row whose stamp names pixels already kept
// costs nothing, a row whose history is known against what is kept is
// compared only where it can differ, and a row of unknown history whole.
class IndexCopy {
public:
    // Brings the copy up to picture and widens changed[y] (one span a row,
    // resized to the picture's height) to cover the columns of row y that
    // differed. A new size takes every row whole.
    void take(const Picture& picture, std::vector<ColumnSpan>* changed);
    const uint8_t* row(int y) const { return &pixels_[static_cast<size_t>(y) * width_]; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> pixels_;
    // Per row: up to two stamps (0: none) known to name the pixels kept, as
    // a page-flipping program shows the same row from two pages; and apart
    // from them, as only rows that changed look at it, one stamp whose
    // pixels differ from those kept only in its span.
    std::vector<uint64_t> same_;  // two a row
    struct Near {
        uint64_t stamp = 0;
        ColumnSpan span{0, 0};
    };
    std::vector<Near> near_;
    uint64_t whole_[2] = {0, 0};  // the same for the picture as a whole
};

// Box-filter reduction of an indexed image seen through a palette: each
// target pixel is the average of the source area it covers, partly covered
// pixels by their share. Only the target pixels over the source columns
// said to have changed are computed again, straight from the source.
class AreaScaler {
public:
    // A new size forgets every row: take them all before the next finish.
    void resize(int source_width, int source_height, int target_width, int target_height);
    // The colours of the indices as 0xRRGGBB, for the pixels computed from
    // now on: take every row again to have them all.
    void set_palette(const uint32_t rgb[256]);
    // Source row y differs from what was scaled before only in columns
    // from..to-1.
    void take_row(int y, int from, int to);
    // Computes the target pixels over the rows taken since the last finish
    // from the source as it is now, indices of source_width a row. Returns,
    // for each target row, the columns computed (empty spans where none was).
    const std::vector<ColumnSpan>& finish(const uint8_t* indices);
    // target_width x target_height, 0xRRGGBB.
    const uint32_t* pixels() const { return pixels_.data(); }

private:
    // Every target pixel reads the same number of source pixels, the most
    // any of them covers, its own first among them and the rest of weight
    // 0: loops of one length, which the processor does not guess wrong.
    struct Axis {
        int source_size = 0, target_size = 0, taps = 0;
        std::vector<int> start;          // per target pixel: the first source pixel it reads
        std::vector<uint32_t> weights;   // per target pixel: taps weights
        std::vector<int> lowest, highest;  // per source pixel: the target pixels it reaches
    };
    static void build_axis(Axis* axis, int source_size, int target_size);
    template <int taps>
    void sum_row(const uint8_t* indices, int left, int right);
    void add_row(const uint8_t* indices, int y, uint32_t weight, int left, int right, bool first);

    Axis columns_, rows_;
    // A palette entry as three lanes of 21 bits, red highest: a row's sums
    // for a target column (at most 255 x the source width) stay in their lane.
    uint64_t lanes_[256] = {};
    std::vector<ColumnSpan> due_, done_;  // per target row
    std::vector<uint64_t> row_sums_;      // lanes as above, of source row summed_row_ over summed_
    int summed_row_ = -1;
    ColumnSpan summed_{0, 0};
    std::vector<uint32_t> totals_;        // three planes for one target row
    std::vector<uint32_t> pixels_;
};

// Turns a picture into cells of two pixels, upper and lower, rewriting only
// the cells whose colours, as the terminal takes them, differ from what it
// shows, and appends the escape sequences to out: the colours already set
// are kept where the upper or the lower half block can use them, and the
// cursor moves forward along a row over cells that stay. A cell here is the
// colours of its two pixels, upper then lower.
struct TerminalCell {
    uint32_t upper, lower;
    bool operator==(const TerminalCell&) const = default;
};
constexpr TerminalCell unknown_cell{0xFF000000u, 0xFF000000u};

// The colours for a terminal as its environment describes it (nullptr for
// a variable that is not set), unless asked for some: TERM unset or dumb
// cannot place the cursor (false, with the reason); NO_COLOR or a
// monochrome TERM (vt100, ...-mono, ...-m) gives mono; COLORTERM
// truecolor or 24bit gives 24-bit colour; anything else 256 colours.
bool choose_terminal_colours(const char* term, const char* colorterm, const char* no_color, TerminalColours asked,
                             TerminalColours* colours, std::string* error);

class CellWriter {
public:
    explicit CellWriter(TerminalColours colours) : colours_(colours) {}
    // Forget what the terminal shows: after a clear, or a resize.
    void reset(const TerminalLayout& layout);
    // The picture is layout().width x layout().height pixels, 0xRRGGBB;
    // only the columns spans[r] of each cell row r can have changed.
    void write(const uint32_t* pixels, const std::vector<ColumnSpan>& spans, std::string* out);
    // Something else set the terminal's colours.
    void forget_colours() { foreground_ = background_ = UINT32_MAX; }
    const TerminalLayout& layout() const { return layout_; }

private:
    uint32_t colour_code(uint32_t rgb);
    // The character that shows a cell of these colour codes in the colours
    // set now, without setting any: a shade, a space, a full or a half
    // block; size 0 where there is none.
    struct Glyph {
        const char* bytes;
        int size;
    };
    Glyph glyph_as_set(TerminalCell codes) const;
    char* put_colour(bool foreground, uint32_t code, char* out) const;
    char* set_colours(uint32_t foreground, uint32_t background, char* out);

    TerminalColours colours_;
    TerminalLayout layout_{};
    std::vector<TerminalCell> previous_codes_;  // what was last sent, in the terminal's colour codes
    uint32_t foreground_ = UINT32_MAX, background_ = UINT32_MAX;  // UINT32_MAX: unknown
    // Colours met lately and their nearest of the 256, by a hash of the
    // colour: 1 << 32 | colour << 8 | code, or 0.
    uint64_t nearest_known_[256] = {};
};

// The colour of the 256-colour palette (6 x 6 x 6 cube, grey ramp) nearest rgb.
uint8_t nearest_256_colour(uint32_t rgb);

// Keys as read from a terminal in raw mode, as the PC keyboard would give
// them: bytes, and 0 followed by the scan code for the extended keys. The
// host's keys the terminal can send (Alt+Enter, F11, Ctrl+F5) go to
// host_keys instead.
void decode_terminal_keys(const uint8_t* bytes, size_t count, std::string* keys, std::vector<HostKey>* host_keys);

}  // namespace host
