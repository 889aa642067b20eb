// Something a display shows in place of the picture alone: the picture
// with more drawn around and over it (the study view). The display calls it
// on the machine's thread only.
#pragma once
#include <cstdint>

#include "emu/picture.h"

namespace host {

class Composer {
public:
    virtual ~Composer() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // The picture composed into out, 0xAARRGGBB pixels, width() a row.
    // refresh: a new refresh, not the last one drawn again because a host
    // key changed what is shown while the machine stands still.
    virtual void compose(const Picture& picture, bool refresh, uint32_t* out) = 0;
    // The host key that shows and hides what is drawn over the picture.
    virtual void toggle_overlay() = 0;
};

}  // namespace host
