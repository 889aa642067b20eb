/*
 * Builds the study picture in memory, pixel by pixel, through a clipped canvas that writes
 * straight into the caller's buffer. A frame enters through compose: on a refresh it first has the
 * view copy the program's figures, overlay shapes and DAC write counts, and then render paints
 * from those copies. A repaint without a refresh therefore shows the same text and boxes again.
 * The page panel is the exception, since it reads the adapter's memory and start address at the
 * moment of painting. Later drawing covers earlier drawing, so the background comes first and the
 * overlay follows the picture.
 */
#include "platform/study/study_view.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

#include "app/director.h"
#include "emu/machine.h"
#include "platform/study/study_phase.h"
#include "scene/die.h"
#include "scene/frame.h"
#include "scene/model.h"
#include "vga/draw.h"
#include "vga/mode.h"

namespace host {

namespace {

// Colours of the panels, 0xAARRGGBB.
constexpr uint32_t background = 0xFF181C22, text_colour = 0xFFD8DCE0, dim_text = 0xFF8C939C;
constexpr uint32_t shown_mark = 0xFF3CD250, drawn_mark = 0xFFFF9A2E, label_mark = 0xFF7C9CFF;
constexpr uint32_t flash_colour = 0xFFFFFFFF;
constexpr uint32_t die_box_colour = 0xFFFF9A2E, shadow_box_colour = 0xFF38C8FF;
constexpr uint32_t label_box_colour = 0xFFFFE040, contact_colour = 0xFFFF3C3C, face_colour = 0xFFFFFFFF;

constexpr int picture_w = 320, picture_h = 240;
constexpr int line_step = 10;              // text rows
constexpr int panel_x = 328;               // the right-hand column
constexpr int thumb_w = 80, thumb_h = 60;  // a page at a quarter
constexpr int thumb_step = 84;
constexpr int thumb_y = 12;
// A cell is a 6-pixel swatch plus one gap column and row at its left and top; the role outlines
// run in those gaps.
constexpr int dac_x = panel_x, dac_y = 112, cell = 7;
constexpr int legend_x = dac_x + 16 * cell + 8;
// Counted in refreshes, not in time, so a mark holds still while the machine is paused.
constexpr int flash_refreshes = 12;  // how long an entry written stays marked

// CRTC addresses, each covering four pixels: a 320 x 240 page takes 80 * 240 = 19200 = 0x4B00 of
// them, so the pages lie end to end.
constexpr uint16_t page_start[3] = {0x0000, 0x4B00, 0x9600};
// The label rectangle, widened to whole groups of four columns.
constexpr int label_left = dieroll::label_left & ~3, label_right = dieroll::label_right | 3;
constexpr int ramp_shades = 64;  // the face and pip ramps, from their bases

// A palette role: a run of DAC entries and how the legend names it (with the entries).
struct Role {
    // Both ends belong to the run; a role of one entry has first equal to last.
    int first, last;
    uint32_t colour;
    const char* name;
};
constexpr Role roles[] = {
    {dieroll::face_base_colour, dieroll::face_base_colour + ramp_shades - 1, 0xFFFF6464, "die ramp"},
    {dieroll::pip_base_colour, dieroll::pip_base_colour + ramp_shades - 1, 0xFFFFD040, "pip ramp"},
    {dieroll::label_colour, dieroll::label_colour, 0xFFFFFFFF, "label text"},
    {127, 194, 0xFFC88CFF, "credits"},
    {dieroll::floor_entry, dieroll::floor_entry, 0xFF38C8FF, "floor"},
    {dieroll::shadow_entry, dieroll::shadow_entry, 0xFF4C7CFF, "shadow"},
};

// A drawing target: study_width pixels a row, with a clip rectangle.
struct Canvas {
    // The top left of the whole study image, even for a canvas clipped to the picture, because
    // rows are always study_width apart.
    uint32_t* pixels;
    int x_min, y_min, x_max, y_max;  // inclusive

