// The study view: the picture with what makes it beside it, at the
// picture's own scale. The three pages of video memory with the one on
// screen and the one being drawn, the DAC with its ramps and the entries
// just written, the director's figures and what the last frame cost; on the
// picture, if asked, the erase boxes, the label, the floor contact and the
// visible faces with their shades. Everything is read from the adapter model
// and, read-only, from the program's globals.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "emu/adapter.h"
#include "emu/picture.h"

namespace host {

constexpr int study_width = 576, study_height = 308;

class StudyView {
public:
    // Once per refresh: entries of the DAC written since the last start to flash.
    void note_refresh();
    // The picture (320 x 240 at the top left) with the panels around it, as
    // 0xAARRGGBB pixels, study_width a row. status is shown after the
    // counters (paused, slow motion), empty for none.
    void render(const Picture& picture, bool overlay, const std::string& status, uint32_t* out) const;
    // The lines of the text panel, status left out.
    std::vector<std::string> text_lines() const;

private:
    uint32_t seen_writes_[256] = {};
    uint64_t written_at_[256] = {};
    bool ever_written_[256] = {};
    uint64_t refreshes_ = 0;
};

}  // namespace host
