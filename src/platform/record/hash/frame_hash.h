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

// FNV-1a over the picture's indices, then the 768 DAC components.
uint64_t hash_picture(const Picture& picture);

// Writes the hashes to path as 16 hex digits a line; nullptr with a message
// when the file cannot be written.
std::unique_ptr<FrameListener> make_frame_hasher(const std::string& path, std::string* error);

}  // namespace host