    // Every shape and glyph ends up here, so callers may pass coordinates outside the clip
    // rectangle; those pixels are dropped.
    void put(int x, int y, uint32_t c) const {
        if (x >= x_min && x <= x_max && y >= y_min && y <= y_max) pixels[y * study_width + x] = c;
    }
    void fill(int x1, int y1, int x2, int y2, uint32_t c) const {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) put(x, y, c);
    }
    // Bresenham's walk with dy held negative, so one error term serves all directions. Both tests
    // use the e2 taken before either step. From (0,0) to (3,1), dx = 3, dy = -1 and e starts at 2;
    // the pixels are (0,0), (1,0), (2,1), (3,1).
    void line(int x1, int y1, int x2, int y2, uint32_t c) const {
        const int dx = x2 > x1 ? x2 - x1 : x1 - x2, sx = x1 < x2 ? 1 : -1;
        const int dy = y2 > y1 ? y1 - y2 : y2 - y1, sy = y1 < y2 ? 1 : -1;
        int e = dx + dy;
        // Overlay corners are 16-bit values and may lie far outside the picture. The cap bounds
        // the work for such an edge, and whatever lies past 4096 points is not drawn.
        for (int n = 0; n < 4096; ++n) {  // far-off points stop the walk
            put(x1, y1, c);
            if (x1 == x2 && y1 == y2) return;
            const int e2 = 2 * e;
            if (e2 >= dy) e += dy, x1 += sx;
            if (e2 <= dx) e += dx, y1 += sy;
        }
    }
    void frame(int x1, int y1, int x2, int y2, uint32_t c) const {
        line(x1, y1, x2, y1, c);
        line(x1, y2, x2, y2, c);
        line(x1, y1, x1, y2, c);
        line(x2, y1, x2, y2, c);
    }
};

// The program's own font, spaced by each glyph's width: columns in use and one apart.
int glyph_advance(unsigned code) {
    if (code < 32 || code > 127) return 0;
    const uint8_t* g = dieroll::font_glyphs[code - 32];
    // Ends as the last column with ink plus one, so empty columns inside a glyph still count. Ink
    // in columns 0 to 2 gives an advance of 4.
    int used = 0;
    for (int j = 0; j < 5; ++j)
        if (g[j]) used = j + 1;
    // A glyph without ink, such as a blank, would otherwise have no width and run words together.
    return used == 0 ? 3 : used + 1;
}

// Includes the empty column after the last glyph, which callers that centre or box text have to
// allow for.
int text_width(const std::string& text) {
    int w = 0;
    for (unsigned char c : text) w += glyph_advance(c);
    return w;
}

// Text with its top row at y.
void draw_text(const Canvas& canvas, int x, int y, const std::string& text, uint32_t colour) {
    // Read as unsigned so that bytes above 127 compare as large values; they draw nothing and
    // advance by 0.
    for (unsigned char c : text) {
        if (c >= 32 && c <= 127) {
            const uint8_t* g = dieroll::font_glyphs[c - 32];
            // Each glyph byte is a column with bit 0 at the bottom: bit 7 lands on row y, bit 0 on
            // row y + 7.
            for (int j = 0; j < 5; ++j)
                for (int k = 0; k < 8; ++k)
                    if ((g[j] >> k) & 1) canvas.put(x + j, y + 7 - k, colour);
        }
        x += glyph_advance(c);
    }
}

// Declared apart from its definition to carry the attribute, which lets the compiler check the
// arguments against the pattern.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    // Longer results are cut to 159 characters plus the terminator, so a new text line has to fit
    // in that.
    char text[160];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

uint32_t rgb_of(const uint8_t c[3]) {
    return 0xFF000000u | widen_dac(c[0]) << 16 | widen_dac(c[1]) << 8 | widen_dac(c[2]);
}

// Which of the three pages starts at the address, or -1.
int page_at(uint16_t start) {
    // Only an exact page start matches; an address inside a page gives -1, which callers must not
    // use as an index.
    for (int p = 0; p < 3; ++p)
        if (page_start[p] == start) return p;
    return -1;
}

// A page of video memory at a quarter of its size, each pixel the mean of
// the sixteen it stands for.
void draw_thumbnail(const Canvas& canvas, int x0, int y0, uint16_t start, const uint32_t* palette) {
    // The model keeps four pixel bytes per CRTC address. The shift needs more than 16 bits: 0x9600
    // becomes 0x25800.
    const uint8_t* page = &adapter.memory[static_cast<uint32_t>(start) << 2];
    for (int ty = 0; ty < thumb_h; ++ty) {
        for (int tx = 0; tx < thumb_w; ++tx) {
            uint32_t r = 0, g = 0, b = 0;
            for (int y = 0; y < 4; ++y) {
                const uint8_t* row = page + (ty * 4 + y) * picture_w + tx * 4;
                for (int x = 0; x < 4; ++x) {
                    // Colours are averaged after the palette lookup, since the mean of palette
                    // indices would be an unrelated colour. A sum reaches at most 16 * 255 = 4080.
                    const uint32_t c = palette[row[x]];
                    r += (c >> 16) & 0xFF, g += (c >> 8) & 0xFF, b += c & 0xFF;
                }
            }
            canvas.put(x0 + tx, y0 + ty, 0xFF000000u | (r / 16) << 16 | (g / 16) << 8 | (b / 16));
        }
    }
}

void draw_pages(const Canvas& canvas, const uint32_t* palette) {
    static const char* const names[3] = {"page 0", "page 1", "label page"};
    // The start address as the registers hold it now, high byte in 0Ch and low byte in 0Dh; it
    // differs from shown_start between a flip and the retrace that takes it up.
    const uint16_t pending = static_cast<uint16_t>(adapter.crtc[0x0C] << 8 | adapter.crtc[0x0D]);
    const int shown = page_at(adapter.shown_start);
    // A page drawn and flipped to, waiting for the retrace to show it.
    const int next = pending != adapter.shown_start ? page_at(pending) : -1;
    // A segment step is 16 addresses, so 0xA4B0 gives 0x4B0 << 4 = 0x4B00, page 1.
    const int drawn = page_at(static_cast<uint16_t>((dieroll::draw_segment - 0xA000u) << 4));
    for (int p = 0; p < 3; ++p) {
        const int x = panel_x + p * thumb_step;
        draw_text(canvas, x, 1, names[p], text_colour);
        draw_thumbnail(canvas, x, thumb_y, page_start[p], palette);
        // The first match wins, so a page that is both on screen and the drawing target reads "on
        // screen". The mark below tests in the same order to keep colour and words in agreement.
        const char* role = p == shown   ? "on screen"
                           : p == next  ? "shown next"
                           : p == drawn ? "drawing"
                           : p == 2     ? "never shown"
                                        : "";
        const uint32_t mark = p == shown                ? shown_mark
                              : p == next || p == drawn ? drawn_mark
                              : p == 2                  ? label_mark
                                                        : dim_text;
        // One pixel outside the thumbnail on each side, so the frame hides none of the page.
        canvas.frame(x - 1, thumb_y - 1, x + thumb_w, thumb_y + thumb_h, mark);
        draw_text(canvas, x, thumb_y + thumb_h + 3, role, mark);
        draw_text(canvas, x, thumb_y + thumb_h + 13, format("at %04X", page_start[p]), dim_text);
    }
    std::string crtc = format("CRTC start address %04X", adapter.shown_start);
    if (pending != adapter.shown_start) crtc += format(", %04X from the next retrace", pending);
    draw_text(canvas, panel_x, thumb_y + thumb_h + 24, crtc, text_colour);
}

std::string role_name(const Role& role) {
    return role.first == role.last ? format("%s %d", role.name, role.first)
                                   : format("%s %d-%d", role.name, role.first, role.last);
}

// Takes a signed index so that neighbours off the grid, such as -1 or 256 and up, simply count as
// outside.
bool in_role(const Role& role, int index) { return index >= role.first && index <= role.last; }

void draw_dac(const Canvas& canvas, const uint32_t* palette, const uint64_t* written_at, const bool* ever,
              uint64_t now) {
    for (int i = 0; i < 256; ++i) {
        const int x = dac_x + (i % 16) * cell + 1, y = dac_y + (i / 16) * cell + 1;
        canvas.fill(x, y, x + cell - 2, y + cell - 2, palette[i]);
        // An entry written at refresh 100 is marked from 100 to 111. The ever test is needed
        // because written_at starts at 0, which would make untouched entries look fresh during the
        // first refreshes.
        if (ever[i] && now - written_at[i] < flash_refreshes)
            canvas.frame(x, y, x + cell - 2, y + cell - 2, flash_colour);
    }
    // Each role's entries outlined as one region, in the gaps between swatches.
    for (const Role& role : roles) {
        for (int i = role.first; i <= role.last; ++i) {
            const int col = i % 16, row = i / 16;
            const int x = dac_x + col * cell, y = dac_y + row * cell;
            // A side is drawn where the neighbour is outside the role or the grid ends. The column
            // tests matter for runs that wrap: 127 is in column 15 and 128 starts the next row, so
            // 127 needs its right side although 128 is in the same role.
            if (col == 0 || !in_role(role, i - 1)) canvas.line(x, y, x, y + cell, role.colour);
            if (col == 15 || !in_role(role, i + 1)) canvas.line(x + cell, y, x + cell, y + cell, role.colour);
            if (row == 0 || !in_role(role, i - 16)) canvas.line(x, y, x + cell, y, role.colour);
            if (row == 15 || !in_role(role, i + 16)) canvas.line(x, y + cell, x + cell, y + cell, role.colour);
        }
    }
    draw_text(canvas, legend_x, dac_y, "the DAC", text_colour);
    int y = dac_y + 14;
    for (const Role& role : roles) {
        canvas.fill(legend_x, y + 2, legend_x + 5, y + 5, role.colour);
        draw_text(canvas, legend_x + 9, y, role_name(role), text_colour);
        y += line_step;
    }
    canvas.frame(legend_x, y + 1, legend_x + 5, y + 6, flash_colour);
    draw_text(canvas, legend_x + 9, y, "just written", text_colour);
}

OverlayShapes read_overlay() {
    // Zeroed first, so the early return below leaves no faces and no contact point.
    OverlayShapes o{};
    const int shown = page_at(adapter.shown_start);
    // The page number indexes the box tables below, so an unknown start (-1) and the label page
    // must both be kept out.
    o.boxes = shown == 0 || shown == 1;
    if (o.boxes) {
        const dieroll::ScreenBox& s = dieroll::shadow_box[shown];
        const dieroll::ScreenBox& d = dieroll::die_box[shown];
        const int16_t shadow[4] = {s.x_min, s.y_min, s.x_max, s.y_max}, die[4] = {d.x_min, d.y_min, d.x_max, d.y_max};
        std::copy(shadow, shadow + 4, o.shadow_box);
        std::copy(die, die + 4, o.die_box);
    }
    o.label_y = dieroll::label_y;
    o.label_shown = dieroll::label_flag != 0;
    // Until a throw has placed the die, the faces of the last one mean nothing.
    if (dieroll::object_matrix.m[2][3] == 0) return o;
    for (int16_t f = 0; f < 6; ++f) {
        if (!dieroll::face_toward_viewer(f)) continue;
        const dieroll::DiePolygon& face = dieroll::polygon_table[f];
        const int16_t corners[4] = {face.i0, face.i1, face.i2, face.i3};
        // Visible faces are packed from the front, so an entry's position is not the face's
        // number; six faces at most fit the array.
        OverlayShapes::Face& out = o.faces[o.face_count++];
        for (int k = 0; k < 4; ++k) {
            out.x[k] = static_cast<int16_t>(dieroll::screen_points[corners[k]].x);
            out.y[k] = static_cast<int16_t>(dieroll::screen_points[corners[k]].y);
        }
        out.shade = dieroll::face_shade(&dieroll::frame_matrix, f);
    }
    const dieroll::ScreenPoint c = dieroll::project_point(dieroll::contact_point);
    o.contact_x = static_cast<int16_t>(c.x), o.contact_y = static_cast<int16_t>(c.y);
    o.contact_now = dieroll::floor_contact != 0;
    return o;
}

// What the picture is made of, drawn over it.
void draw_overlay(const Canvas& picture, const OverlayShapes& o) {
    if (o.boxes) {
        picture.frame(o.shadow_box[0], o.shadow_box[1], o.shadow_box[2], o.shadow_box[3], shadow_box_colour);
        picture.frame(o.die_box[0], o.die_box[1], o.die_box[2], o.die_box[3], die_box_colour);
    }
    picture.frame(label_left, o.label_y - dieroll::label_ascent, label_right, o.label_y,
                  o.label_shown ? label_box_colour : dim_text);
    // No faces usually means no throw has placed the die, and then the contact point was not read
    // either; the cross is left out with them.
    if (o.face_count == 0) return;
    for (int i = 0; i < o.face_count; ++i) {
        const OverlayShapes::Face& f = o.faces[i];
        for (int k = 0; k < 4; ++k) picture.line(f.x[k], f.y[k], f.x[(k + 1) % 4], f.y[(k + 1) % 4], face_colour);
        const std::string shade = std::to_string(f.shade);
        // The mean of the four corners, where the shade number is centred.
        const int cx = (f.x[0] + f.x[1] + f.x[2] + f.x[3]) / 4, cy = (f.y[0] + f.y[1] + f.y[2] + f.y[3]) / 4;
        const int w = text_width(shade);
        // A black plate one pixel larger than the text on every side. On the right, the margin is
        // the empty column already counted in w.
        picture.fill(cx - w / 2 - 1, cy - 5, cx - w / 2 + w - 1, cy + 4, 0xFF000000);
        draw_text(picture, cx - w / 2, cy - 4, shade, face_colour);
    }
    const uint32_t colour = o.contact_now ? contact_colour : 0xFF803030;
    picture.line(o.contact_x - 4, o.contact_y - 4, o.contact_x + 4, o.contact_y + 4, colour);
    picture.line(o.contact_x - 4, o.contact_y + 4, o.contact_x + 4, o.contact_y - 4, colour);
}

// The value is 16.16 fixed point: 98304 prints as 1.500.
std::string fixed_text(int32_t value) { return format("%.3f", value / 65536.0); }

std::vector<std::string> read_text_lines(uint64_t refreshes) {
    const dieroll::ThrowState& t = dieroll::throw_state;
    const dieroll::Vec4& light = dieroll::shadow_direction;
    const ConsoleActivity console = console_activity();
    const WriteCounts& w = adapter.frame_written;
    // The temporary string behind the seed's c_str() lives until the whole return expression is
    // done, so format can still read it.
    return {
        format("frame %llu   refresh %llu", static_cast<unsigned long long>(adapter.frames),
               static_cast<unsigned long long>(refreshes)),
        "phase: " + phase_text(read_phase_facts()),
        "fall speed " + fixed_text(t.fall_speed) + "   bounce energy " + format("%.3f", t.bounce_energy),
        format("spin x %d   spin z %d  (tenths of a degree a frame)", t.spin_x, t.spin_z),
        format("light toward (%d, %d, %d)   seed %s   size %d", static_cast<int>(light.x), static_cast<int>(light.y),
               static_cast<int>(light.z), console.seeded ? std::to_string(console.seed).c_str() : "-",
               dieroll::die_size),
        format("last frame: %llu port writes, %llu bytes, %llu spans", static_cast<unsigned long long>(w.port_writes),
               static_cast<unsigned long long>(w.bytes_written), static_cast<unsigned long long>(w.spans)),
    };
}

}  // namespace

