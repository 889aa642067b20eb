// Recording what is shown as an animated GIF, written as the run goes.
#pragma once
#include <memory>
#include <string>

#include "emu/machine.h"

namespace host {

// Opens path for a recording of every `every`-th refresh (1 or 2), each
// pixel as scale x scale pixels, or gives nullptr with a one-line message.
std::unique_ptr<FrameListener> make_gif_recorder(const std::string& path, int every, int scale, std::string* error);

}  // namespace host
