// --hash-frames: one line per frame the program showed, the hash of what the
// adapter displays (the 8-bit picture and the DAC), so that a run can be
// compared with another frame by frame whatever the display.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "emu/adapter.h"
#include "emu/machine.h"

namespace host {

// The hash of the picture's indices and its 768 DAC components, read a word
// at a time (frame_hash_words.h gives the definition), all of it afresh.
uint64_t hash_picture(const Picture& picture);

// The same hash for a run's pictures: the shares of rows whose stamps it
// has seen are kept and not read again, two per row, as a page-flipping
// program shows two pages in turn.
class PictureHasher {
public:
    uint64_t hash(const Picture& picture);

private:
    struct Kept {
        uint64_t stamp[2];  // the newer first; 0: nothing kept
        uint64_t share[2];
    };
    Kept rows_[max_picture_height] = {};
    uint8_t dac_[256][3] = {};
    uint64_t dac_share_ = 0, dac_first_word_ = 0;
    bool dac_known_ = false;
};

// Writes the hashes to path as 16 hex digits a line; nullptr with a message
// when the file cannot be written.
std::unique_ptr<FrameListener> make_frame_hasher(const std::string& path, std::string* error);

}  // namespace host