void StudyView::note_refresh() {
    // Advanced before the scan, so an entry found changed has age 0 when the DAC is painted.
    ++refreshes_;
    for (int i = 0; i < 256; ++i) {
        // Compares write counts for inequality, not colours, so only a change in the count starts
        // a mark; the new count is kept for the next refresh.
        if (adapter.dac_entry_writes[i] == seen_writes_[i]) continue;
        seen_writes_[i] = adapter.dac_entry_writes[i];
        written_at_[i] = refreshes_;
        ever_written_[i] = true;
    }
    lines_ = read_text_lines(refreshes_);
    shapes_ = read_overlay();
}

void StudyView::render(const Picture& picture, bool overlay, const std::vector<std::string>& notes,
                       uint32_t* out) const {
    const Canvas all{out, 0, 0, study_width - 1, study_height - 1};
    all.fill(0, 0, study_width - 1, study_height - 1, background);

    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = rgb_of(picture.dac[i]);
    // A larger picture is cropped and a smaller one leaves background showing. This bound also
    // keeps the direct stores below, which bypass the canvas clipping, inside the buffer.
    const int w = picture.width < picture_w ? picture.width : picture_w;
    const int h = picture.height < picture_h ? picture.height : picture_h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out[y * study_width + x] = palette[picture.pixels[y * picture.width + x]];
    // A canvas clipped to the picture, so edges and boxes that run past it cannot paint over the
    // panels.
    if (overlay) draw_overlay(Canvas{out, 0, 0, picture_w - 1, picture_h - 1}, shapes_);

    draw_pages(all, palette);
    draw_dac(all, palette, written_at_, ever_written_, refreshes_);

    // Rows start at 244, ten apart; the six lines end at row 301 of 308, which leaves no room for
    // a seventh.
    int y = picture_h + 4;
    for (const std::string& line : lines_) {
        draw_text(all, 4, y, line, text_colour);
        y += line_step;
    }
    // Placed from the bottom up: three notes start at 308 - 30 = 278.
    y = study_height - line_step * static_cast<int>(notes.size());
    for (const std::string& note : notes) {
        // The last note is highlighted, by comparing text, so an earlier note with the same words
        // would light up too.
        draw_text(all, panel_x, y, note, note == notes.back() ? shown_mark : dim_text);
        y += line_step;
    }
    const char* legend = overlay ? "boxes: die  shadow  label  contact  faces with shade" : "overlay off";
    draw_text(all, panel_x, dac_y + 16 * cell + 8, legend, dim_text);
    if (overlay) {
        // Colour keys under the legend's words.
        int x = panel_x + text_width("boxes: ");
        // These words, spaces included, must repeat the legend after "boxes: ". Widths add up
        // glyph by glyph, so each bar then starts under its own word.
        const std::pair<const char*, uint32_t> keys[] = {{"die  ", die_box_colour},
                                                         {"shadow  ", shadow_box_colour},
                                                         {"label  ", label_box_colour},
                                                         {"contact  ", contact_colour},
                                                         {"faces with shade", face_colour}};
        for (const auto& [word, colour] : keys) {
            all.fill(x, dac_y + 16 * cell + 18, x + text_width(word) - 4, dac_y + 16 * cell + 18, colour);
            x += text_width(word);
        }
    }
}

namespace {

class StudyComposer final : public Composer {
public:
    int width() const override { return study_width; }
    int height() const override { return study_height; }

    void compose(const Picture& picture, bool refresh, uint32_t* out) override {
        // Must come before render, which would otherwise pair the new picture with the previous
        // refresh's text and overlay.
        if (refresh) view_.note_refresh();
        std::string pace = machine_paused() ? "paused" : "running";
        if (machine_slowdown() > 1) pace += format(", slow motion 1/%d", machine_slowdown());
        // The pace goes last because render highlights the last note.
        view_.render(picture, overlay_,
                     {"Alt+Pause pause, Alt+Right one frame", "Alt+S slow motion, Alt+O overlay", pace}, out);
    }

    void toggle_overlay() override { overlay_ = !overlay_; }

private:
    StudyView view_;
    bool overlay_ = true;
};

}  // namespace

// Each call gives a composer with its own refresh count, marks and overlay switch.
std::shared_ptr<Composer> make_study_composer() { return std::make_shared<StudyComposer>(); }

}  // namespace host
