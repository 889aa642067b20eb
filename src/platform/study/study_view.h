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

class StudyView {
public:
    // Once per refresh: entries of the DAC written since the last start to flash.
    void note_refresh();
    // The picture (320 x 240 at the top left) with the panels around it, as
    // 0xAARRGGBB pixels, study_width a row. notes go at the foot of the
    // right-hand column (the host keys, paused, slow motion).
    void render(const Picture& picture, bool overlay, const std::vector<std::string>& notes, uint32_t* out) const;
    // The lines of the text panel, status left out.
    std::vector<std::string> text_lines() const;

private:
    uint32_t seen_writes_[256] = {};
    uint64_t written_at_[256] = {};
    bool ever_written_[256] = {};
    uint64_t refreshes_ = 0;
};

// The study view for the window: the panels, the overlay that Alt+O
// toggles, and what the host keys have done to the machine's pace.
std::shared_ptr<Composer> make_study_composer();

}  // namespace host
