// The study view without a window: its picture and its text, frame by frame.
#pragma once
#include <memory>
#include <string>

#include "emu/machine.h"

namespace host {

// Writes DIR/study-NNNNNN.png (only where frame dumps are built) for every frame shown: the picture with the
// panels, the overlay on it.
std::unique_ptr<FrameListener> make_study_dumper(const std::string& dir);

// Writes the text panel of every frame shown to path, one frame a line.
// nullptr with a message when the file cannot be made.
std::unique_ptr<FrameListener> make_study_log(const std::string& path, std::string* error);

}  // namespace host
