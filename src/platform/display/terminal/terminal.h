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

// Box-filter reduction of a 32-bit image: each target pixel is the average
// of the source area it covers, partly covered pixels by their share.
class AreaScaler {
public:
    void scale(const uint32_t* source, int source_width, int source_height, uint32_t* target, int target_width,
               int target_height);
    // The same, for a source that changed only in rows x columns since the
    // last scale to this target: only the target pixels that cover some of
    // it are computed again. Returns the target rows whose pixels were, and
    // sets columns to their target columns.
    RowBand scale_changes(const uint32_t* source, int source_width, int source_height, uint32_t* target, int target_width,
                       int target_height, RowBand rows, ColumnSpan* columns);

private:
    struct Tap {
        int source;
        uint32_t weight;
    };
    struct Axis {
        int source_size = 0, target_size = 0;
        std::vector<int> first;  // per target pixel: its first tap; one more at the end
        std::vector<Tap> taps;
    };
    static void build_axis(Axis* axis, int source_size, int target_size);
    // The target pixels whose source pixels reach into first..end-1.
    static RowBand covering(const Axis& axis, int first, int end);
    void scale_part(const uint32_t* source, int source_width, uint32_t* target, int target_width, RowBand rows,
                    RowBand columns);
    template <typename Sum>
    void scale_part(const uint32_t* source, int source_width, uint32_t* target, int target_width, RowBand rows,
                    RowBand columns, std::vector<Sum>* sums);

    Axis columns_, rows_;
    // A target row's weighted sums of source rows, a plane a channel: in 16
    // bits where they fit (a source of up to 257 rows), else in 32.
    std::vector<uint16_t> narrow_sums_;
    std::vector<uint32_t> wide_sums_;
};

// Turns what the terminal shows (previous) into cells, rewriting only the
// cells whose colours, as the terminal takes them, differ, and appends the
// escape sequences to out: the colours already set are kept where the upper
// or the lower half block can use them, and the cursor moves forward along
// a row over cells that stay. Cells are 0xRRGGBB pairs, upper then lower
// pixel; previous is updated.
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
    void write(const std::vector<TerminalCell>& cells, std::string* out);
    // The same where only cell rows x columns can have changed.
    void write(const std::vector<TerminalCell>& cells, RowBand rows, ColumnSpan columns, std::string* out);
    // Something else set the terminal's colours.
    void forget_colours() { foreground_ = background_ = UINT32_MAX; }
    const TerminalLayout& layout() const { return layout_; }

private:
    uint32_t colour_code(uint32_t rgb) const;
    void set_colour(bool foreground, uint32_t code, std::string* out);

    TerminalColours colours_;
    TerminalLayout layout_{};
    std::vector<TerminalCell> previous_;        // what was last asked for, as given
    std::vector<TerminalCell> previous_codes_;  // the same in the terminal's colour codes
    uint32_t foreground_ = UINT32_MAX, background_ = UINT32_MAX;  // UINT32_MAX: unknown
};

// The colour of the 256-colour palette (6 x 6 x 6 cube, grey ramp) nearest rgb.
uint8_t nearest_256_colour(uint32_t rgb);

// Keys as read from a terminal in raw mode, as the PC keyboard would give
// them: bytes, and 0 followed by the scan code for the extended keys. The
// host's keys the terminal can send (Alt+Enter, F11, Ctrl+F5) go to
// host_keys instead.
void decode_terminal_keys(const uint8_t* bytes, size_t count, std::string* keys, std::vector<HostKey>* host_keys);

}  // namespace host
