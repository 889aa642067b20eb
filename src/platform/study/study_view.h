// The study view: the picture with what makes it beside it, at the
// picture's own scale. The three pages of video memory with the one on
// screen and the one being drawn, the DAC with its ramps and the entries
// just written, the director's figures and what the last frame cost; on the
// picture, if asked, the erase boxes, the label, the floor contact and the
// visible faces with their shades. Everything is read from the adapter model
// and, read-only, from the program's globals.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "emu/adapter.h"
#include "emu/picture.h"
#include "platform/display/composer.h"

namespace host {

constexpr int study_width = 576, study_height = 308;

// What the overlay draws, as the program's state gave it at a refresh.
struct OverlayShapes {
    struct Face {
        int16_t x[4], y[4];
        int16_t shade;
    };
    Face faces[6];
    int face_count;
    bool boxes;                         // the page on screen is one of the two display pages
    int16_t die_box[4], shadow_box[4];  // x_min, y_min, x_max, y_max
    int16_t label_y;
    bool label_shown;
    int16_t contact_x, contact_y;
    bool contact_now;  // this frame touched the floor
};

class StudyView {
public:
    // Once per refresh, while the program's state is that of the frame the
    // refresh shows: the text and the overlay are read, and entries of the
    // DAC written since the last refresh start to flash. Rendering again
    // before the next refresh (the machine paused) keeps them, so that they
    // stay those of the picture.
    void note_refresh();
    // The picture (320 x 240 at the top left) with the panels around it, as
    // 0xAARRGGBB pixels, study_width a row. notes go at the foot of the
    // right-hand column (the host keys, paused, slow motion).
    void render(const Picture& picture, bool overlay, const std::vector<std::string>& notes, uint32_t* out) const;
    // The lines of the text panel, as the last refresh read them.
    const std::vector<std::string>& text_lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
    OverlayShapes shapes_{};
    uint32_t seen_writes_[256] = {};
    uint64_t written_at_[256] = {};
    bool ever_written_[256] = {};
    uint64_t refreshes_ = 0;
};

// The study view for the window: the panels, the overlay that Alt+O
// toggles, and what the host keys have done to the machine's pace.
std::shared_ptr<Composer> make_study_composer();

}  // namespace host
